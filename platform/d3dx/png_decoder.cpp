/*
 * Decodes a PNG held in memory into a Picture using libpng. decodePng sets up the read struct with
 * a memory reader, size limits and the checksum policy. decodeRgba then has libpng convert every
 * colour type to 8-bit RGBA rows, and decodePng repacks those bytes as A8R8G8B8. Errors inside
 * libpng end in onError, which longjmps back to the setjmp in decodeRgba, so decoding returns
 * false.
 */
#include "platform/d3dx/png_decoder.h"

#include <png.h>

#include <cstring>

namespace kestravo {

namespace {

struct MemorySource {
    const unsigned char* data;
    std::size_t size;
    std::size_t offset;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    // offset never exceeds size, so this subtraction cannot wrap. A short file raises a libpng
    // error instead of reading past the buffer.
    if (length > source->size - source->offset) {
        png_error(png, "the picture is truncated");
    }
    std::memcpy(out, source->data + source->offset, length);
    source->offset += length;
}

[[noreturn]] void onError(png_structp png, png_const_charp) {
    // Jumps back to the setjmp in decodeRgba. The message is dropped; the caller only learns that
    // decoding failed.
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Shared by every decoding in the process and set through ignorePngChecksums.
bool checksumsIgnored = false;

void applyChecksumPolicy(png_structp png) {
    if (!checksumsIgnored) {
        return;
    }
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
}

// What the decoding fills in. It lives in the caller's frame, so that libpng's longjmp out
// of decodeRgba skips no destructor.
struct Decoding {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    std::vector<unsigned char> rgba;
    std::vector<png_bytep> rows;
};

bool decodeRgba(png_structp png, png_infop info, Decoding* out) {
    // Every png_* call below may jump back here with a nonzero value. Control then returns false
    // from this still-live frame.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_info(png, info);
    out->width = png_get_image_width(png, info);
    out->height = png_get_image_height(png, info);
    // Rejected before any buffer is sized from the header's dimensions.
    if (!isAcceptablePictureSize(out->width, out->height)) {
        return false;
    }
    int colourType = png_get_color_type(png, info);
    int bitDepth = png_get_bit_depth(png, info);
    if (bitDepth == 16) {
        png_set_strip_16(png);
    }
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) {
        png_set_tRNS_to_alpha(png);
    }
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    // After these transforms every colour type yields 8-bit RGB or RGBA. The filler adds an opaque
    // alpha byte where none exists, giving 4 bytes per pixel in R, G, B, A order.
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    std::size_t rowBytes = std::size_t{out->width} * 4;
    // Guards the buffer layout below: the rows are sized for exactly 4 bytes per pixel.
    if (png_get_rowbytes(png, info) != rowBytes) {
        return false;
    }
    out->rgba.resize(rowBytes * out->height);
    out->rows.resize(out->height);
    for (png_uint_32 y = 0; y < out->height; ++y) {
        out->rows[y] = &out->rgba[rowBytes * y];
    }
    // With interlace handling enabled, this single call runs every pass of an interlaced picture.
    png_read_image(png, out->rows.data());
    return true;
}

}  // namespace

void ignorePngChecksums(bool ignore) {
    checksumsIgnored = ignore;
}

bool isPng(const void* data, std::size_t size) {
    return data != nullptr && size >= 8 &&
           png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) == 0;
}

bool decodePng(const void* data, std::size_t size, Picture* picture) {
    if (!isPng(data, size)) {
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    MemorySource source{static_cast<const unsigned char*>(data), size, 0};
    png_set_read_fn(png, &source, readFromMemory);
    png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
    png_set_chunk_malloc_max(png, 8 * 1024 * 1024);
    applyChecksumPolicy(png);

    Decoding decoding;
    bool ok = decodeRgba(png, info, &decoding);
    // Runs on both paths, including after a longjmp, so the libpng structures are freed either
    // way.
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        return false;
    }
    picture->width = decoding.width;
    picture->height = decoding.height;
    picture->pixels.resize(std::size_t{decoding.width} * decoding.height);
    const unsigned char* p = decoding.rgba.data();
    for (D3DCOLOR& pixel : picture->pixels) {
        // libpng gives bytes as R, G, B, A; D3DCOLOR_ARGB packs them as alpha, red, green, blue.
        pixel = D3DCOLOR_ARGB(p[3], p[0], p[1], p[2]);
        p += 4;
    }
    return true;
}

}  // namespace kestravo
