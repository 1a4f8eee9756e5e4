// Inside the platform layer only: checks and completes the presentation parameters of a
// device (CreateDevice and Reset), one block per head.
#pragma once

#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/display.h"

namespace kestravo {

// Every head needs a known window (its hDeviceWindow, or for head 0 the focus window). A
// windowed back buffer of size 0 takes the window's size and an unknown format the desktop's;
// a full-screen back buffer may have any size, a mode of its adapter or not (head i uses
// adapter firstAdapter + i; the monitor's mode never changes). Sizes above maxSize fail. On success
// the blocks hold the values the device uses.
bool settlePresentParameters(std::vector<D3DPRESENT_PARAMETERS>& heads, HWND focusWindow,
                             const std::vector<AdapterInfo>& adapters, UINT firstAdapter,
                             UINT maxSize);

}  // namespace kestravo
