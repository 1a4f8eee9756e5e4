/*
 * Parses an uncompressed 24-bit bitmap held in memory into a Picture of opaque D3DCOLOR pixels.
 * decodeBmp checks the signature and reads the header fields little-endian through readU32 and
 * readU16. It then checks the format and bounds and copies the rows, turning bottom-up files
 * around so that picture row 0 is the top.
 */
#include "platform/d3dx/bmp_decoder.h"

#include <cstdint>

namespace kestravo {

namespace {

// The info header starts right after the 14-byte file header, so an info field at offset k sits at
// byte 14 + k of the file.
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;

// The value is built byte by byte, so the result is little-endian on any host and needs no
// alignment.
std::uint32_t readU32(const unsigned char* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

std::uint16_t readU16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

bool isBmp(const void* data, std::size_t size) {
    auto* bytes = static_cast<const unsigned char*>(data);
    return size >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

bool decodeBmp(const void* data, std::size_t size, Picture* picture) {
    auto* bytes = static_cast<const unsigned char*>(data);
    if (data == nullptr || size < kFileHeaderSize + kInfoHeaderSize || !isBmp(data, size)) {
        return false;
    }
    const unsigned char* info = bytes + kFileHeaderSize;
    // Offset 10 of the file header says where the pixel rows begin. It is kept in 64 bits so the
    // bounds sum below cannot wrap.
    std::uint64_t pixelOffset = readU32(bytes + 10);
    std::uint32_t infoSize = readU32(info);
    auto width = static_cast<std::int32_t>(readU32(info + 4));
    auto height = static_cast<std::int32_t>(readU32(info + 8));
    std::uint16_t planes = readU16(info + 12);
    std::uint16_t bitsPerPixel = readU16(info + 14);
    std::uint32_t compression = readU32(info + 16);
    if (infoSize < kInfoHeaderSize || planes != 1 || bitsPerPixel != 24 || compression != 0) {
        return false;
    }
    // A negative height marks a top-down file. Widening to 64 bits before negating keeps INT32_MIN
    // from overflowing.
    bool topDown = height < 0;
    std::int64_t rows = topDown ? -std::int64_t{height} : height;
    if (width <= 0 ||
        !isAcceptablePictureSize(static_cast<std::size_t>(width), static_cast<std::size_t>(rows))) {
        return false;
    }
    // Rows are padded to whole 4-byte words; the last row's padding may be missing.
    std::uint64_t rowBytes = std::uint64_t(width) * 3;
    // For example, width 5 gives rowBytes 15 and stride 16.
    std::uint64_t stride = (rowBytes + 3) & ~std::uint64_t{3};
    // Only rowBytes is required for the last row, so a file that ends right after its last pixel
    // passes. For example, width 5 with 2 rows at offset 54 needs 54 + 16 + 15 = 85 bytes.
    if (pixelOffset < kFileHeaderSize + kInfoHeaderSize ||
        pixelOffset + stride * std::uint64_t(rows - 1) + rowBytes > size) {
        return false;
    }

    picture->width = static_cast<UINT>(width);
    picture->height = static_cast<UINT>(rows);
    picture->pixels.resize(std::size_t(width) * std::size_t(rows));
    for (std::int64_t fileRow = 0; fileRow < rows; ++fileRow) {
        const unsigned char* source = bytes + pixelOffset + stride * std::uint64_t(fileRow);
        // A bottom-up file stores the bottom row first, so file row 0 goes to picture row rows -
        // 1.
        std::int64_t row = topDown ? fileRow : rows - 1 - fileRow;
        D3DCOLOR* target = &picture->pixels[std::size_t(row) * std::size_t(width)];
        for (std::int32_t x = 0; x < width; ++x, source += 3) {
            // Pixels are stored blue, green, red, and alpha is forced to 255.
            target[x] = D3DCOLOR_ARGB(255, source[2], source[1], source[0]);
        }
    }
    return true;
}

}  // namespace kestravo
