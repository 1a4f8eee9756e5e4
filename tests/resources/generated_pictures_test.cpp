// The generated pictures: each file must be a plain 24-bit bitmap (or RGBA PNG) of the size
// the show expects, and the pictures whose values matter (the horizon strip, the ground
// noise, the uniform grey) must hold exactly those values.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kestravo {
namespace {

// Same generator output directory as the manifest and model tests.
const std::filesystem::path kGenerated = std::filesystem::path(KESTRAVO_BINARY_DIR) / "generated";

// Reads the whole file; a file that cannot be opened yields an empty vector.
std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Plain ints, so sums and differences of channels in the tests never wrap.
struct Rgb {
    int r, g, b;
};

// A 24-bit bitmap read by hand: the headers are checked field by field, the rows turned
// top-down.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    // Row-major with y = 0 as the top row, because readBitmap has already flipped the stored rows.
    Rgb at(int x, int y) const { return pixels[y * width + x]; }
};

// Little-endian; the top byte is widened to 32 bits before the shift by 24, so a high bit cannot
// overflow int. Bytes 36 00 00 00 give 54.
std::uint32_t le32(const std::vector<std::uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

std::uint16_t le16(const std::vector<std::uint8_t>& b, size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

Bitmap readBitmap(const std::string& name) {
    std::vector<std::uint8_t> bytes = readBytes(kGenerated / name);
    Bitmap bitmap;
    // 54 is the 14-byte file header plus the 40-byte info header; a shorter file returns a bitmap
    // of width 0, and the callers' size checks then fail.
    EXPECT_GE(bytes.size(), 54u) << name;
    if (bytes.size() < 54) {
        return bitmap;
    }
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(le32(bytes, 2), bytes.size()) << name << ": file size field";
    // Pixel data must follow the headers directly, so no palette or extra header is allowed.
    EXPECT_EQ(le32(bytes, 10), 54u) << name << ": pixel offset";
    EXPECT_EQ(le32(bytes, 14), 40u) << name << ": info header size";
    // Read as signed, so a negative height, which marks rows stored top-down, stays negative and
    // fails the check below.
    int width = static_cast<std::int32_t>(le32(bytes, 18));
    int height = static_cast<std::int32_t>(le32(bytes, 22));
    EXPECT_EQ(le16(bytes, 26), 1) << name << ": planes";
    EXPECT_EQ(le16(bytes, 28), 24) << name << ": bits per pixel";
    EXPECT_EQ(le32(bytes, 30), 0u) << name << ": compression";
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0) << name << ": rows must run bottom-up";
    // Each row is padded to a multiple of 4 bytes: width 5 gives 15 bytes, rounded to 16; width 63
    // gives 189, rounded to 192; width 200 gives exactly 600.
    size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    EXPECT_EQ(bytes.size(), 54 + stride * height) << name;
    // Any mismatch returns an empty bitmap instead of reading past the end of the bytes.
    if (width <= 0 || height <= 0 || bytes.size() != 54 + stride * height) {
        return bitmap;
    }
    bitmap.width = width;
    bitmap.height = height;
    bitmap.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom-up, so y = 0 reads the last stored row.
        const std::uint8_t* row = &bytes[54 + stride * (height - 1 - y)];
        for (int x = 0; x < width; ++x) {
            // Each stored pixel is in blue, green, red order.
            bitmap.pixels[y * width + x] = {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
        }
    }
    return bitmap;
}

bool isGrey(Rgb p) {
    return p.r == p.g && p.g == p.b;
}

struct PictureSize {
    const char* name;
    int width;
    int height;
};

TEST(GeneratedPictures, BitmapsHaveTheirTabledSizes) {
    const PictureSize sizes[] = {
        {"img/burstel0.bmp", 50, 50},   {"img/burstel1.bmp", 100, 100},
        {"img/White.bmp", 5, 5},        {"img/burstel2.bmp", 100, 100},
        {"img/burstel3.bmp", 200, 3},   {"img/burstel4.bmp", 100, 100},
        {"img/burstel5.bmp", 200, 200}, {"img/flash.bmp", 63, 63},
        {"back/map.bmp", 320, 320},
    };
    for (const PictureSize& size : sizes) {
        Bitmap bitmap = readBitmap(size.name);
        EXPECT_EQ(bitmap.width, size.width) << size.name;
        EXPECT_EQ(bitmap.height, size.height) << size.name;
    }
}

// Sprites are added onto the picture: grey, bright in the middle and black along the border,
// so no square edge shows.
TEST(GeneratedPictures, SpritesAreGreyAndFadeToBlackAtTheBorder) {
    // The noise, the horizon strip and White are left out; each has its own test below.
    for (const char* name : {"img/burstel0.bmp", "img/burstel2.bmp", "img/burstel4.bmp",
                             "img/burstel5.bmp", "img/flash.bmp"}) {
        Bitmap bitmap = readBitmap(name);
        // Guards bitmap.at against an empty bitmap when reading failed.
        ASSERT_GT(bitmap.width, 0) << name;
        int brightest = 0;
        for (int y = 0; y < bitmap.height; ++y) {
            for (int x = 0; x < bitmap.width; ++x) {
                Rgb p = bitmap.at(x, y);
                ASSERT_TRUE(isGrey(p)) << name << " at " << x << "," << y;
                brightest = std::max(brightest, p.r);
                bool border = x == 0 || y == 0 || x == bitmap.width - 1 || y == bitmap.height - 1;
                if (border) {
                    ASSERT_LE(p.r, 2) << name << " border at " << x << "," << y;
                }
            }
        }
        EXPECT_GE(brightest, 128) << name;
        // Integer division picks the centre texel, for example 31,31 for flash.bmp's 63 x 63.
        Rgb middle = bitmap.at(bitmap.width / 2, bitmap.height / 2);
        EXPECT_GE(middle.r, 100) << name;
    }
}

TEST(GeneratedPictures, HorizonStripFollowsItsProfile) {
    Bitmap strip = readBitmap("img/burstel3.bmp");
    ASSERT_EQ(strip.width, 200);
    ASSERT_EQ(strip.height, 3);
    const struct {
        int column;
        int blue;
    } profile[] = {{0, 0}, {34, 0}, {79, 45}, {100, 45}, {120, 45}, {165, 0}, {199, 0}};
    for (const auto& point : profile) {
        EXPECT_EQ(strip.at(point.column, 0).b, point.blue) << "column " << point.column;
    }
    for (int x = 0; x < 200; ++x) {
        for (int y = 0; y < 3; ++y) {
            Rgb p = strip.at(x, y);
            EXPECT_EQ(p.r, 0);
            EXPECT_EQ(p.g, 0);
            // All three rows must equal row 0, column by column.
            EXPECT_EQ(p.b, strip.at(x, 0).b) << "rows differ at column " << x;
        }
        if (x > 34 && x <= 79) {
            // Strictly rising from 0 at column 34 to 45 at column 79 takes 45 steps in 45 columns,
            // so each step must be exactly 1; the falling side is bound the same way.
            EXPECT_GT(strip.at(x, 0).b, strip.at(x - 1, 0).b) << "not rising at " << x;
        }
        if (x > 120 && x <= 165) {
            EXPECT_LT(strip.at(x, 0).b, strip.at(x - 1, 0).b) << "not falling at " << x;
        }
    }
}

TEST(GeneratedPictures, GroundNoiseSpansItsRangeAndTiles) {
    Bitmap noise = readBitmap("img/burstel1.bmp");
    ASSERT_EQ(noise.width, 100);
    int lowest = 255;
    int highest = 0;
    long inside = 0;
    long seam = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            Rgb p = noise.at(x, y);
            ASSERT_TRUE(isGrey(p)) << x << "," << y;
            lowest = std::min(lowest, p.r);
            highest = std::max(highest, p.r);
            if (x > 0) {
                // Sums the horizontal steps between neighbours: 99 per row over 100 rows.
                inside += std::abs(p.r - noise.at(x - 1, y).r);
            }
        }
        // The step between the last and first columns, which is where horizontal repeats of the
        // picture meet.
        seam += std::abs(noise.at(0, y).r - noise.at(99, y).r);
    }
    EXPECT_EQ(lowest, 64);
    EXPECT_EQ(highest, 104);
    // The disc repeats the noise many times: the wrap-around step is no larger than the
    // steps inside the picture.
    double meanInside = static_cast<double>(inside) / (99 * 100);
    double meanSeam = static_cast<double>(seam) / 100;
    // With a mean inside step of 3, the mean seam step may be at most 7; the +1 still allows a
    // small seam if the inside steps were all 0.
    EXPECT_LE(meanSeam, 2.0 * meanInside + 1.0);
}

TEST(GeneratedPictures, WhiteIsUniformGrey43) {
    Bitmap white = readBitmap("img/White.bmp");
    ASSERT_EQ(white.width, 5);
    for (const Rgb& p : white.pixels) {
        EXPECT_EQ(p.r, 43);
        EXPECT_EQ(p.g, 43);
        EXPECT_EQ(p.b, 43);
    }
}

TEST(GeneratedPictures, CityMapIsLitInTheMiddleAndBlackAtTheEdges) {
    Bitmap map = readBitmap("back/map.bmp");
    ASSERT_EQ(map.width, 320);
    for (int i = 0; i < 320; ++i) {
        // Checks all four edges at index i: top, bottom, left and right.
        for (Rgb p : {map.at(i, 0), map.at(i, 319), map.at(0, i), map.at(319, i)}) {
            ASSERT_EQ(p.r + p.g + p.b, 0) << "edge pixel " << i;
        }
    }
    long sum = 0;
    int brightest = 0;
    // The central 100 x 100 block, columns and rows 110 to 209.
    for (int y = 110; y < 210; ++y) {
        for (int x = 110; x < 210; ++x) {
            Rgb p = map.at(x, y);
            sum += p.r + p.g + p.b;
            brightest = std::max(brightest, p.r);
        }
    }
    // Mean per channel over the block, on the 0 to 255 scale.
    double mean = static_cast<double>(sum) / (100 * 100 * 3);
    EXPECT_GT(mean, 25.0);
    EXPECT_LT(mean, 160.0);
    EXPECT_GE(brightest, 180);
}

TEST(GeneratedPictures, LatticeTextureIsRgbaWithCutOutGaps) {
    // libpng's simplified API needs a zeroed structure with its version set before reading.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::string path = (kGenerated / "back/velltexture.png").string();
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    EXPECT_EQ(image.width, 512u);
    EXPECT_EQ(image.height, 512u);
    EXPECT_TRUE(image.format & PNG_FORMAT_FLAG_ALPHA);
    // Asks for RGBA output whatever the stored format, so each pixel is 4 bytes with alpha at
    // offset 3.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    // A row stride of 0 lets libpng use the packed width, which matches the buffer size from
    // PNG_IMAGE_SIZE.
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));
    ASSERT_EQ(rgba.size(), 512u * 512u * 4u);
    long gaps = 0;
    long mirrored = 0;
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512; ++x) {
            std::uint8_t alpha = rgba[(y * 512 + x) * 4 + 3];
            ASSERT_TRUE(alpha == 0 || alpha == 255) << x << "," << y;
            gaps += alpha == 0;
            // Compares each alpha with the alpha of the pixel mirrored across the vertical centre
            // line.
            mirrored += alpha == rgba[(y * 512 + 511 - x) * 4 + 3];
        }
    }
    // A lattice: mostly gaps, but plenty of iron.
    EXPECT_GT(gaps, 512 * 512 / 3);
    EXPECT_LT(gaps, 512 * 512 * 9 / 10);
    // Faces run the panel in either direction, so its outline is symmetric.
    EXPECT_GE(mirrored, 512L * 512 * 999 / 1000);
}

// Two runs of the generator write the same bytes.
TEST(GeneratedPictures, GeneratorIsDeterministic) {
    // The process id in the name keeps parallel runs from writing into the same directory.
    std::filesystem::path again =
        std::filesystem::temp_directory_path() / ("kestravo_resgen_" + std::to_string(getpid()));
    std::filesystem::path tool =
        std::filesystem::path(KESTRAVO_BINARY_DIR) / "tools/kestravo_resgen";
    // Quoting keeps paths with spaces whole; the generator's only argument is its output
    // directory.
    std::string command = "\"" + tool.string() + "\" \"" + again.string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
    int compared = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(again)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        std::filesystem::path relative = std::filesystem::relative(entry.path(), again);
        // A file missing from the build's output reads as empty, so the comparison fails.
        EXPECT_EQ(readBytes(entry.path()), readBytes(kGenerated / relative)) << relative;
        ++compared;
    }
    // Thirteen files, matching the manifest's generated entries.
    EXPECT_EQ(compared, 13);
    std::filesystem::remove_all(again);
}

}  // namespace
}  // namespace kestravo
