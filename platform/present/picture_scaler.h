// Puts a CPU picture into rows of pixels of any size: a picture of the destination's size is
// copied as it is; any other is scaled with bilinear filtering, as a GPU's linear blit does
// (texel centres, edges clamped). The sampling tables and two filtered rows are kept for the
// last pair of sizes, so that a picture shown frame after frame allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/present/cpu_picture.h"

namespace kestravo {

class PictureScaler {
  public:
    // Writes the picture at width x height into rows destinationPitch bytes apart, with
    // setBits set in every pixel (the alpha bits of a 32-bit window, which must be opaque).
    void scale(const CpuPicture& picture, std::uint32_t* destination, std::size_t destinationPitch,
               int width, int height, std::uint32_t setBits = 0);

  private:
    // One destination column or row: the two source texels it blends and the weight (0..255,
    // in 256ths) of the second.
    struct Tap {
        std::uint32_t first, second, weight;
    };

    void prepare(const CpuPicture& picture, int width, int height);
    // The source row filtered across to the destination's width, kept in one of two slots.
    const std::uint32_t* filteredRow(const CpuPicture& picture, std::uint32_t sourceRow);

    UINT sourceWidth_ = 0, sourceHeight_ = 0;
    int width_ = 0, height_ = 0;
    std::vector<Tap> columns_, rows_;
    std::vector<std::uint32_t> slots_[2];
    std::uint32_t slotRow_[2] = {};
    bool slotValid_[2] = {};
    int nextSlot_ = 0;
};

}  // namespace kestravo
