/*
 * Scales A8R8G8B8 pictures for texture upload. enlargePicture resamples bilinearly to a larger
 * size, and halvePicture box-filters down to the next mip level. Both work on each 8-bit channel
 * separately, at shifts 0, 8, 16 and 24, and then reassemble the pixel, so alpha is filtered the
 * same way as the colours. Both expect a non-empty source whose pixels hold width * height
 * entries.
 */
#include "platform/d3dx/picture_scaling.h"

#include <algorithm>
#include <cmath>

namespace kestravo {

namespace {

int channel(D3DCOLOR colour, int shift) {
    return static_cast<int>((colour >> shift) & 0xff);
}

// Where the centre of target pixel i falls among the source pixels, as the two neighbours
// and the weight of the second.
struct Sample {
    UINT first;
    UINT second;
    double weight;
};

Sample sampleAt(UINT i, UINT sourceSize, UINT targetSize) {
    // Maps the centre of the target pixel back into source coordinates and clamps it at the edges.
    // Example, 2 source pixels to 4: i = 1 gives 1.5 * 2 / 4 - 0.5 = 0.25, so pixels 0 and 1 with
    // weight 0.25. i = 0 gives -0.25, clamped to 0 with weight 0. i = 3 gives 1.25, clamped to 1,
    // where both neighbours are pixel 1.
    double position = (i + 0.5) * sourceSize / targetSize - 0.5;
    position = std::clamp(position, 0.0, static_cast<double>(sourceSize - 1));
    auto first = static_cast<UINT>(position);
    return {first, std::min(first + 1, sourceSize - 1), position - first};
}

}  // namespace

UINT nextPowerOfTwo(UINT size) {
    UINT power = 1;
    while (power < size) {
        power *= 2;
    }
    return power;
}

Picture enlargePicture(const Picture& picture, UINT width, UINT height) {
    if (picture.width == width && picture.height == height) {
        return picture;
    }
    Picture result;
    result.width = width;
    result.height = height;
    result.pixels.resize(std::size_t{width} * height);
    for (UINT y = 0; y < height; ++y) {
        Sample row = sampleAt(y, picture.height, height);
        for (UINT x = 0; x < width; ++x) {
            Sample column = sampleAt(x, picture.width, width);
            D3DCOLOR corners[4] = {
                picture.at(column.first, row.first), picture.at(column.second, row.first),
                picture.at(column.first, row.second), picture.at(column.second, row.second)};
            D3DCOLOR out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                double top = channel(corners[0], shift) * (1.0 - column.weight) +
                             channel(corners[1], shift) * column.weight;
                double bottom = channel(corners[2], shift) * (1.0 - column.weight) +
                                channel(corners[3], shift) * column.weight;
                // The weights of each stage sum to 1, so the value stays within 0..255 and rounds
                // into the channel's 8 bits without spilling into the next channel.
                double value = top * (1.0 - row.weight) + bottom * row.weight;
                out |= static_cast<D3DCOLOR>(std::lround(value)) << shift;
            }
            result.pixels[std::size_t{y} * width + x] = out;
        }
    }
    return result;
}

Picture halvePicture(const Picture& picture) {
    Picture result;
    result.width = std::max(1u, picture.width / 2);
    result.height = std::max(1u, picture.height / 2);
    result.pixels.resize(std::size_t{result.width} * result.height);
    UINT spanX = picture.width / result.width;  // 1 or 2
    UINT spanY = picture.height / result.height;
    UINT count = spanX * spanY;
    for (UINT y = 0; y < result.height; ++y) {
        for (UINT x = 0; x < result.width; ++x) {
            D3DCOLOR out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                UINT sum = 0;
                for (UINT dy = 0; dy < spanY; ++dy) {
                    for (UINT dx = 0; dx < spanX; ++dx) {
                        sum += static_cast<UINT>(
                            channel(picture.at(x * spanX + dx, y * spanY + dy), shift));
                    }
                }
                // Rounds the mean to the nearest value: four pixels of 10, 11, 11 and 11 sum to
                // 43, and (43 + 2) / 4 gives 11.
                out |= static_cast<D3DCOLOR>((sum + count / 2) / count) << shift;
            }
            result.pixels[std::size_t{y} * result.width + x] = out;
        }
    }
    return result;
}

}  // namespace kestravo
