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

// One row of a triangle, columns left..right, drawn in spans within blocks of CPU_SPAN columns
// (from a multiple of CPU_SPAN): the texture coordinate u runs along each block from its first
// column (where the rasteriser's plane gives it), whichever pixels of the block the row covers,
// as the rasteriser's tinted spans take it; v is the same over the row.
struct TintedRow {
    BilinearSource texture;  // level 0 with the sampler's address modes
    // u at the first column x0 of a block is uAt + du sx + uDy sy, with sx that column's sample
    // place from the plane's origin, float(x0 + sampleOffset) - originX; then it changes by du
    // a column.
    float uAt = 0.0f, du = 0.0f, uDy = 0.0f, originX = 0.0f, sy = 0.0f;
    double sampleOffset = 0.0;
    float v = 0.0f;
    float tint[3] = {};       // red, green, blue; a channel whose tint is 0 is not touched
    float factor = 1.0f;      // the source blend factor (the diffuse alpha for SRCALPHA)
    std::uint32_t alpha = 0;  // added to the alpha channel, already in place (bits 24-31)
    bool maximum = false;     // the target keeps the larger of itself and the source, not the sum
    std::uint32_t* pixels = nullptr;  // the row's column 0
    int left = 0, right = 0;
};

// Adds the row; false, with nothing drawn, where this pass does not run.
bool addTintedRow(const TintedRow& row);
// Adds two rows of one triangle, the spans whose places are the same in both (a screen quad's)
// sampled once for both; false, with nothing drawn, where this pass does not run.
bool addTintedRows(const TintedRow& row, const TintedRow& next);

}  // namespace kestravo
