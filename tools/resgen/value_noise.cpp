/*
 * Bilinear value noise on a lattice that wraps every period cells, smoothed with a smoothstep
 * curve, plus a weighted sum of octaves. Each octave doubles both the sampling scale and the wrap
 * period, so every layer still tiles over (x, y) in [0, 1).
 */
#include "tools/resgen/value_noise.h"

#include <cmath>

#include "tools/resgen/seeded_random.h"

namespace kestravo::resgen {

namespace {

// Keeps the remainder in 0..period-1 for negative i as well: wrap(-1, 4) gives -1 + 4 = 3, where %
// alone gives -1.
int wrap(int i, int period) {
    int m = i % period;
    return m < 0 ? m + period : m;
}

float fade(float t) {
    return t * t * (3.0f - 2.0f * t);
}

}  // namespace

float periodicValueNoise(float x, float y, int period, std::uint32_t seed) {
    float fx = std::floor(x);
    float fy = std::floor(y);
    int x0 = static_cast<int>(fx);
    int y0 = static_cast<int>(fy);
    float tx = fade(x - fx);
    float ty = fade(y - fy);
    auto corner = [&](int dx, int dy) {
        return hashUnit(wrap(x0 + dx, period), wrap(y0 + dy, period), seed);
    };
    float top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * tx;
    float bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * tx;
    return top + (bottom - top) * ty;
}

float fractalNoise(float x, float y, int period, int octaves, float gain, std::uint32_t seed) {
    float sum = 0.0f;
    float weight = 1.0f;
    float total = 0.0f;
    int p = period;
    for (int octave = 0; octave < octaves; ++octave) {
        // Each octave gets its own seed and the same normalised position, and dividing by total at
        // the end keeps the result in [0, 1].
        sum += weight * periodicValueNoise(x * p, y * p, p, seed + octave * 7919u);
        total += weight;
        weight *= gain;
        p *= 2;
    }
    return sum / total;
}

}  // namespace kestravo::resgen
