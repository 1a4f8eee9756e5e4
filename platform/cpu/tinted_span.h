// Inside the CPU device: a span of a texture tinted by one colour and added to a row, in one pass
// over the row's pixels: for each group of eight, the bilinear samples of the lit channels, their
// tint and blend factor, and the saturating sum with the row's 8-bit channels, all in vector
// registers. The same arithmetic as the plain loops of the rasteriser's tinted span (the bilinear
// span sampler's fixed-point blend, then the tint, clamp, factor and rounding in floats), and so
// the same results. It runs where the processor has AVX2 and the texture coordinate v is the same
// along the row (a screen quad's rows); elsewhere the plain loops draw.
#pragma once

#include <cstdint>

#include "platform/cpu/bilinear_span.h"

namespace kestravo {

// Spans of one row of a triangle: the texture coordinate u runs along each span from its first
// pixel, v is the same over the row.
struct TintedRow {
    BilinearSource texture;   // level 0 with the sampler's address modes
    float v = 0.0f;           // the row's v
    float du = 0.0f;          // u's change per pixel
    float tint[3] = {};       // red, green, blue; a channel whose tint is 0 is not touched
    float factor = 1.0f;      // the source blend factor (the diffuse alpha for SRCALPHA)
    std::uint32_t alpha = 0;  // added to the alpha channel, already in place (bits 24-31)
    struct Span {
        float u;  // at the first pixel
        std::uint32_t* pixels;
        int count;  // at most CPU_SPAN
    };
    static constexpr int MAX_SPANS = 32;
    Span spans[MAX_SPANS];
    int spanCount = 0;
};

// Adds the row's spans; false, with nothing drawn, where this pass does not run.
bool addTintedRow(const TintedRow& row);

}  // namespace kestravo
