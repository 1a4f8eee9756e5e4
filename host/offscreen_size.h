// How large the host's offscreen targets are (glow, smoke, light map, scratch and their depth):
// the Buffer setting, but never larger than the picture needs. A small window, such as the
// preview in a settings dialog, gets targets as wide and as tall as its longer side, so that
// its passes cost what its few pixels are worth and still have a texel for every pixel.
#pragma once

namespace kestravo {

struct OffscreenSize {
    int width;
    int height;
};

// A Buffer that is not a usable size (zero, negative) is returned as it is, to be refused
// with its own value.
OffscreenSize offscreenSizeFor(int pictureWidth, int pictureHeight, int bufferWidth,
                               int bufferHeight);

}  // namespace kestravo
