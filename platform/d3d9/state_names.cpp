/*
 * Maps state and format values to their Direct3D names for records and messages. The three state
 * tables are indexed by the value itself, so each name must sit at the position of its value in
 * the enumeration d3d9.h declares. The format names come from a switch instead, because format
 * values are not small consecutive numbers.
 */
#include "platform/d3d9/state_names.h"

namespace kestravo {

const char* renderStateName(DWORD state) {
    // Slots past the listed names are value-initialised to null, so such a state gives null just
    // like an out-of-range one.
    static const char* const names[D3DRS_COUNT] = {
        "D3DRS_ZENABLE",          "D3DRS_ZWRITEENABLE", "D3DRS_ZFUNC",
        "D3DRS_ALPHATESTENABLE",  "D3DRS_ALPHAREF",     "D3DRS_ALPHAFUNC",
        "D3DRS_ALPHABLENDENABLE", "D3DRS_SRCBLEND",     "D3DRS_DESTBLEND",
        "D3DRS_BLENDOP",          "D3DRS_BLENDFACTOR",  "D3DRS_CULLMODE",
        "D3DRS_LIGHTING",         "D3DRS_DITHERENABLE", "D3DRS_SPECULARENABLE",
        "D3DRS_FOGENABLE",
    };
    // The bound check comes before the index, so any value from the caller, however large, is
    // looked up safely.
    return state < D3DRS_COUNT ? names[state] : nullptr;
}

const char* samplerStateName(DWORD type) {
    static const char* const names[D3DSAMP_COUNT] = {
        "D3DSAMP_ADDRESSU",  "D3DSAMP_ADDRESSV",  "D3DSAMP_MAGFILTER",
        "D3DSAMP_MINFILTER", "D3DSAMP_MIPFILTER",
    };
    return type < D3DSAMP_COUNT ? names[type] : nullptr;
}

const char* stageStateName(DWORD type) {
    static const char* const names[D3DTSS_COUNT] = {
        "D3DTSS_COLOROP", "D3DTSS_COLORARG1", "D3DTSS_COLORARG2",
        "D3DTSS_ALPHAOP", "D3DTSS_ALPHAARG1", "D3DTSS_ALPHAARG2",
    };
    return type < D3DTSS_COUNT ? names[type] : nullptr;
}

const char* formatName(D3DFORMAT format) {
    // There is no default label, so a format left out of the cases falls through to the null
    // below.
    switch (format) {
        case D3DFMT_UNKNOWN:
            return "D3DFMT_UNKNOWN";
        case D3DFMT_R8G8B8:
            return "D3DFMT_R8G8B8";
        case D3DFMT_A8R8G8B8:
            return "D3DFMT_A8R8G8B8";
        case D3DFMT_X8R8G8B8:
            return "D3DFMT_X8R8G8B8";
        case D3DFMT_R5G6B5:
            return "D3DFMT_R5G6B5";
        case D3DFMT_X1R5G5B5:
            return "D3DFMT_X1R5G5B5";
        case D3DFMT_A1R5G5B5:
            return "D3DFMT_A1R5G5B5";
        case D3DFMT_A4R4G4B4:
            return "D3DFMT_A4R4G4B4";
        case D3DFMT_X4R4G4B4:
            return "D3DFMT_X4R4G4B4";
        case D3DFMT_R3G3B2:
            return "D3DFMT_R3G3B2";
        case D3DFMT_A8R3G3B2:
            return "D3DFMT_A8R3G3B2";
        case D3DFMT_A2B10G10R10:
            return "D3DFMT_A2B10G10R10";
        case D3DFMT_A2R10G10B10:
            return "D3DFMT_A2R10G10B10";
        case D3DFMT_D16:
            return "D3DFMT_D16";
    }
    return nullptr;
}

}  // namespace kestravo
