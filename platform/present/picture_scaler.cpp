/*
 * Scales a CPU picture in two passes. Each source row that is needed is first filtered across into
 * one of two cached slots, and each destination row then blends its top and bottom slots.
 * prepare() rebuilds the column and row tap tables only when a size changes. scale() drops the
 * cached slots for every new picture. A picture already at the destination size skips filtering
 * and is only masked and ORed with setBits.
 */
#include "platform/present/picture_scaler.h"

#include <algorithm>

namespace kestravo {

namespace {

// Clears the ignored top byte of each source pixel before setBits is ORed in.
constexpr std::uint32_t kColour = 0x00FFFFFFu;

// p + (q - p) * weight / 256, rounded, for the three colour channels at once: red and blue
// share one multiplication, green has its own.
inline std::uint32_t blend(std::uint32_t p, std::uint32_t q, std::uint32_t weight) {
    // Red and blue each sit in their own 16-bit lane. Because keep + weight is 256, a lane never
    // exceeds 255*256+128 and does not spill. Example: red 16 and 48 at weight 128 give
    // (2048+6144+128)>>8 = 32.
    const std::uint32_t keep = 256 - weight;
    std::uint32_t redBlue =
        ((p & 0x00FF00FFu) * keep + (q & 0x00FF00FFu) * weight + 0x00800080u) >> 8;
    std::uint32_t green =
        ((p & 0x0000FF00u) * keep + (q & 0x0000FF00u) * weight + 0x00008000u) >> 8;
    // The masks drop the bits that shifted down from the neighbouring lane.
    return (redBlue & 0x00FF00FFu) | (green & 0x0000FF00u);
}

}  // namespace

void PictureScaler::prepare(const CpuPicture& picture, int width, int height) {
    if (picture.width == sourceWidth_ && picture.height == sourceHeight_ && width == width_ &&
        height == height_) {
        return;
    }
    sourceWidth_ = picture.width;
    sourceHeight_ = picture.height;
    width_ = width;
    height_ = height;
    auto taps = [](UINT from, int to, std::vector<Tap>* out) {
        out->resize(std::size_t(to));
        for (int i = 0; i < to; ++i) {
            // The centre of pixel i, (i + 0.5) * from / to, less half a texel, in 256ths.
            std::int64_t at = (std::int64_t(2 * i + 1) * from * 256) / (2 * std::int64_t(to)) - 128;
            Tap tap{0, 0, 0};
            // When at is negative (near the left or top edge while enlarging), the tap stays {0,
            // 0, 0}, clamped to texel 0. Past the last texel, first is clamped to from-1 with
            // weight 0.
            if (at > 0) {
                tap.first = std::uint32_t(at >> 8);
                tap.weight = std::uint32_t(at & 255);
                if (tap.first >= from - 1) {
                    tap.first = from - 1;
                    tap.weight = 0;
                }
                tap.second = std::min(tap.first + 1, from - 1);
            }
            (*out)[std::size_t(i)] = tap;
        }
    };
    taps(picture.width, width, &columns_);
    taps(picture.height, height, &rows_);
    // Resizing to the same width keeps the allocation, so frames of unchanged sizes allocate
    // nothing.
    for (auto& slot : slots_) {
        slot.resize(std::size_t(width));
    }
}

// Vertical taps never move upward as y grows. Each call therefore needs at most the two latest
// rows, and after a hit nextSlot_ points at the other, older slot. This way each source row is
// filtered once per picture.
const std::uint32_t* PictureScaler::filteredRow(const CpuPicture& picture,
                                                std::uint32_t sourceRow) {
    for (int s = 0; s < 2; ++s) {
        if (slotValid_[s] && slotRow_[s] == sourceRow) {
            nextSlot_ = 1 - s;  // the other slot is the older one
            return slots_[s].data();
        }
    }
    int s = nextSlot_;
    nextSlot_ = 1 - nextSlot_;
    slotRow_[s] = sourceRow;
    slotValid_[s] = true;
    const std::uint32_t* source = picture.row(sourceRow);
    std::uint32_t* out = slots_[s].data();
    for (int x = 0; x < width_; ++x) {
        const Tap& tap = columns_[std::size_t(x)];
        out[x] = blend(source[tap.first], source[tap.second], tap.weight);
    }
    return out;
}

void PictureScaler::scale(const CpuPicture& picture, std::uint32_t* destination,
                          std::size_t destinationPitch, int width, int height,
                          std::uint32_t setBits) {
    if (picture.pixels == nullptr || picture.width == 0 || picture.height == 0 || width <= 0 ||
        height <= 0) {
        return;
    }
    auto destinationRow = [&](int y) {
        return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(destination) +
                                                std::size_t(y) * destinationPitch);
    };
    if (int(picture.width) == width && int(picture.height) == height) {
        for (int y = 0; y < height; ++y) {
            const std::uint32_t* from = picture.row(UINT(y));
            std::uint32_t* to = destinationRow(y);
            for (int x = 0; x < width; ++x) {
                to[x] = (from[x] & kColour) | setBits;
            }
        }
        return;
    }
    prepare(picture, width, height);
    // The slots hold rows of the previous picture even when the sizes match.
    slotValid_[0] = slotValid_[1] = false;  // a new picture: nothing filtered yet
    for (int y = 0; y < height; ++y) {
        const Tap& tap = rows_[std::size_t(y)];
        const std::uint32_t* top = filteredRow(picture, tap.first);
        std::uint32_t* to = destinationRow(y);
        // With weight 0 the bottom row adds nothing, so it is not filtered at all. Filtered rows
        // already have the top byte cleared by blend().
        if (tap.weight == 0) {
            for (int x = 0; x < width; ++x) {
                to[x] = top[x] | setBits;
            }
            continue;
        }
        const std::uint32_t* bottom = filteredRow(picture, tap.second);
        for (int x = 0; x < width; ++x) {
            to[x] = blend(top[x], bottom[x], tap.weight) | setBits;
        }
    }
}

}  // namespace kestravo
