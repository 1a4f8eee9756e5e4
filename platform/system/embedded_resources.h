// The tables of resources embedded into a program at build time (cmake/resources.cmake
// writes them from a manifest), and the lookup that FindResourceA runs on the program's own.
#pragma once

#include <cstddef>
#include <span>

#include "platform/system/resources.h"

namespace kestravo {

struct EmbeddedResource {
    const char* name;  // relative path, as listed in the manifest
    const char* type;  // RT_BITMAP, RT_RCDATA or a named type such as "X"
    const unsigned char* data;
    std::size_t size;
};

// The program's resources, listed in resources/manifest.txt.
std::span<const EmbeddedResource> embeddedResources();

// The entry of table with this name and type, both compared without regard to case; null
// when there is none.
HRSRC findResourceIn(std::span<const EmbeddedResource> table, const char* name, const char* type);

}  // namespace kestravo
