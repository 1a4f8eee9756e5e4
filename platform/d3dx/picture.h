// A decoded picture: rows of 32-bit A8R8G8B8 pixels, top row first. Decoders refuse pictures
// larger than these limits, so a corrupt header cannot ask for a huge allocation.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/system/types.h"

namespace kestravo {

constexpr UINT kMaxPictureSide = 16384;
constexpr std::size_t kMaxPicturePixels = std::size_t{4096} * 4096;

struct Picture {
    UINT width = 0;
    UINT height = 0;
    std::vector<D3DCOLOR> pixels;

    D3DCOLOR at(UINT x, UINT y) const { return pixels[std::size_t{y} * width + x]; }
};

// True when a picture of this size is within the limits (and not empty).
inline bool isAcceptablePictureSize(std::size_t width, std::size_t height) {
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

}  // namespace kestravo
