// Smooth value noise that repeats with a whole period, so tiled textures show no seams,
// and its fractal sum over several octaves.
#pragma once

#include <cstdint>

namespace kestravo::resgen {

// Noise in [0, 1] at (x, y) in lattice units; the lattice repeats every `period` cells.
float periodicValueNoise(float x, float y, int period, std::uint32_t seed);

// Sum of `octaves` layers, each twice the frequency and `gain` times the weight of the one
// before, normalised to [0, 1]. (x, y) in [0, 1) spans `period` cells of the first octave.
float fractalNoise(float x, float y, int period, int octaves, float gain, std::uint32_t seed);

}  // namespace kestravo::resgen
