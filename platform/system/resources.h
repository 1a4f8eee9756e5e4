// The program's resources: every file under resources/ (and every generated picture and
// model) is embedded into the program at build time and found by name and type. Names
// compare without regard to case ("back/Map.bmp" finds "back/map.bmp").
#pragma once

#include <cstddef>

#include "platform/system/types.h"

namespace kestravo {

using HMODULE = const void*;
using HRSRC = const void*;
using HGLOBAL = const void*;

// Resource types. Named types are strings ("X", "OBJ"); these two stand for the numbered
// Windows types the program uses.
extern const char* const RT_BITMAP;
extern const char* const RT_RCDATA;

// The program's own module (any non-null value).
HMODULE GetModuleHandleA(const char* moduleName);

HRSRC FindResourceA(HMODULE module, const char* name, const char* type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
const void* LockResource(HGLOBAL loaded);
DWORD SizeofResource(HMODULE module, HRSRC resource);
BOOL FreeResource(HGLOBAL loaded);

}  // namespace kestravo
