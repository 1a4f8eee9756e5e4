#include "tools/resgen/lattice_picture.h"

#include <algorithm>
#include <cmath>

#include "tools/resgen/seeded_random.h"
#include "tools/resgen/value_noise.h"

namespace kestravo::resgen {

namespace {

// How far inside a member a point lies: 1 on its centre line, 0 at its edge, negative outside.
float band(float distance, float halfWidth) {
    return 1.0f - std::fabs(distance) / halfWidth;
}

// Distance from (u, v) to the segment (u0, v0)-(u1, v1).
float segmentDistance(float u, float v, float u0, float v0, float u1, float v1) {
    float du = u1 - u0;
    float dv = v1 - v0;
    float t = std::clamp(((u - u0) * du + (v - v0) * dv) / (du * du + dv * dv), 0.0f, 1.0f);
    float eu = u - (u0 + t * du);
    float ev = v - (v0 + t * dv);
    return std::sqrt(eu * eu + ev * ev);
}

constexpr float kFlangeOuter = 0.032f;  // outer flange of the corner girder
constexpr float kFlangeInnerFrom = 0.088f;
constexpr float kGirderEdge = 0.115f;  // where the corner girder ends
constexpr float kLacePitch = 0.0625f;  // lacing zigzag period along v (16 per panel)
constexpr float kBeam = 0.04f;         // half of a horizontal girder, at each end of v

// The strongest member at (u, v): its centre-line closeness, or a negative value in a gap.
float lattice(float u, float v) {
    // The panel is mirrored about its middle, so one corner girder serves both sides.
    float m = std::min(u, 1.0f - u);
    float best = -1.0f;

    // Corner girder: two flanges with a zigzag lacing between them.
    best = std::max(best, band(m - kFlangeOuter * 0.5f, kFlangeOuter * 0.5f));
    best = std::max(best, band(m - (kFlangeInnerFrom + kGirderEdge) * 0.5f,
                               (kGirderEdge - kFlangeInnerFrom) * 0.5f));
    if (m > kFlangeOuter && m < kFlangeInnerFrom) {
        float phase = v / kLacePitch - std::floor(v / kLacePitch);
        float s = (m - kFlangeOuter) / (kFlangeInnerFrom - kFlangeOuter);  // 0..1 across
        float zig = phase < 0.5f ? phase * 2.0f : 2.0f - phase * 2.0f;     // 0..1..0
        float off = (s - zig) * kLacePitch * 0.5f;
        best = std::max(best, band(off, 0.006f));
    }

    // Horizontal girders at the top and bottom edges.
    float edgeV = std::min(v, 1.0f - v);
    best = std::max(best, band(edgeV, kBeam));

    // A light horizontal strut through the middle and the cross brace.
    if (m > kGirderEdge - 0.01f) {
        best = std::max(best, band(v - 0.5f, 0.012f));
        float d1 = segmentDistance(u, v, kGirderEdge, kBeam, 1.0f - kGirderEdge, 1.0f - kBeam);
        float d2 = segmentDistance(u, v, 1.0f - kGirderEdge, kBeam, kGirderEdge, 1.0f - kBeam);
        best = std::max(best, band(std::min(d1, d2), 0.024f));
        // A ring where the braces cross.
        float r = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f));
        best = std::max(best, band(r - 0.075f, 0.012f));
    }
    return best;
}

}  // namespace

Image makeLatticeTexture() {
    const int size = 512;
    const int samples = 4;
    const Colour3 shadow{70, 42, 20};
    const Colour3 iron{150, 98, 48};
    const Colour3 lit{235, 175, 95};
    Image image(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            Colour3 sum;
            int inside = 0;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    float u = (x + (sx + 0.5f) / samples) / size;
                    float v = (y + (sy + 0.5f) / samples) / size;
                    float closeness = lattice(u, v);
                    if (closeness < 0.0f) {
                        continue;
                    }
                    ++inside;
                    // Rounded members: lit along the middle, in shadow at the edges.
                    Colour3 c = closeness < 0.35f ? mix(shadow, iron, closeness / 0.35f)
                                                  : mix(iron, lit, (closeness - 0.35f) / 0.65f);
                    sum = sum + c;
                }
            }
            float grain =
                0.85f + 0.3f * fractalNoise(static_cast<float>(x) / size,
                                            static_cast<float>(y) / size, 32, 2, 0.5f, 0x1A7u);
            grain *= 0.94f + 0.12f * hashUnit(x, y, 0x12Eu);
            if (inside * 2 >= samples * samples) {
                Colour3 c = sum * (grain / inside);
                image.set(x, y, toByte(c.r), toByte(c.g), toByte(c.b), 255);
            } else {
                // Gaps keep the dark iron colour so filtering does not fringe the girders.
                image.set(x, y, toByte(shadow.r), toByte(shadow.g), toByte(shadow.b), 0);
            }
        }
    }
    return image;
}

}  // namespace kestravo::resgen
