// A picture made on the CPU, as a renderer of our own hands it over to be shown: rows of
// 32-bit pixels 0x00RRGGBB in the machine's own word order, the top row first. The top byte
// is ignored (a back buffer may keep alpha there).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/system/types.h"

namespace kestravo {

struct CpuPicture {
    const std::uint32_t* pixels = nullptr;
    UINT width = 0;
    UINT height = 0;
    std::size_t pitch = 0;  // bytes from the start of one row to the next

    const std::uint32_t* row(UINT y) const {
        return reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const char*>(pixels) +
                                                      y * pitch);
    }
};

}  // namespace kestravo
