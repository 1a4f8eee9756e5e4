#include "host/offscreen_size.h"

#include <algorithm>
#include <bit>

namespace kestravo {

OffscreenSize offscreenSizeFor(int pictureWidth, int pictureHeight, int bufferWidth,
                               int bufferHeight) {
    const int side = std::max(pictureWidth, pictureHeight);
    if (side <= 0 || bufferWidth <= 0 || bufferHeight <= 0) {
        return {bufferWidth, bufferHeight};
    }
    // Sides above 2^30 would have no power of two in an int; Buffer is smaller anyway.
    const unsigned needed = std::bit_ceil(static_cast<unsigned>(std::min(side, 1 << 30)));
    const int cap = static_cast<int>(needed);
    return {std::min(bufferWidth, cap), std::min(bufferHeight, cap)};
}

}  // namespace kestravo
