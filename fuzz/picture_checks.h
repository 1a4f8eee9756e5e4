// What every decoded picture must satisfy, and the texture sizes made from it.
#pragma once

#include "platform/d3dx/picture.h"
#include "platform/d3dx/picture_scaling.h"

namespace kestravo {

inline void checkPicture(const Picture& picture) {
    if (!isAcceptablePictureSize(picture.width, picture.height) ||
        picture.pixels.size() != std::size_t{picture.width} * picture.height) {
        __builtin_trap();
    }
    // Enlarging and the mip chain are run on small pictures only, to keep each run quick.
    if (picture.pixels.size() <= 4096) {
        Picture level =
            enlargePicture(picture, nextPowerOfTwo(picture.width), nextPowerOfTwo(picture.height));
        while (level.width > 1 || level.height > 1) {
            level = halvePicture(level);
        }
    }
}

}  // namespace kestravo
