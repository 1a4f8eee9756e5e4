// The layers of the cored layer shells, by the sphere shell they derive from, which gives their
// number. The tiered peony and the layered shell with the same number of layers burst them
// alike: the same speeds, brightness, timing and dark stars, the same outer layers of
// colour-shifting stars, the same large set and the same light under the variant switch.
#pragma once

#include <span>

#include "shells/star_layers.h"

namespace kestravo {

class DoubleSphereShell;
class TripleSphereShell;
class QuadSphereShell;

struct LayerNesting {
    std::span<const StarLayer> layers;  // outermost first
    int shiftingLayers;       // the outer layers of colour-shifting stars; the rest are plain
    int largeSetOffset;       // the large set is makeSphereDirections(2 × sizeClass + this)
    float variantLightShare;  // each star's share of the smoke light under the variant
                              // switch, times the star count
};

// A fast, doubly bright outer layer that waits under the variant switch, and an inner layer
// lacking every third star.
inline constexpr StarLayer TWO_LAYERS[] = {
    {1.5f, 2.0f, VariantTiming::waiting, 1.0f, DarkStars::none, 0},
    {1.0f, 1.0f, VariantTiming::unchanged, 0.0f, DarkStars::multiples, 3},
};

// Outer and middle layers that wait, the middle one lacking every third star, and an inner
// layer with only every second star lit that burns shorter.
inline constexpr StarLayer THREE_LAYERS[] = {
    {2.0f, 4.0f, VariantTiming::waiting, 1.0f, DarkStars::none, 0},
    {1.25f, 3.0f, VariantTiming::waiting, 0.375f, DarkStars::multiples, 3},
    {1.0f, 2.0f, VariantTiming::shortened, 0.75f, DarkStars::nonMultiples, 2},
};

// Three layers that wait the less the further in they fly, each more sparsely lit than the one
// outside it, and an inner layer that burns shorter.
inline constexpr StarLayer FOUR_LAYERS[] = {
    {2.5f, 4.0f, VariantTiming::waiting, 1.0f, DarkStars::none, 0},
    {1.5f, 3.0f, VariantTiming::waiting, 0.583f, DarkStars::multiples, 4},
    {1.25f, 2.0f, VariantTiming::waiting, 0.166f, DarkStars::nonMultiples, 3},
    {1.0f, 1.0f, VariantTiming::shortened, 0.75f, DarkStars::nonMultiples, 3},
};

// The nesting of the cored layer shells that derive from Parent; none for other parents.
template <typename Parent>
inline constexpr LayerNesting NESTING_OF{};
template <>
inline constexpr LayerNesting NESTING_OF<DoubleSphereShell>{TWO_LAYERS, 1, 2, 1.25f};
template <>
inline constexpr LayerNesting NESTING_OF<TripleSphereShell>{THREE_LAYERS, 2, 3, 1.5f};
template <>
inline constexpr LayerNesting NESTING_OF<QuadSphereShell>{FOUR_LAYERS, 2, 6, 1.75f};

}  // namespace kestravo
