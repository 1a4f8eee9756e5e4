// Sampler states that filter bilinearly (trilinearly where mip is LINEAR) with one address mode
// for both directions, as the show's sprite and map samplers do.
#pragma once

#include "platform/d3d9/device_defaults.h"

namespace kestravo::testing {

inline SamplerStates linearSamplerStates(DWORD mip, DWORD address) {
    SamplerStates states = defaultSamplerStates();
    states[D3DSAMP_MAGFILTER] = states[D3DSAMP_MINFILTER] = D3DTEXF_LINEAR;
    states[D3DSAMP_MIPFILTER] = mip;
    states[D3DSAMP_ADDRESSU] = states[D3DSAMP_ADDRESSV] = address;
    return states;
}

}  // namespace kestravo::testing
