/*
 * Builds the whole bitmap in memory, then writes it in a single call: the 14-byte file header, the
 * 40-byte info header, and the pixel rows. Every multi-byte field goes out little-endian through
 * the two helpers.
 */
#include "tools/resgen/bmp_file.h"

#include <cstdint>
#include <fstream>
#include <vector>

namespace kestravo::resgen {

namespace {

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(v & 0xFF);
    out.push_back(v >> 8);
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back((v >> (8 * i)) & 0xFF);
    }
}

}  // namespace

bool writeBmp24(const std::string& path, const Image& image) {
    // Each row is rounded up to a multiple of four bytes: width 5 gives 15 bytes, and (15 + 3) &
    // ~3 = 16.
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(image.width) * 3 + 3) & ~3u;
    const std::uint32_t pixelBytes = rowBytes * image.height;
    const std::uint32_t headerBytes = 14 + 40;

    std::vector<std::uint8_t> out;
    out.reserve(headerBytes + pixelBytes);
    out.push_back('B');
    out.push_back('M');
    put32(out, headerBytes + pixelBytes);
    put32(out, 0);  // two reserved words
    put32(out, headerBytes);

    put32(out, 40);
    put32(out, image.width);
    put32(out, image.height);  // positive: rows run bottom-up
    put16(out, 1);             // planes
    put16(out, 24);            // bits per pixel
    put32(out, 0);             // BI_RGB
    put32(out, pixelBytes);
    put32(out, 2835);  // 72 dots per inch
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);

    // Because the height is stored as positive, the last picture row is written first.
    for (int y = image.height - 1; y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = image.at(x, y);
            // Bitmap pixels store blue first, so the red, green and blue bytes are reversed.
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
        }
        // Zero bytes fill the row out to rowBytes, for instance one byte to go from 15 to 16.
        for (std::uint32_t pad = image.width * 3; pad < rowBytes; ++pad) {
            out.push_back(0);
        }
    }

    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    // The stream reads false when opening or writing failed.
    return static_cast<bool>(file);
}

}  // namespace kestravo::resgen
