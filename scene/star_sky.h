// The star sky: a fixed dome of stars over the city, laid out once and drawn every frame,
// the coloured tenth twinkling by dropping out of single frames.
#pragma once

#include "painter/burstel_painter.h"
#include "particles/particle.h"
#include "platform/d3d9/d3d9.h"

namespace kestravo {

constexpr float STAR_DOME_RADIUS = 4000.0f;
constexpr int STAR_TEXTURE_INDEX = 2;

// Number of stars for a show level: 600 to 1100.
constexpr int starCount(int showLevel) {
    return 50 * showLevel + 500;
}

// Number of coloured stars at the start of the array: the first tenth.
constexpr int colouredStarCount(int showLevel) {
    return 5 * showLevel + 50;
}

// Scatters count stars over the upper half of the dome, denser toward the horizon and
// brighter toward the zenith. Draws three random numbers per white star, four per coloured.
void layoutStarSky(Particle* stars, int count, int showLevel);

// Draws the stars; the first tenth (and one more) each miss a frame now and then, one random
// number per such star and frame. Call between the painter's beginSprites and endBatch.
void drawStarSky(const Particle* stars, int count, IDirect3DDevice9* device,
                 BurstelPainter* painter);

}  // namespace kestravo
