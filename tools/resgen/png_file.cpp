/*
 * Writes an Image as an 8-bit, non-interlaced RGBA PNG through libpng at compression level 9. It
 * returns false when the file cannot be opened, the libpng structures cannot be created, libpng
 * raises an error or closing the file fails.
 */
#include "tools/resgen/png_file.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

namespace kestravo::resgen {

bool writePngRgba(const std::string& path, const Image& image) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // The info struct is made only if the write struct was, so the single check below covers both
    // failures.
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        return false;
    }
    // Row pointers go straight into the image's buffer; row 0 is the top row, which is the order
    // PNG stores rows in.
    std::vector<png_bytep> rows(image.height);
    for (int y = 0; y < image.height; ++y) {
        rows[y] = const_cast<png_bytep>(image.at(0, y));
    }
    // libpng's default error handler jumps back here; the jump point is set before the first
    // libpng call that can fail.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the buffered data, so its result decides success.
    return std::fclose(file) == 0;
}

}  // namespace kestravo::resgen
