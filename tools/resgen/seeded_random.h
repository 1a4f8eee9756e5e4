// A small fixed-seed generator (SplitMix64) so that every run of the generator draws the
// same pictures byte for byte, whatever the platform's own random facilities do.
#pragma once

#include <cstdint>

namespace kestravo::resgen {

class SeededRandom {
  public:
    explicit SeededRandom(std::uint64_t seed) : state(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1), with 24 bits so the value is exact in a float.
    float unit() { return static_cast<float>(next() >> 40) / 16777216.0f; }

    float between(float lo, float hi) { return lo + (hi - lo) * unit(); }

    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

  private:
    std::uint64_t state;
};

// A stateless hash of integer coordinates to [0, 1): the same cell always gets the same value.
inline float hashUnit(int x, int y, std::uint32_t seed) {
    std::uint64_t h = static_cast<std::uint32_t>(x) * 0x8DA6B343ull ^
                      static_cast<std::uint32_t>(y) * 0xD8163841ull ^ seed * 0xCB1AB31Full;
    SeededRandom r(h);
    return r.unit();
}

}  // namespace kestravo::resgen
