// The Direct3D object of the CPU device: the display's adapters and modes as
// AdapterModesDirect3D lists them, caps of the CPU device, and CPU devices.
#pragma once

#include "platform/d3d9/d3d9.h"

namespace kestravo {

// A new Direct3D object making CPU devices (one reference).
IDirect3D9* createCpuDirect3D();

}  // namespace kestravo
