#include "tools/resgen/city_map_picture.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "tools/resgen/seeded_random.h"
#include "tools/resgen/value_noise.h"

namespace kestravo::resgen {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr int kSize = 320;
constexpr float kCentre = kSize * 0.5f;

const Colour3 kSodium{255, 168, 78};
const Colour3 kWhiteLight{215, 222, 255};
const Colour3 kWindow{255, 214, 150};
const Colour3 kWater{3, 7, 18};
const Colour3 kPark{5, 11, 7};
const Colour3 kGround{9, 8, 10};

struct District {
    float x, y;       // seed point in map pixels
    float angle;      // street grid direction
    float spacingA;   // distance between streets one way
    float spacingB;   // and the other
    float lightness;  // how lit its blocks are
};

struct Avenue {
    float x0, y0, x1, y1;
    float width;
};

struct Scene {
    std::vector<District> districts;
    std::vector<Avenue> avenues;
    float riverAngle;
};

Scene layOut() {
    Scene scene;
    SeededRandom random(0xC17Au);
    for (int i = 0; i < 18; ++i) {
        District d;
        d.x = random.between(10.0f, kSize - 10.0f);
        d.y = random.between(10.0f, kSize - 10.0f);
        d.angle = random.between(0.0f, kPi / 2.0f);
        d.spacingA = random.between(4.2f, 6.5f);
        d.spacingB = d.spacingA * random.between(1.2f, 2.0f);
        d.lightness = random.between(0.6f, 1.0f);
        scene.districts.push_back(d);
    }
    // Two star squares with avenues radiating from them, and the avenues through the tower.
    const float stars[2][2] = {{kCentre + 62.0f, kCentre - 48.0f},
                               {kCentre - 70.0f, kCentre + 55.0f}};
    for (const auto& star : stars) {
        float turn = random.between(0.0f, kPi / 4.0f);
        for (int k = 0; k < 8; ++k) {
            float a = turn + k * kPi / 4.0f + random.between(-0.12f, 0.12f);
            float length = random.between(35.0f, 75.0f);
            scene.avenues.push_back({star[0], star[1], star[0] + std::cos(a) * length,
                                     star[1] + std::sin(a) * length, 0.7f});
        }
    }
    for (int k = 0; k < 4; ++k) {
        float a = random.between(0.0f, kPi);
        float ox = random.between(-70.0f, 70.0f);
        float oy = random.between(-70.0f, 70.0f);
        float length = 260.0f;
        scene.avenues.push_back(
            {kCentre + ox - std::cos(a) * length, kCentre + oy - std::sin(a) * length,
             kCentre + ox + std::cos(a) * length, kCentre + oy + std::sin(a) * length, 0.8f});
    }
    scene.riverAngle = 0.6f;
    return scene;
}

float segmentDistance(float x, float y, const Avenue& a) {
    float dx = a.x1 - a.x0;
    float dy = a.y1 - a.y0;
    float t = std::clamp(((x - a.x0) * dx + (y - a.y0) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    float ex = x - (a.x0 + t * dx);
    float ey = y - (a.y0 + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

// Signed distance across the river (negative on the north-west bank), in map pixels.
float riverOffset(const Scene& scene, float x, float y) {
    float c = std::cos(scene.riverAngle);
    float s = std::sin(scene.riverAngle);
    float along = (x - kCentre) * c + (y - kCentre) * s;
    float across = -(x - kCentre) * s + (y - kCentre) * c;
    float k1 = 2.0f * kPi / 210.0f;
    float k2 = 2.0f * kPi / 97.0f;
    float centreLine = -11.0f + 24.0f * std::sin(along * k1) + 7.0f * std::sin(along * k2 + 1.3f);
    float slope = 24.0f * k1 * std::cos(along * k1) + 7.0f * k2 * std::cos(along * k2 + 1.3f);
    return (across - centreLine) / std::sqrt(1.0f + slope * slope);
}

// The long park that runs from the tower away from the river, and two large wooded parks.
bool inPark(const Scene& scene, float x, float y) {
    float c = std::cos(scene.riverAngle);
    float s = std::sin(scene.riverAngle);
    float along = (x - kCentre) * c + (y - kCentre) * s;
    float across = -(x - kCentre) * s + (y - kCentre) * c;
    if (std::fabs(along) < 5.5f && across > 3.0f && across < 34.0f) {
        return true;
    }
    auto blob = [&](float cx, float cy, float rx, float ry) {
        float nx = (x - cx) / rx;
        float ny = (y - cy) / ry;
        float wobble = 0.25f * periodicValueNoise(x * 0.08f, y * 0.08f, 64, 0xB0Au);
        return nx * nx + ny * ny < 1.0f - wobble;
    };
    return blob(kCentre - 118.0f, kCentre - 20.0f, 22.0f, 34.0f) ||
           blob(kCentre + 95.0f, kCentre + 82.0f, 16.0f, 12.0f);
}

// Light at one sample point, before the fade towards the edges.
Colour3 cityLight(const Scene& scene, float x, float y) {
    // Avenues and star squares: bright, and they cross the river as bridges.
    float avenue = 1e9f;
    for (const Avenue& a : scene.avenues) {
        avenue = std::min(avenue, segmentDistance(x, y, a) - a.width * 0.5f);
    }
    if (avenue < 0.0f) {
        return mix(kSodium, kWhiteLight, 0.35f) * 0.95f;
    }

    float river = riverOffset(scene, x, y);
    const float halfRiver = 2.6f;
    if (std::fabs(river) < halfRiver) {
        // Dark water with the quay lights smeared in it.
        float nearBank = halfRiver - std::fabs(river);
        float shimmer = 0.5f + 0.5f * periodicValueNoise(x * 0.9f, y * 0.9f, 512, 0x5E1Au);
        return kWater + kSodium * (0.22f * std::exp(-nearBank * 1.6f) * shimmer);
    }
    if (std::fabs(river) < halfRiver + 0.9f) {
        return kSodium * 0.85f;  // the quays
    }

    // The lit plaza under the tower.
    float fromTower = std::sqrt((x - kCentre) * (x - kCentre) + (y - kCentre) * (y - kCentre));
    if (fromTower < 2.6f) {
        return kWindow * 0.9f;
    }

    if (inPark(scene, x, y)) {
        float paths = std::fabs(std::sin(x * 0.9f + y * 0.4f)) < 0.06f ? 0.25f : 0.0f;
        return kPark + kSodium * paths;
    }

    // The district whose seed is nearest; near the border with the next one runs a boulevard.
    int nearest = 0;
    int next = 0;
    float best = 1e9f;
    float second = 1e9f;
    for (size_t i = 0; i < scene.districts.size(); ++i) {
        const District& d = scene.districts[i];
        float dist2 = (x - d.x) * (x - d.x) + (y - d.y) * (y - d.y);
        if (dist2 < best) {
            second = best;
            next = nearest;
            best = dist2;
            nearest = static_cast<int>(i);
        } else if (dist2 < second) {
            second = dist2;
            next = static_cast<int>(i);
        }
    }
    // Distance to the border between the two districts (their seeds' bisector).
    const District& here = scene.districts[nearest];
    const District& there = scene.districts[next];
    float seedGap = std::sqrt((here.x - there.x) * (here.x - there.x) +
                              (here.y - there.y) * (here.y - there.y));
    if ((second - best) / (2.0f * seedGap) < 0.55f) {
        return mix(kSodium, kWhiteLight, 0.15f) * 0.8f;
    }

    const District& d = scene.districts[nearest];
    // Old streets bend a little: warp the grid with slow noise.
    float warpX = 3.0f * (periodicValueNoise(x * 0.045f, y * 0.045f, 64, 0x3A2Fu) - 0.5f);
    float warpY = 3.0f * (periodicValueNoise(x * 0.045f, y * 0.045f, 64, 0x7C1Du) - 0.5f);
    x += warpX;
    y += warpY;
    float c = std::cos(d.angle);
    float s = std::sin(d.angle);
    float a = (x - d.x) * c + (y - d.y) * s;
    float b = -(x - d.x) * s + (y - d.y) * c;
    int column = static_cast<int>(std::floor(a / d.spacingA));
    int row = static_cast<int>(std::floor(b / d.spacingB));
    float fa = a - column * d.spacingA;
    float fb = b - row * d.spacingB;
    const float halfStreet = 0.42f;
    bool onStreetA = fa < halfStreet || fa > d.spacingA - halfStreet;
    bool onStreetB = fb < halfStreet || fb > d.spacingB - halfStreet;
    std::uint32_t tag = static_cast<std::uint32_t>(nearest) * 977u;
    if (onStreetA || onStreetB) {
        // Each street has its own lamps: some brighter, some whiter, a few dark.
        int line = onStreetA ? column : row + 10000;
        float lamp = hashUnit(line, onStreetA ? 1 : 2, tag);
        if (lamp < 0.08f) {
            return kGround;
        }
        float whiteness = lamp > 0.8f ? 0.6f : 0.1f;
        return mix(kSodium, kWhiteLight, whiteness) * (0.45f + 0.35f * lamp);
    }

    float block = hashUnit(column, row, tag + 17u);
    if (block < 0.06f) {
        return kPark;
    }
    // Buildings: a dim roof tone and scattered lit windows and courtyards.
    float roof = (14.0f + 30.0f * hashUnit(column, row, tag + 29u)) * d.lightness;
    Colour3 base = Colour3{roof * 1.05f, roof * 0.9f, roof * 0.85f};
    float speck = hashUnit(static_cast<int>(x * 3.0f), static_cast<int>(y * 3.0f), 0x3A11u);
    if (speck > 0.93f) {
        float glow = (speck - 0.93f) / 0.07f;
        base = base + (glow > 0.7f ? kWhiteLight : kWindow) * (0.35f + 0.4f * glow);
    }
    return base;
}

}  // namespace

Image makeCityMap() {
    const Scene scene = layOut();
    const int samples = 3;
    std::vector<Colour3> light(kSize * kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            Colour3 sum;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    sum = sum +
                          cityLight(scene, x + (sx + 0.5f) / samples, y + (sy + 0.5f) / samples);
                }
            }
            light[y * kSize + x] = sum * (1.0f / (samples * samples));
        }
    }

    // Haze: the lights bleed a little into their surroundings.
    const int reach = 3;
    std::vector<Colour3> haze(kSize * kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            Colour3 sum;
            float total = 0.0f;
            for (int dy = -reach; dy <= reach; ++dy) {
                for (int dx = -reach; dx <= reach; ++dx) {
                    int qx = std::clamp(x + dx, 0, kSize - 1);
                    int qy = std::clamp(y + dy, 0, kSize - 1);
                    float w = std::exp(-(dx * dx + dy * dy) / 3.0f);
                    sum = sum + light[qy * kSize + qx] * w;
                    total += w;
                }
            }
            haze[y * kSize + x] = sum * (1.0f / total);
        }
    }

    Image image(kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            float dx = (x + 0.5f - kCentre) / kCentre;
            float dy = (y + 0.5f - kCentre) / kCentre;
            float r = std::sqrt(dx * dx + dy * dy);
            // Brighter in the middle of town, black at the border of the picture.
            float fade = (1.0f - smoothstep(0.45f, 0.96f, r)) * (1.0f - 0.35f * std::min(r, 1.0f));
            Colour3 c = (light[y * kSize + x] + haze[y * kSize + x] * 0.45f) * fade;
            image.set(x, y, toByte(c.r), toByte(c.g), toByte(c.b));
        }
    }
    return image;
}

}  // namespace kestravo::resgen
