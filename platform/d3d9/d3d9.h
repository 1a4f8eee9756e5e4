// The graphics device the show draws with: the subset of Direct3D 9 that the show calls,
// with the same names, arguments and results, declared here from scratch. Two
// implementations exist: the OpenGL 3.3 device (headless on EGL surfaceless, or in X11
// windows) and the recording device used by tests (every call and its arguments, no GL).
//
// Conventions the picture depends on, kept by every implementation:
// - Pre-transformed (XYZRHW) vertices address pixels with their centres at whole numbers,
//   x to the right and y downwards from the top-left corner of the target.
// - Depth runs from 0 (near) to 1 (far) in clip space, as projection matrices produce it.
// - Texture coordinate v = 0 is the top row of every texture and render target.
// - Colour targets hold 8 bits per channel; every blend result is clamped to 0..1.
// - Matrices use the row-vector convention (p x M), see d3dx_math.h.
#pragma once

#include <cstdint>
#include <string>

#include "platform/d3dx/d3dx_math.h"
#include "platform/system/types.h"

namespace kestravo {

// ---------------------------------------------------------------------------------------------
// Enumerations. Names are Direct3D 9's; values are our own.

enum D3DFORMAT : std::uint32_t {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8,
    D3DFMT_A8R8G8B8,
    D3DFMT_X8R8G8B8,
    D3DFMT_R5G6B5,
    D3DFMT_X1R5G5B5,
    D3DFMT_A1R5G5B5,
    D3DFMT_A4R4G4B4,
    D3DFMT_X4R4G4B4,
    D3DFMT_R3G3B2,
    D3DFMT_A8R3G3B2,
    D3DFMT_A2B10G10R10,
    D3DFMT_A2R10G10B10,
    D3DFMT_D16,
};

enum D3DDEVTYPE : std::uint32_t { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2 };

// CreateDevice behaviour flags.
constexpr DWORD D3DCREATE_FPU_PRESERVE = 0x02;
constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr DWORD D3DCREATE_ADAPTERGROUP_DEVICE = 0x200;

constexpr DWORD D3D_SDK_VERSION = 32;
constexpr UINT D3DADAPTER_DEFAULT = 0;

constexpr DWORD D3DPS_VERSION(DWORD major, DWORD minor) {
    return 0xFFFF0000u | (major << 8) | minor;
}
constexpr DWORD D3DVS_VERSION(DWORD major, DWORD minor) {
    return 0xFFFE0000u | (major << 8) | minor;
}

enum D3DMULTISAMPLE_TYPE : std::uint32_t { D3DMULTISAMPLE_NONE = 0 };
enum D3DSWAPEFFECT : std::uint32_t { D3DSWAPEFFECT_DISCARD = 1 };
enum D3DBACKBUFFER_TYPE : std::uint32_t { D3DBACKBUFFER_TYPE_MONO = 0 };
enum D3DPOOL : std::uint32_t { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2 };

constexpr DWORD D3DUSAGE_RENDERTARGET = 0x1;
constexpr DWORD D3DPRESENT_INTERVAL_DEFAULT = 0;

constexpr DWORD D3DCLEAR_TARGET = 0x1;
constexpr DWORD D3DCLEAR_ZBUFFER = 0x2;
constexpr DWORD D3DCLEAR_STENCIL = 0x4;

// Flexible vertex format bits.
constexpr DWORD D3DFVF_XYZ = 0x002;
constexpr DWORD D3DFVF_XYZRHW = 0x004;
constexpr DWORD D3DFVF_NORMAL = 0x010;
constexpr DWORD D3DFVF_DIFFUSE = 0x040;
constexpr DWORD D3DFVF_TEX1 = 0x100;
constexpr DWORD D3DFVF_TEX2 = 0x200;

enum D3DPRIMITIVETYPE : std::uint32_t {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

enum D3DTRANSFORMSTATETYPE : std::uint32_t {
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    D3DTS_WORLD = 256,
};

enum D3DRENDERSTATETYPE : std::uint32_t {
    D3DRS_ZENABLE = 0,
    D3DRS_ZWRITEENABLE,
    D3DRS_ZFUNC,
    D3DRS_ALPHATESTENABLE,
    D3DRS_ALPHAREF,
    D3DRS_ALPHAFUNC,
    D3DRS_ALPHABLENDENABLE,
    D3DRS_SRCBLEND,
    D3DRS_DESTBLEND,
    D3DRS_BLENDOP,
    D3DRS_BLENDFACTOR,
    D3DRS_CULLMODE,
    D3DRS_LIGHTING,
    D3DRS_DITHERENABLE,
    D3DRS_SPECULARENABLE,
    D3DRS_FOGENABLE,
    D3DRS_COUNT,  // number of render states, not a state
};

// Values of D3DRS_ZENABLE.
constexpr DWORD D3DZB_FALSE = 0;
constexpr DWORD D3DZB_TRUE = 1;

enum D3DBLEND : DWORD {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE,
    D3DBLEND_SRCCOLOR,
    D3DBLEND_INVSRCCOLOR,
    D3DBLEND_SRCALPHA,
    D3DBLEND_INVSRCALPHA,
    D3DBLEND_DESTALPHA,
    D3DBLEND_INVDESTALPHA,
    D3DBLEND_DESTCOLOR,
    D3DBLEND_INVDESTCOLOR,
    D3DBLEND_BLENDFACTOR,
    D3DBLEND_INVBLENDFACTOR,
};

enum D3DBLENDOP : DWORD {
    D3DBLENDOP_ADD = 1,
    D3DBLENDOP_SUBTRACT,
    D3DBLENDOP_REVSUBTRACT,
    D3DBLENDOP_MIN,
    D3DBLENDOP_MAX,
};

enum D3DCULL : DWORD { D3DCULL_NONE = 1, D3DCULL_CW, D3DCULL_CCW };

enum D3DCMPFUNC : DWORD {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS,
    D3DCMP_EQUAL,
    D3DCMP_LESSEQUAL,
    D3DCMP_GREATER,
    D3DCMP_NOTEQUAL,
    D3DCMP_GREATEREQUAL,
    D3DCMP_ALWAYS,
};

enum D3DSAMPLERSTATETYPE : std::uint32_t {
    D3DSAMP_ADDRESSU = 0,
    D3DSAMP_ADDRESSV,
    D3DSAMP_MAGFILTER,
    D3DSAMP_MINFILTER,
    D3DSAMP_MIPFILTER,
    D3DSAMP_COUNT,  // number of sampler states, not a state
};

enum D3DTEXTUREADDRESS : DWORD { D3DTADDRESS_WRAP = 1, D3DTADDRESS_MIRROR, D3DTADDRESS_CLAMP };

enum D3DTEXTUREFILTERTYPE : DWORD { D3DTEXF_NONE = 0, D3DTEXF_POINT, D3DTEXF_LINEAR };

enum D3DTEXTURESTAGESTATETYPE : std::uint32_t {
    D3DTSS_COLOROP = 0,
    D3DTSS_COLORARG1,
    D3DTSS_COLORARG2,
    D3DTSS_ALPHAOP,
    D3DTSS_ALPHAARG1,
    D3DTSS_ALPHAARG2,
    D3DTSS_COUNT,  // number of texture-stage states, not a state
};

enum D3DTEXTUREOP : DWORD {
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1,
    D3DTOP_SELECTARG2,
    D3DTOP_MODULATE,
};

// Texture-stage arguments.
constexpr DWORD D3DTA_DIFFUSE = 0;
constexpr DWORD D3DTA_CURRENT = 1;
constexpr DWORD D3DTA_TEXTURE = 2;

// Number of texture stages / samplers a device offers.
constexpr int MAX_TEXTURE_STAGES = 8;

// ---------------------------------------------------------------------------------------------
// Records.

struct D3DDISPLAYMODE {
    UINT Width = 0;
    UINT Height = 0;
    UINT RefreshRate = 0;
    D3DFORMAT Format = D3DFMT_UNKNOWN;
};

struct D3DCAPS9 {
    D3DDEVTYPE DeviceType = D3DDEVTYPE_HAL;
    UINT AdapterOrdinal = 0;
    DWORD MaxTextureWidth = 0;
    DWORD MaxTextureHeight = 0;
    DWORD VertexShaderVersion = 0;
    DWORD PixelShaderVersion = 0;
    UINT MasterAdapterOrdinal = 0;
    UINT AdapterOrdinalInGroup = 0;
    UINT NumberOfAdaptersInGroup = 1;
};

struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth = 0;
    UINT BackBufferHeight = 0;
    D3DFORMAT BackBufferFormat = D3DFMT_UNKNOWN;
    UINT BackBufferCount = 0;
    D3DMULTISAMPLE_TYPE MultiSampleType = D3DMULTISAMPLE_NONE;
    DWORD MultiSampleQuality = 0;
    D3DSWAPEFFECT SwapEffect = D3DSWAPEFFECT_DISCARD;
    HWND hDeviceWindow = 0;
    BOOL Windowed = 0;
    BOOL EnableAutoDepthStencil = 0;
    D3DFORMAT AutoDepthStencilFormat = D3DFMT_UNKNOWN;
    DWORD Flags = 0;
    UINT FullScreen_RefreshRateInHz = 0;
    UINT PresentationInterval = 0;
};

struct D3DCOLORVALUE {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};

struct D3DMATERIAL9 {
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Ambient;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Emissive;
    float Power = 0.0f;
};

struct D3DSURFACE_DESC {
    D3DFORMAT Format = D3DFMT_UNKNOWN;
    DWORD Usage = 0;
    D3DPOOL Pool = D3DPOOL_DEFAULT;
    UINT Width = 0;
    UINT Height = 0;
};

// A locked texture level: rows of Pitch bytes, top row first. A8R8G8B8 and X8R8G8B8 pixels
// are 32-bit D3DCOLOR values (blue in the lowest byte).
struct D3DLOCKED_RECT {
    int Pitch = 0;
    void* pBits = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Objects.

class IDirect3DDevice9;

class IDirect3DResource9 : public IUnknownLike {
  public:
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
};

class IDirect3DSurface9 : public IDirect3DResource9 {
  public:
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
};

class IDirect3DTexture9 : public IDirect3DResource9 {
  public:
    virtual DWORD GetLevelCount() = 0;
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    // The surface of one level (a new reference). Level 0 of a render-target texture can be
    // bound with SetRenderTarget.
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
    // Writable access to one level of a texture that is not a render target; UnlockRect
    // uploads it. rect must be null (the whole level).
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;
};

class IDirect3DVertexBuffer9 : public IDirect3DResource9 {
  public:
    virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
};

class IDirect3DSwapChain9 : public IUnknownLike {
  public:
    virtual HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface9** surface) = 0;
};

// A linked pair of GLSL shaders, made by CreateShaderProgram; used by the effect framework.
class IShaderProgram : public IUnknownLike {
  public:
    // Location of a uniform by name, or -1 when the program has none by that name (or the
    // compiler removed it).
    virtual int GetUniformLocation(const char* name) = 0;
};

// The device. Calls made between BeginScene and EndScene draw into the current render target.
class IDirect3DDevice9 : public IUnknownLike {
  public:
    // --- resources
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                  D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture,
                                  void* sharedHandle) = 0;
    virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE multiSample, DWORD quality,
                                              BOOL discard, IDirect3DSurface9** surface,
                                              void* sharedHandle) = 0;
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** buffer, void* sharedHandle) = 0;

    // --- targets and frames
    virtual HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) = 0;
    virtual HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) = 0;
    virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;
    virtual HRESULT Clear(DWORD rectCount, const RECT* rects, DWORD flags, D3DCOLOR colour, float z,
                          DWORD stencil) = 0;
    virtual HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR colour) = 0;
    virtual HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                                IDirect3DSurface9* dest, const RECT* destRect,
                                D3DTEXTUREFILTERTYPE filter) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow,
                            const void* dirtyRegion) = 0;
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) = 0;
    virtual HRESULT GetSwapChain(UINT index, IDirect3DSwapChain9** swapChain) = 0;
    virtual UINT GetNumberOfSwapChains() = 0;

    // --- state
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
    virtual HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                         DWORD value) = 0;
    virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                         DWORD* value) = 0;
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DXMATRIX* matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DXMATRIX* matrix) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
    // Binds a texture to a stage (null unbinds). Textures of all kinds are bound here, by the
    // fixed-function draws and by effects alike.
    virtual HRESULT SetTexture(DWORD stage, IDirect3DTexture9* texture) = 0;

    // --- drawing
    virtual HRESULT SetFVF(DWORD fvf) = 0;
    virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                    UINT stride) = 0;
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount,
                                    const void* vertexData, UINT stride) = 0;
    // Indexed drawing from memory; indexes are 16-bit when index32 is false, else 32-bit.
    virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex,
                                           UINT vertexCount, UINT primitiveCount,
                                           const void* indexData, bool index32,
                                           const void* vertexData, UINT stride) = 0;

    // --- programmable pipeline (used by the effect framework; not part of Direct3D 9's names)
    //
    // Compiles and links a GLSL program. The sources hold no #version line: the device puts
    // its own prelude first, which declares:
    //   vertex stage:   attributes by vertex format, at fixed places:
    //                     in vec4 inPosition;  (xyz, w = 1; or x, y, z, rhw for XYZRHW)
    //                     in vec3 inNormal;    in vec4 inColor;  (D3DCOLOR as r, g, b, a 0..1)
    //                     in vec2 inTexCoord0; in vec2 inTexCoord1;
    //                   vec4 kvToClip(vec4 d3dClip): turns a Direct3D clip-space position
    //                   (depth 0..w, pixel centres on whole numbers, y up) into the GL
    //                   position of the current target; every vertex shader ends with
    //                   gl_Position = kvToClip(...).
    //   fragment stage: void kvEmit(vec4 colour): clamps the colour to 0..1, applies the
    //                   device's alpha test (D3DRS_ALPHATESTENABLE, ALPHAREF, ALPHAFUNC) and
    //                   writes the output; every fragment shader ends with kvEmit(...).
    // Sampler uniforms are bound to texture stages with SetShaderSampler; each stage samples
    // with its SetSamplerState states. On failure returns E_FAIL and the compiler's text.
    virtual HRESULT CreateShaderProgram(const char* vertexSource, const char* fragmentSource,
                                        IShaderProgram** program, std::string* errors) = 0;
    // Draws use this program from now on; null returns to the fixed-function stages.
    virtual HRESULT SetShaderProgram(IShaderProgram* program) = 0;
    // Uniform values of the current program: count floats (1, 2, 3, 4 or 16; a 4x4 matrix is
    // sixteen floats row by row, so that GLSL's M * v computes Direct3D's v x M).
    virtual HRESULT SetShaderFloats(int location, const float* values, int count) = 0;
    // Binds a sampler uniform of the current program to a texture stage.
    virtual HRESULT SetShaderSampler(int location, DWORD stage) = 0;

    // --- read-back (tests and headless output; not part of Direct3D 9's names)
    //
    // Copies a colour surface into pixels (width * height D3DCOLOR values, top row first).
    virtual HRESULT ReadSurfacePixels(IDirect3DSurface9* surface, D3DCOLOR* pixels) = 0;
};

// The Direct3D object: adapters (monitors), their modes and caps, and device creation.
class IDirect3D9 : public IUnknownLike {
  public:
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
    virtual UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
    virtual HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index,
                                     D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow,
                                 DWORD behaviourFlags, D3DPRESENT_PARAMETERS* parameters,
                                 IDirect3DDevice9** device) = 0;
};

// Creates the Direct3D object of the current display (see display.h), or null.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);

}  // namespace kestravo
