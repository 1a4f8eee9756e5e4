// CPU pictures put into rows of another size: copied as they are at the same size, filtered
// bilinearly between texel centres otherwise, with edges clamped.
#include "platform/present/picture_scaler.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestravo {
namespace {

// A picture of w x h with `padding` pixels of junk after each row.
struct Picture {
    Picture(UINT w, UINT h, std::vector<std::uint32_t> rows, UINT padding = 0) {
        const UINT pitch = w + padding;
        pixels.assign(std::size_t(pitch) * h, 0xDEADBEEFu);
        for (UINT y = 0; y < h; ++y) {
            for (UINT x = 0; x < w; ++x) {
                pixels[y * pitch + x] = rows[y * w + x];
            }
        }
        picture = CpuPicture{pixels.data(), w, h, pitch * 4u};
    }
    std::vector<std::uint32_t> pixels;
    CpuPicture picture;
};

std::vector<std::uint32_t> scaled(PictureScaler& scaler, const CpuPicture& picture, int w, int h,
                                  std::uint32_t setBits = 0) {
    std::vector<std::uint32_t> out(std::size_t(w) * h, 0x12345678u);
    scaler.scale(picture, out.data(), std::size_t(w) * 4, w, h, setBits);
    return out;
}

TEST(PictureScaler, TheSameSizeIsCopiedWithoutTheTopByteOrThePadding) {
    Picture p(3, 2, {0xFF102030u, 0x00405060u, 0x80708090u, 1u, 2u, 3u}, 2);
    PictureScaler scaler;
    EXPECT_EQ(scaled(scaler, p.picture, 3, 2),
              (std::vector<std::uint32_t>{0x102030u, 0x405060u, 0x708090u, 1u, 2u, 3u}));
    EXPECT_EQ(scaled(scaler, p.picture, 3, 2, 0xFF000000u)[1], 0xFF405060u);
}

TEST(PictureScaler, BlendsBetweenTexelCentresAndClampsAtTheEdges) {
    struct Case {
        const char* what;
        UINT w, h;
        std::vector<std::uint32_t> source;
        int toW, toH;
        std::vector<std::uint32_t> expected;
    };
    const Case cases[] = {
        // Centres of 4 pixels over 2 texels: -0.25 (clamped), 0.25, 0.75, 1.25 (clamped).
        {"twice as wide",
         2,
         1,
         {0x000000u, 0xC8C8C8u},
         4,
         1,
         {0x000000u, 0x323232u, 0x969696u, 0xC8C8C8u}},
        {"twice as tall",
         1,
         2,
         {0x0000C8u, 0x00C800u},
         1,
         4,
         {0x0000C8u, 0x003296u, 0x009632u, 0x00C800u}},
        // Each pixel's centre falls between two texels: their mean.
        {"half as wide",
         4,
         1,
         {0x000000u, 0x0A0A0Au, 0x646464u, 0xC8C8C8u},
         2,
         1,
         {0x050505u, 0x969696u}},
        {"one texel everywhere", 1, 1, {0xABCDEFu}, 3, 2, std::vector<std::uint32_t>(6, 0xABCDEFu)},
    };
    for (const Case& c : cases) {
        Picture p(c.w, c.h, c.source, 1);
        PictureScaler scaler;
        EXPECT_EQ(scaled(scaler, p.picture, c.toW, c.toH), c.expected) << c.what;
    }
}

TEST(PictureScaler, SolidAreasStaySolidAndANewPictureIsReadAnew) {
    // Left half red, right half blue, scaled up by an odd factor: away from the seam every
    // pixel is exact.
    std::vector<std::uint32_t> rows;
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 16; ++x) {
            rows.push_back(x < 8 ? 0xFF0000u : 0x0000FFu);
        }
    }
    Picture p(16, 10, rows);
    PictureScaler scaler;
    std::vector<std::uint32_t> out = scaled(scaler, p.picture, 37, 23, 0xFF000000u);
    for (int y = 0; y < 23; ++y) {
        EXPECT_EQ(out[y * 37 + 0], 0xFFFF0000u);
        EXPECT_EQ(out[y * 37 + 15], 0xFFFF0000u);
        EXPECT_EQ(out[y * 37 + 21], 0xFF0000FFu);
        EXPECT_EQ(out[y * 37 + 36], 0xFF0000FFu);
    }
    // The next frame at the same sizes: nothing of the last one is kept.
    std::fill(p.pixels.begin(), p.pixels.end(), 0x00FF00u);
    EXPECT_EQ(scaled(scaler, p.picture, 37, 23), std::vector<std::uint32_t>(37 * 23, 0x00FF00u));
}

}  // namespace
}  // namespace kestravo
