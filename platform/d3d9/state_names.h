// Inside the platform layer: the Direct3D names of states and formats, for records and
// messages.
#pragma once

#include "platform/d3d9/d3d9.h"

namespace kestravo {

// "D3DRS_ZENABLE" and so on; null for a state Direct3D does not have here.
const char* renderStateName(DWORD state);
const char* samplerStateName(DWORD type);
const char* stageStateName(DWORD type);
// "D3DFMT_A8R8G8B8" and so on; null for an unknown format.
const char* formatName(D3DFORMAT format);

}  // namespace kestravo
