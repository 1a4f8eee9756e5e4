/*
 * These tests check the picture loading code in three parts. First, BMP and PNG files built by the
 * fixtures must decode to ARGB pixels, given top row first. Second, the scaling helpers must round
 * sizes up to powers of two, enlarge bilinearly with clamped edges and halve by the mean of each
 * 2x2 block. Third, createTextureFromFileInMemory must turn a file into a power-of-two texture
 * with a full mip chain on a fake device. A table of damaged files, a refusing device and a null
 * device must all give E_FAIL and create no texture.
 */
#include "platform/d3dx/texture_loader.h"

#include <gtest/gtest.h>

#include "platform/d3dx/picture_scaling.h"
#include "tests/platform/fake_device.h"
#include "tests/platform/picture_fixtures.h"

namespace kestravo {
namespace {

using testing::Bytes;
using testing::makeBmp;
using testing::makePng;
using testing::PngLayout;

constexpr D3DCOLOR kRed = 0xffff0000, kGreen = 0xff00ff00, kBlue = 0xff0000ff;
constexpr D3DCOLOR kWhite = 0xffffffff, kGrey = 0xff808080;

// The expectation records a failed decode at the calling test, but the picture is still returned,
// so the caller's comparisons run against whatever was filled in.
Picture decode(const Bytes& file) {
    Picture picture;
    EXPECT_TRUE(decodePicture(file.data(), file.size(), &picture));
    return picture;
}

TEST(BmpDecoder, ReadsBottomUpAndTopDownRowsWithPadding) {
    // Three pixels a row: nine bytes, padded to twelve.
    const std::vector<D3DCOLOR> pixels = {kRed, kGreen, kBlue, 0xff102030, kWhite, 0xff000000};
    // The same top-row-first pixels must come back whichever row order the file stores.
    for (bool topDown : {false, true}) {
        Picture picture = decode(makeBmp(3, 2, pixels, topDown));
        EXPECT_EQ(picture.width, 3u);
        EXPECT_EQ(picture.height, 2u);
        EXPECT_EQ(picture.pixels, pixels) << "top-down " << topDown;
    }
}

TEST(BmpDecoder, AcceptsAMissingLastRowPadding) {
    Bytes file = makeBmp(1, 2, {kRed, kBlue});
    // One pixel is three bytes padded to four, so dropping the last byte removes only padding and
    // leaves the last row's pixel bytes intact.
    file.resize(file.size() - 1);
    EXPECT_EQ(decode(file).pixels, (std::vector<D3DCOLOR>{kRed, kBlue}));
}

struct PngCase {
    const char* what;
    int width;
    PngLayout format;
    Bytes rows;
    std::vector<D3DCOLOR> expected;
};

class PngDecoderTest : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngDecoderTest, ConvertsToArgb) {
    const PngCase& c = GetParam();
    // The height comes from the expected pixel count: the interlaced case's six pixels in rows of
    // three give two rows.
    int height = static_cast<int>(c.expected.size()) / c.width;
    Picture picture = decode(makePng(c.width, height, c.rows, c.format));
    EXPECT_EQ(picture.width, static_cast<UINT>(c.width));
    EXPECT_EQ(picture.pixels, c.expected);
}

PngLayout layout(int colourType, int bitDepth, bool interlaced = false) {
    PngLayout result;
    result.colourType = colourType;
    result.bitDepth = bitDepth;
    result.interlaced = interlaced;
    return result;
}

PngLayout paletteLayout() {
    PngLayout result = layout(PNG_COLOR_TYPE_PALETTE, 8);
    result.palette = {{255, 0, 0}, {0, 0, 255}};
    // Only index 0 gets a transparency entry (alpha 0x20), and index 1 stays opaque. So row bytes
    // 1, 0 expect kBlue and then 0x20ff0000.
    result.transparency = {0x20};
    return result;
}

void PrintTo(const PngCase& c, std::ostream* out) {
    *out << c.what;
}

// Worked values: in "grey 1 bit", byte 0x80 holds bits 1 then 0, giving white then black. In "rgb
// 16 bit", samples 0xffff, 0x8000 and 0 give 0xff, 0x80 and 0, each sample's high byte. In "rgba",
// an alpha of 0 is kept, not forced opaque.
const PngCase kPngCases[] = {
    {"rgba",
     2,
     layout(PNG_COLOR_TYPE_RGBA, 8),
     {255, 0, 0, 128, 0, 0, 255, 0},
     {0x80ff0000, 0x000000ff}},
    {"rgb", 2, layout(PNG_COLOR_TYPE_RGB, 8), {1, 2, 3, 4, 5, 6}, {0xff010203, 0xff040506}},
    {"grey", 2, layout(PNG_COLOR_TYPE_GRAY, 8), {0x80, 0xff}, {kGrey, kWhite}},
    {"grey 1 bit", 2, layout(PNG_COLOR_TYPE_GRAY, 1), {0x80}, {kWhite, 0xff000000}},
    {"grey with alpha", 1, layout(PNG_COLOR_TYPE_GRAY_ALPHA, 8), {0x80, 0x40}, {0x40808080}},
    {"rgb 16 bit", 1, layout(PNG_COLOR_TYPE_RGB, 16), {0xff, 0xff, 0x80, 0x00, 0, 0}, {0xffff8000}},
    {"palette with transparency", 2, paletteLayout(), {1, 0}, {kBlue, 0x20ff0000}},
    {"interlaced",
     3,
     layout(PNG_COLOR_TYPE_RGB, 8, true),
     {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 1, 1, 2, 2, 2, 3, 3, 3},
     {kRed, kGreen, kBlue, 0xff010101, 0xff020202, 0xff030303}},
};

INSTANTIATE_TEST_SUITE_P(Layouts, PngDecoderTest, ::testing::ValuesIn(kPngCases));

Picture pictureOf(UINT width, UINT height, std::vector<D3DCOLOR> pixels) {
    return Picture{width, height, std::move(pixels)};
}

TEST(PictureScaling, EnlargesToFillKeepingTheEdges) {
    EXPECT_EQ(nextPowerOfTwo(1), 1u);
    EXPECT_EQ(nextPowerOfTwo(50), 64u);
    EXPECT_EQ(nextPowerOfTwo(64), 64u);
    EXPECT_EQ(nextPowerOfTwo(200), 256u);

    // 0, 120, 240 across three pixels: centres of four target pixels fall at source
    // -0.125 (clamped), 0.625, 1.375 and 2.125 (clamped).
    Picture row = pictureOf(3, 1, {0xff000000, 0xff787878, 0xfff0f0f0});
    Picture wide = enlargePicture(row, 4, 2);
    ASSERT_EQ(wide.pixels.size(), 8u);
    EXPECT_EQ(wide.at(0, 0), 0xff000000u);
    EXPECT_EQ(wide.at(1, 0), 0xff4b4b4bu);  // 0.625 * 120 = 75
    EXPECT_EQ(wide.at(2, 0), 0xffa5a5a5u);  // 120 + 0.375 * 120 = 165
    EXPECT_EQ(wide.at(3, 0), 0xfff0f0f0u);
    // The source is one row tall, so both target rows read the same clamped row.
    EXPECT_EQ(wide.at(3, 1), 0xfff0f0f0u);

    // A uniform picture, alpha included, must come out uniform, so enlarging adds no edge or
    // rounding drift.
    Picture uniform = pictureOf(50, 50, std::vector<D3DCOLOR>(2500, 0x80402010));
    Picture big = enlargePicture(uniform, 64, 64);
    EXPECT_EQ(big.pixels, std::vector<D3DCOLOR>(64 * 64, 0x80402010));
}

TEST(PictureScaling, HalvesByMeanOfCoveredPixels) {
    Picture picture = pictureOf(4, 2,
                                {0xff000000, 0xff040404, kWhite, kWhite,  //
                                 0xff080808, 0xff0c0c0c, kWhite, 0x00ffffff});
    Picture half = halvePicture(picture);
    ASSERT_EQ(half.width, 2u);
    ASSERT_EQ(half.height, 1u);
    // The left block averages 0, 4, 8 and 12 to 6 in each colour channel, with alpha 255.
    EXPECT_EQ(half.at(0, 0), 0xff060606u);
    EXPECT_EQ(half.at(1, 0), 0xbfffffffu);  // alpha 765 / 4 rounds to 191
    Picture last = halvePicture(half);
    EXPECT_EQ(last.width, 1u);
    EXPECT_EQ(last.at(0, 0), 0xdf838383u);  // (6 + 255) / 2 rounds to 131; alpha 223
}

TEST(TextureLoader, MakesAPowerOfTwoTextureWithAFullMipChain) {
    testing::LoaderFakeDevice device;
    std::vector<D3DCOLOR> pixels(50 * 50, kGreen);
    pixels[0] = kRed;  // top-left corner
    Bytes file = makeBmp(50, 50, pixels);
    IDirect3DTexture9* texture = nullptr;
    // The 50 x 50 file must round up to 64 x 64, giving levels 64, 32, 16, 8, 4, 2 and 1.
    ASSERT_EQ(createTextureFromFileInMemory(&device, file.data(), file.size(), &texture), S_OK);
    ASSERT_EQ(device.createdTextures.size(), 1u);
    testing::LoaderFakeTexture* created = device.createdTextures[0];
    EXPECT_EQ(texture, created);
    ASSERT_EQ(created->GetLevelCount(), 7u);  // 64 down to 1
    // Each of the seven levels is locked and unlocked once.
    EXPECT_EQ(created->unlocks, 7);
    EXPECT_EQ(created->sizes[0], (std::array<UINT, 2>{64, 64}));
    // Target pixel 0 centres at 0.5 * 50 / 64 - 0.5 = -0.11 in the source, which clamps to source
    // pixel 0, so the corner stays pure red.
    EXPECT_EQ(created->at(0, 0, 0), kRed);
    EXPECT_EQ(created->at(0, 63, 63), kGreen);
    EXPECT_EQ(created->at(6, 0, 0), kGreen);  // one red pixel fades out of the mean
    texture->Release();
}

TEST(TextureLoader, PngWithAlphaKeepsIt) {
    testing::LoaderFakeDevice device;
    Bytes file = makePng(1, 1, {10, 20, 30, 40}, PngLayout{});
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(createTextureFromFileInMemory(&device, file.data(), file.size(), &texture), S_OK);
    // RGBA bytes 10, 20, 30 and 40 pack as alpha 0x28, red 0x0a, green 0x14 and blue 0x1e.
    EXPECT_EQ(device.createdTextures[0]->at(0, 0, 0), 0x280a141eu);
    texture->Release();
}

Bytes validBmp() {
    return makeBmp(3, 3, std::vector<D3DCOLOR>(9, kBlue));
}
Bytes validPng() {
    // 64 bytes give four for each of the 16 pixels, matching the four-byte pixel used with
    // PngLayout{} above.
    return makePng(4, 4, Bytes(64, 200), PngLayout{});
}

// Each helper takes the bytes by value and returns the altered copy, so every table entry starts
// from a fresh valid file. at() throws if the offset is past the end.
Bytes changed(Bytes bytes, std::size_t at, unsigned char value) {
    bytes.at(at) = value;
    return bytes;
}
Bytes cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}
Bytes withU32(Bytes bytes, std::size_t at, std::uint32_t value) {
    testing::putU32(&bytes, at, value);
    return bytes;
}

struct BadPicture {
    const char* what;
    Bytes bytes;
};

// This is the reflected CRC-32 that PNG chunks carry, starting from all ones and inverted at the
// end.
std::uint32_t crc32Of(const unsigned char* data, std::size_t size) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// A PNG header claiming 20000 x 20000 pixels (with its checksum right).
Bytes hugePng() {
    Bytes file = validPng();
    file = withU32(file, 16, 0x204e0000);  // 20000, big-endian
    file = withU32(file, 20, 0x204e0000);
    // The checksum covers the chunk type at offset 12 and the 13 header bytes after it, 17 bytes
    // in all. The stored CRC follows at offset 29.
    std::uint32_t crc = crc32Of(&file[12], 17);
    for (int i = 0; i < 4; ++i) {
        // The CRC is stored big-endian, most significant byte first.
        file[29 + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    }
    return file;
}

// The BMP edits use the format's field offsets: 10 pixel data offset, 14 info header size, 18
// width, 22 height, 28 bits per pixel and 30 compression. 0xfffffffd reads as a width of -3 and
// 0x80000000 as the most negative height.
std::vector<BadPicture> badPictures() {
    return {
        {"empty", {}},
        {"unknown signature", Bytes(100, 7)},
        {"bmp header only", cut(validBmp(), 20)},
        {"bmp without its pixels", cut(validBmp(), 60)},
        {"bmp of 32 bits", changed(validBmp(), 28, 32)},
        {"bmp compressed", changed(validBmp(), 30, 1)},
        {"bmp of width 0", withU32(validBmp(), 18, 0)},
        {"bmp of negative width", withU32(validBmp(), 18, 0xfffffffd)},
        {"bmp of height 0", withU32(validBmp(), 22, 0)},
        {"bmp of the most negative height", withU32(validBmp(), 22, 0x80000000)},
        {"bmp wider than the limit", withU32(validBmp(), 18, 100000)},
        {"bmp taller than its data", withU32(validBmp(), 22, 16000)},
        {"bmp pixels beyond the end", withU32(validBmp(), 10, 0xfffffff0)},
        {"bmp pixels inside the header", withU32(validBmp(), 10, 0)},
        {"bmp short info header", withU32(validBmp(), 14, 12)},
        {"png signature only", cut(validPng(), 8)},
        {"png cut in the header", cut(validPng(), 20)},
        {"png cut in the data", cut(validPng(), validPng().size() - 20)},
        {"png with a damaged header", changed(validPng(), 17, 0x7f)},
        {"png with damaged data", changed(validPng(), 45, 0x55)},
        {"png of 20000 x 20000", hugePng()},
    };
}

TEST(TextureLoader, DamagedPicturesFailCleanly) {
    for (const BadPicture& bad : badPictures()) {
        SCOPED_TRACE(bad.what);
        Picture picture;
        EXPECT_FALSE(decodePicture(bad.bytes.data(), bad.bytes.size(), &picture));
        testing::LoaderFakeDevice device;
        // The output pointer starts non-null, so the later check shows that the loader writes null
        // on failure rather than leaving the old value.
        auto* texture = reinterpret_cast<IDirect3DTexture9*>(&device);
        EXPECT_EQ(
            createTextureFromFileInMemory(&device, bad.bytes.data(), bad.bytes.size(), &texture),
            E_FAIL);
        EXPECT_EQ(texture, nullptr);
        EXPECT_TRUE(device.createdTextures.empty());
    }
}

TEST(TextureLoader, DeviceRefusalFails) {
    testing::LoaderFakeDevice device;
    device.failTextures = true;
    Bytes file = validBmp();
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(createTextureFromFileInMemory(&device, file.data(), file.size(), &texture), E_FAIL);
    // A null device must fail too, before any texture is made.
    EXPECT_EQ(createTextureFromFileInMemory(nullptr, file.data(), file.size(), &texture), E_FAIL);
}

}  // namespace
}  // namespace kestravo
