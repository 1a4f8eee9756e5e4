// An 8-bit RGBA picture held in memory while the generator draws it, and the float canvas
// the drawings accumulate light in before they are rounded to bytes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kestravo::resgen {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // row 0 is the top row

    Image(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}

    std::uint8_t* at(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    const std::uint8_t* at(int x, int y) const {
        return &rgba[(static_cast<size_t>(y) * width + x) * 4];
    }
    void set(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
        std::uint8_t* p = at(x, y);
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = a;
    }
    void setGrey(int x, int y, std::uint8_t v) { set(x, y, v, v, v, 255); }
};

// Rounds a 0..255 float to a byte, clamping outside values.
inline std::uint8_t toByte(float v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

struct Colour3 {
    float r = 0, g = 0, b = 0;
};

inline Colour3 operator*(Colour3 c, float k) {
    return {c.r * k, c.g * k, c.b * k};
}
inline Colour3 operator+(Colour3 a, Colour3 b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline Colour3 mix(Colour3 a, Colour3 b, float t) {
    return a * (1.0f - t) + b * t;
}

inline float smoothstep(float edge0, float edge1, float x) {
    float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

}  // namespace kestravo::resgen
