#include "tools/resgen/sprite_pictures.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "tools/resgen/seeded_random.h"
#include "tools/resgen/value_noise.h"

namespace kestravo::resgen {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Fills a grey sprite from a brightness function of the offset from the centre, in units
// where the distance from the centre to the middle of an edge is 1.
Image greySprite(int size, const std::function<float(float, float)>& brightness) {
    Image image(size, size);
    const float centre = (size - 1) * 0.5f;
    const float radius = size * 0.5f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float dx = (x - centre) / radius;
            float dy = (y - centre) / radius;
            image.setGrey(x, y, toByte(255.0f * brightness(dx, dy)));
        }
    }
    return image;
}

// 1 in the middle, 0 from r = 1 on, with a rounded shoulder.
float window(float r) {
    float t = std::clamp(1.0f - r, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

}  // namespace

Image makeSoftGlow() {
    return greySprite(50, [](float dx, float dy) {
        float r = std::sqrt(dx * dx + dy * dy);
        float core = std::exp(-r * r * 18.0f);
        float halo = std::exp(-r * r * 4.0f);
        return (0.55f * core + 0.45f * halo) * window(r / 0.96f);
    });
}

Image makeFlashGlow() {
    return greySprite(63, [](float dx, float dy) {
        float r = std::sqrt(dx * dx + dy * dy);
        float core = std::exp(-r * r * 10.0f);
        float halo = std::exp(-r * r * 2.2f);
        return (0.35f * core + 0.65f * halo) * window(r / 0.97f);
    });
}

Image makeGlint() {
    return greySprite(100, [](float dx, float dy) {
        float r = std::sqrt(dx * dx + dy * dy);
        float spikes = 0.0f;
        for (int k = 0; k < 8; ++k) {
            float a = k * kPi / 4.0f;
            // Distance of the point from the ray at angle a (zero behind the centre).
            float along = dx * std::cos(a) + dy * std::sin(a);
            if (along <= 0.0f) {
                continue;
            }
            float across = std::fabs(-dx * std::sin(a) + dy * std::cos(a));
            bool main = (k % 2) == 0;
            float length = main ? 0.95f : 0.6f;
            float width = (main ? 0.035f : 0.028f) * (1.0f - 0.6f * along / length);
            float fall = std::clamp(1.0f - along / length, 0.0f, 1.0f);
            spikes = std::max(spikes, std::exp(-(across * across) / (width * width)) *
                                          std::pow(fall, 1.6f) * (main ? 1.0f : 0.75f));
        }
        float core = std::exp(-r * r * 60.0f);
        float halo = 0.25f * std::exp(-r * r * 9.0f);
        return std::min(1.0f, core + halo + spikes) * window(r / 0.98f);
    });
}

Image makeDotBurst() {
    const int size = 100;
    std::vector<float> light(size * size, 0.0f);
    SeededRandom random(0xB0457u);
    const float centre = (size - 1) * 0.5f;
    for (int i = 0; i < 420; ++i) {
        // More dots towards the middle, each a small soft speck of its own brightness.
        float r = std::pow(random.unit(), 0.8f) * 0.9f;
        float a = random.between(0.0f, 2.0f * kPi);
        float px = centre + std::cos(a) * r * size * 0.5f;
        float py = centre + std::sin(a) * r * size * 0.5f;
        float bright = random.between(0.35f, 1.0f) * (1.0f - 0.6f * r);
        float spread = random.between(0.55f, 1.1f);
        for (int y = static_cast<int>(py) - 3; y <= static_cast<int>(py) + 3; ++y) {
            for (int x = static_cast<int>(px) - 3; x <= static_cast<int>(px) + 3; ++x) {
                if (x < 0 || y < 0 || x >= size || y >= size) {
                    continue;
                }
                float d2 = (x - px) * (x - px) + (y - py) * (y - py);
                light[y * size + x] += bright * std::exp(-d2 / (spread * spread));
            }
        }
    }
    Image image(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float dx = (x - centre) / (size * 0.5f);
            float dy = (y - centre) / (size * 0.5f);
            float r = std::sqrt(dx * dx + dy * dy);
            float haze = 0.18f * std::exp(-r * r * 5.0f);
            float v = std::min(1.0f, light[y * size + x] + haze) * window(r / 0.97f);
            image.setGrey(x, y, toByte(255.0f * v));
        }
    }
    return image;
}

Image makeSmokePuff() {
    return greySprite(200, [](float dx, float dy) {
        float u = dx * 0.5f + 0.5f;
        float v = dy * 0.5f + 0.5f;
        // Summed octaves bunch around 0.5: stretch them back to a full range of billows.
        float raw = fractalNoise(u, v, 4, 5, 0.55f, 0x5E0CEu);
        float billow = std::clamp((raw - 0.5f) * 2.0f + 0.5f, 0.0f, 1.0f);
        float r = std::sqrt(dx * dx + dy * dy);
        // A ragged edge: the noise pushes the outline in and out.
        float edge = r + (billow - 0.5f) * 0.5f;
        float body = std::exp(-edge * edge * 3.0f) * window(r / 0.97f);
        float density = 0.3f + 0.9f * billow;
        return std::min(1.0f, 0.85f * body * density);
    });
}

Image makeGroundNoise() {
    const int size = 100;
    std::vector<float> values(size * size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float u = static_cast<float>(x) / size;
            float v = static_cast<float>(y) / size;
            float ripples = fractalNoise(u, v, 5, 4, 0.6f, 0xE0u);
            float grain = hashUnit(x, y, 0x6A1Au);
            values[y * size + x] = 0.8f * ripples + 0.2f * grain;
        }
    }
    // Stretch to exactly 64..104 so the ground keeps its intended contrast.
    auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    float min = *lo;
    float span = *hi - *lo;
    Image image(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float t = (values[y * size + x] - min) / span;
            image.setGrey(x, y, toByte(64.0f + 40.0f * t));
        }
    }
    return image;
}

Image makeUniformGrey() {
    Image image(5, 5);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            image.setGrey(x, y, 43);
        }
    }
    return image;
}

Image makeHorizonStrip() {
    // Blue rises one step per column from column 35 to 45 at column 79, holds to column 120
    // and falls back to 0 at column 165.
    Image image(200, 3);
    for (int x = 0; x < 200; ++x) {
        int blue = std::clamp(std::min(x - 34, 165 - x), 0, 45);
        for (int y = 0; y < 3; ++y) {
            image.set(x, y, 0, 0, static_cast<std::uint8_t>(blue));
        }
    }
    return image;
}

}  // namespace kestravo::resgen
