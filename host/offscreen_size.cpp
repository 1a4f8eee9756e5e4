/*
 * Caps both target sides at the picture's longer side, so a 200x150 picture with a 1024x768 Buffer
 * gets 200x200, and a picture with no positive side keeps the Buffer.
 */
#include "host/offscreen_size.h"

#include <algorithm>

namespace kestravo {

OffscreenSize offscreenSizeFor(int pictureWidth, int pictureHeight, int bufferWidth,
                               int bufferHeight) {
    const int side = std::max(pictureWidth, pictureHeight);
    if (side <= 0 || bufferWidth <= 0 || bufferHeight <= 0) {
        return {bufferWidth, bufferHeight};
    }
    return {std::min(bufferWidth, side), std::min(bufferHeight, side)};
}

}  // namespace kestravo
