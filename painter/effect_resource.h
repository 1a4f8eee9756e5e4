// Loads one of the effects compiled into the program ("BURSTEL.OBJ", "MAP.OBJ").
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_effect.h"

namespace kestravo {

// Creates the effect stored as resource `name` of type "OBJ". When the resource is missing
// or does not compile, shows the compiler's text in a message box captioned "ERROR" and
// returns null: the caller goes on without what that effect draws.
ID3DXEffect* createEffectFromResource(IDirect3DDevice9* device, const char* name);

}  // namespace kestravo
