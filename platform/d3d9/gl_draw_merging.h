// Inside the platform layer and its tests: the GL device's merging of draws (see gl_device.h)
// seen from outside, to compare pictures drawn with and without it and to count GL draws.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

namespace kestravo {

// Turns merging on or off (sending what is held); false when the device is not a GL device.
bool setDrawMerging(IDirect3DDevice9* device, bool on);

// Turns fusing of screen quads on or off (sending what is held); false when the device is not
// a GL device.
bool setQuadFusion(IDirect3DDevice9* device, bool on);

// GL draw calls the device has made since it was created; 0 for a device that is not a GL one.
std::uint64_t glDrawCallCount(IDirect3DDevice9* device);

}  // namespace kestravo
