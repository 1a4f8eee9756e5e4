/*
 * Converts top-row-first D3DCOLOR pixels into an 8-bit RGB PNG with libpng, filling one reused row
 * buffer per row, and turns every failure into false.
 */
#include "platform/saver/png_file.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace kestravo {

namespace {

// Closes the file on every return, also after a libpng error jumps back to the setjmp.
struct FileCloser {
    std::FILE* file;
    ~FileCloser() {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
};

}  // namespace

bool writePngFile(const std::string& path, const D3DCOLOR* pixels, int width, int height) {
    if (pixels == nullptr || width <= 0 || height <= 0) {
        return false;
    }
    FileCloser file{std::fopen(path.c_str(), "wb")};
    if (file.file == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
    // libpng reports errors by jumping here; the write and info structs are freed and false is
    // returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const D3DCOLOR* source = pixels + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            // Red is bits 16 to 23, green 8 to 15, blue 0 to 7: 0xFF336699 gives bytes 0x33, 0x66,
            // 0x99, and the top byte is dropped.
            row[x * 3 + 0] = static_cast<png_byte>((source[x] >> 16) & 0xff);
            row[x * 3 + 1] = static_cast<png_byte>((source[x] >> 8) & 0xff);
            row[x * 3 + 2] = static_cast<png_byte>(source[x] & 0xff);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // A failed flush of the buffered bytes also counts as not written.
    return std::fflush(file.file) == 0;
}

}  // namespace kestravo
