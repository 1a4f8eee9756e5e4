// How large the host's offscreen targets are (glow, smoke, light map, scratch and their depth):
// the Buffer setting, but never larger than the picture needs. A small window, such as the
// preview in a settings dialog, gets the smallest power of two not below its larger side, so
// that its passes cost what its few pixels are worth.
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
