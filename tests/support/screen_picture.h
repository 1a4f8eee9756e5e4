// What the X server shows: a screenshot of a window (the root window: the whole screen), and
// what tests ask of rectangles of it (monitors, bars around a picture).
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/saver/png_file.h"

namespace kestravo::testing {

struct Area {
    int left, top, right, bottom;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

class ScreenPicture {
  public:
    static ScreenPicture grab(::Display* x, ::Window window) {
        ScreenPicture picture;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(x, window, &attributes) == 0) {
            return picture;
        }
        XImage* image =
            XGetImage(x, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
        if (image == nullptr) {
            return picture;
        }
        picture.width_ = attributes.width;
        picture.height_ = attributes.height;
        picture.pixels_.resize(std::size_t(picture.width_) * std::size_t(picture.height_));
        for (int y = 0; y < picture.height_; ++y) {
            for (int x = 0; x < picture.width_; ++x) {
                picture.pixels_[std::size_t(y) * picture.width_ + x] =
                    std::uint32_t(XGetPixel(image, x, y) & 0xffffff);
            }
        }
        XDestroyImage(image);
        return picture;
    }

    // A picture read elsewhere (a compositor's screenshot): A8R8G8B8 pixels, top row first.
    static ScreenPicture fromPixels(int width, int height, const std::vector<D3DCOLOR>& pixels) {
        ScreenPicture picture;
        picture.width_ = width;
        picture.height_ = height;
        picture.pixels_.resize(pixels.size());
        std::transform(pixels.begin(), pixels.end(), picture.pixels_.begin(),
                       [](D3DCOLOR p) { return std::uint32_t(p & 0xffffff); });
        return picture;
    }

    int width() const { return width_; }
    int height() const { return height_; }
    std::uint32_t at(int x, int y) const { return pixels_[std::size_t(y) * width_ + x]; }

    // Pixels of the area with any channel above the threshold.
    int litPixels(const Area& area, int threshold = 0) const {
        int lit = 0;
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) {
                std::uint32_t p = at(x, y);
                int brightest = std::max({int(p >> 16), int((p >> 8) & 0xff), int(p & 0xff)});
                lit += brightest > threshold ? 1 : 0;
            }
        }
        return lit;
    }
    bool isBlack(const Area& area) const { return litPixels(area) == 0; }

    // The area's pixels averaged over a grid of columns x rows blocks, channel by channel:
    // a picture's shape, whatever size it is shown at.
    std::vector<double> blocks(const Area& area, int columns, int rows) const {
        std::vector<double> sums(std::size_t(columns) * rows * 3, 0.0);
        std::vector<int> counts(std::size_t(columns) * rows, 0);
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) {
                int column = (x - area.left) * columns / area.width();
                int row = (y - area.top) * rows / area.height();
                std::size_t block = std::size_t(row) * columns + column;
                std::uint32_t p = at(x, y);
                sums[block * 3] += double(p >> 16);
                sums[block * 3 + 1] += double((p >> 8) & 0xff);
                sums[block * 3 + 2] += double(p & 0xff);
                ++counts[block];
            }
        }
        for (std::size_t i = 0; i < sums.size(); ++i) {
            sums[i] /= std::max(1, counts[i / 3]);
        }
        return sums;
    }

    // Pixels of the area that differ from the other picture's area of the same size by more
    // than the tolerance in some channel.
    int differingPixels(const Area& area, const ScreenPicture& other, const Area& otherArea,
                        int tolerance) const {
        int differing = 0;
        for (int y = 0; y < area.height(); ++y) {
            for (int x = 0; x < area.width(); ++x) {
                std::uint32_t a = at(area.left + x, area.top + y);
                std::uint32_t b = other.at(otherArea.left + x, otherArea.top + y);
                for (int shift : {0, 8, 16}) {
                    if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > tolerance) {
                        ++differing;
                        break;
                    }
                }
            }
        }
        return differing;
    }

    // Keeps the screenshot where $KESTRAVO_SCREENSHOTS names a folder, to be looked at.
    void keep(const std::string& name) const {
        const char* folder = std::getenv("KESTRAVO_SCREENSHOTS");
        if (folder == nullptr || width_ == 0) {
            return;
        }
        std::vector<D3DCOLOR> opaque(pixels_.size());
        std::transform(pixels_.begin(), pixels_.end(), opaque.begin(),
                       [](std::uint32_t p) { return D3DCOLOR(0xff000000u | p); });
        writePngFile(std::string(folder) + "/" + name + ".png", opaque.data(), width_, height_);
    }

  private:
    int width_ = 0, height_ = 0;
    std::vector<std::uint32_t> pixels_;
};

}  // namespace kestravo::testing
