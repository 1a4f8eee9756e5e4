// Small BMP and PNG files built in memory for the picture and texture tests.
#pragma once

#include <png.h>

#include <cstdint>
#include <vector>

#include "platform/system/types.h"

namespace kestravo::testing {

using Bytes = std::vector<unsigned char>;

// Writes value little-endian into the four bytes starting at at; the vector must already reach at
// + 4.
inline void putU32(Bytes* out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        (*out)[at + i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

// A 24-bit bitmap of the given pixels (top row first), stored bottom-up unless topDown.
inline Bytes makeBmp(int width, int height, const std::vector<D3DCOLOR>& pixels,
                     bool topDown = false) {
    // BMP rows are padded to a multiple of 4 bytes; e.g. width 5 gives 15 bytes, rounded up to 16.
    int stride = (width * 3 + 3) & ~3;
    // The 54 bytes are the 14-byte file header plus the 40-byte info header; everything not set
    // below stays zero, which leaves compression off.
    Bytes out(54 + static_cast<std::size_t>(stride) * height, 0);
    out[0] = 'B';
    out[1] = 'M';
    putU32(&out, 2, static_cast<std::uint32_t>(out.size()));
    putU32(&out, 10, 54);
    putU32(&out, 14, 40);
    putU32(&out, 18, static_cast<std::uint32_t>(width));
    // A negative height marks top-down row order.
    putU32(&out, 22, static_cast<std::uint32_t>(topDown ? -height : height));
    out[26] = 1;
    // One plane at offset 26, 24 bits per pixel at offset 28.
    out[28] = 24;
    for (int y = 0; y < height; ++y) {
        // The input is always top row first; a bottom-up file stores the last input row first.
        int fileRow = topDown ? y : height - 1 - y;
        for (int x = 0; x < width; ++x) {
            D3DCOLOR c = pixels[static_cast<std::size_t>(y * width + x)];
            unsigned char* p = &out[54 + static_cast<std::size_t>(fileRow * stride + x * 3)];
            // Bytes are stored blue, green, red; the alpha byte of the D3DCOLOR is dropped.
            p[0] = static_cast<unsigned char>(c);
            p[1] = static_cast<unsigned char>(c >> 8);
            p[2] = static_cast<unsigned char>(c >> 16);
        }
    }
    return out;
}

// The defaults describe an 8-bit RGBA picture without interlacing; the palette and transparency
// chunks are written only when their vectors are non-empty.
struct PngLayout {
    int colourType = PNG_COLOR_TYPE_RGBA;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<png_color> palette;
    std::vector<unsigned char> transparency;  // palette alphas (tRNS)
};

// A PNG file of raw rows (already in the layout's sample format, top row first).
inline Bytes makePng(int width, int height, const Bytes& rows, const PngLayout& layout) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Every chunk libpng produces is appended to out; no flush function is given.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* target = static_cast<Bytes*>(png_get_io_ptr(p));
            target->insert(target->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 layout.bitDepth, layout.colourType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!layout.palette.empty()) {
        png_set_PLTE(png, info, layout.palette.data(), static_cast<int>(layout.palette.size()));
    }
    if (!layout.transparency.empty()) {
        png_set_tRNS(png, info, layout.transparency.data(),
                     static_cast<int>(layout.transparency.size()), nullptr);
    }
    png_write_info(png, info);
    std::vector<png_bytep> rowPointers;
    // The row length is derived from the data, so rows must hold height rows of equal length; e.g.
    // 4 x 2 RGBA at 8 bits is 32 bytes, 16 per row.
    std::size_t rowBytes = rows.size() / static_cast<std::size_t>(height);
    for (int y = 0; y < height; ++y) {
        rowPointers.push_back(const_cast<png_bytep>(&rows[rowBytes * static_cast<std::size_t>(y)]));
    }
    // png_write_image runs the Adam7 passes itself when interlaced is set.
    png_write_image(png, rowPointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace kestravo::testing
