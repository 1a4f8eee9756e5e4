// The CPU rasteriser covers exactly the pixels whose sample points (1/128 of a pixel right of
// and below their centres) lie inside a triangle, by the top-left rule: far sprites smaller
// than a pixel, triangles of one or two rows, quads, strips and pairs of triangles that share
// corners (placed once for them all), ones with corners and edges on sample points, ones
// reaching past the picture's edges; spans coloured one by one and together.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/cpu/rasteriser.h"

namespace kestravo::testing {
namespace {

// Powers of two, so that the corners' clip-space places land on the screen exactly.
constexpr int WIDTH = 64, HEIGHT = 32;
constexpr double SAMPLE_OFFSET = 1.0 / 128.0;

struct Corner {
    double x, y;  // on the screen, on the grid of 1/256 of a pixel
};

unsigned next(unsigned* seed) {
    *seed = *seed * 1103515245u + 12345u;
    return *seed >> 8;
}

// A place on the grid of 1/256 of a pixel; now and then a sample point's row or column.
double gridPlace(unsigned* seed, double low, double high) {
    const double place = low + (high - low) * double(next(seed) % 10000u) / 10000.0;
    if (next(seed) % 4u == 0) {
        return std::floor(place) + SAMPLE_OFFSET;
    }
    return std::nearbyint(place * 256.0) / 256.0;
}

// Whether the triangle holds the sample point (sx, sy): on the inner side of every edge, or on
// a left edge, or on a top edge (level, running right with the interior below).
bool holds(Corner a, Corner b, Corner c, double sx, double sy) {
    if ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y) < 0.0) {
        std::swap(b, c);
    }
    const Corner corners[3] = {a, b, c};
    for (int e = 0; e < 3; ++e) {
        const Corner from = corners[e], to = corners[(e + 1) % 3];
        // Exact: every term is a multiple of 1/2^16 far inside a double's reach.
        const double value = (to.x - from.x) * (sy - from.y) - (to.y - from.y) * (sx - from.x);
        const bool keepsEdge = to.y < from.y || (to.y == from.y && to.x >= from.x);
        if (value < 0.0 || (value == 0.0 && !keepsEdge)) {
            return false;
        }
    }
    return true;
}

// Each covering adds a level of red.
void addOneLevel(const CpuFragmentContext&, CpuFragments* pixels) {
    for (int i = 0; i < pixels->count; ++i) {
        pixels->colour[0][i] = 1.0f / 255.0f;
        pixels->colour[1][i] = pixels->colour[2][i] = pixels->colour[3][i] = 0.0f;
    }
}

TEST(CpuCoverage, TrianglesCoverThePixelsWhoseSamplePointsTheyHold) {
    // The shapes: triangles alone, quads (two triangles sharing two corners, as sprites),
    // strips, and pairs sharing a corner.
    struct Shape {
        int first, corners;
        std::size_t firstTriangle, endTriangle;
    };
    std::vector<Corner> corners;
    std::vector<Shape> shapes;
    std::vector<std::array<int, 3>> triangles;
    unsigned seed = 11;
    for (int shape = 0; shape < 600; ++shape) {
        const double size = shape % 10 == 0 ? 12.0 : (shape % 3 == 0 ? 0.6 : 3.0);
        const double x = gridPlace(&seed, -4.0, WIDTH + 4.0);
        const double y = gridPlace(&seed, -4.0, HEIGHT + 4.0);
        const int first = int(corners.size());
        // A quad, a strip of four triangles (as a ribbon's), two triangles sharing a corner, or
        // a triangle.
        const int count = shape % 2 == 0 ? 4 : (shape % 4 == 1 ? 6 : (shape % 8 == 3 ? 5 : 3));
        for (int i = 0; i < count; ++i) {
            corners.push_back(
                Corner{x + gridPlace(&seed, 0.0, size), y + gridPlace(&seed, 0.0, size)});
        }
        if (shape % 5 == 0) {
            corners[std::size_t(first) + 1].y = corners[std::size_t(first)].y;  // a level edge
        }
        const std::size_t firstTriangle = triangles.size();
        if (count == 5) {
            triangles.push_back({first, first + 1, first + 2});
            triangles.push_back({first, first + 3, first + 4});
        } else {
            for (int i = 0; i + 2 < count; ++i) {
                // Every second triangle of a strip turned back to the strip's winding.
                triangles.push_back(
                    i % 2 == 0 ? std::array<int, 3>{first + i, first + i + 1, first + i + 2}
                               : std::array<int, 3>{first + i + 1, first + i, first + i + 2});
            }
        }
        shapes.push_back(Shape{first, count, firstTriangle, triangles.size()});
    }
    std::vector<int> expected(std::size_t(WIDTH) * HEIGHT, 0);
    for (const auto& t : triangles) {
        for (int py = 0; py < HEIGHT; ++py) {
            for (int px = 0; px < WIDTH; ++px) {
                expected[std::size_t(py) * WIDTH + px] +=
                    holds(corners[std::size_t(t[0])], corners[std::size_t(t[1])],
                          corners[std::size_t(t[2])], px + SAMPLE_OFFSET, py + SAMPLE_OFFSET);
            }
        }
    }
    ASSERT_LT(*std::max_element(expected.begin(), expected.end()), 255);

    for (const bool batched : {true, false}) {
        SCOPED_TRACE(batched ? "spans coloured together" : "spans coloured one by one");
        std::vector<std::uint32_t> picture(expected.size(), 0u);
        BandPool pool(2);
        CpuRasteriser rasteriser(&pool);
        rasteriser.setBatchedSpans(batched);
        rasteriser.setTarget(CpuTarget{picture.data(), WIDTH, HEIGHT});
        CpuShading shading;
        shading.run = addOneLevel;
        shading.uniformFloats = 0;
        shading.states.blend = true;
        shading.states.srcBlend = shading.states.destBlend = D3DBLEND_ONE;
        rasteriser.beginDraw(shading);
        for (const Shape& shape : shapes) {
            std::uint32_t first = 0;
            CpuVertexOut* v = rasteriser.addVertices(std::size_t(shape.corners), &first);
            for (int i = 0; i < shape.corners; ++i) {
                const Corner& c = corners[std::size_t(shape.first + i)];
                v[i] = CpuVertexOut{};
                // Clip space whose screen places are the corners' own, exactly.
                v[i].position[0] = float(c.x * 2.0 / WIDTH - 1.0);
                v[i].position[1] = float(1.0 - c.y * 2.0 / HEIGHT);
                v[i].position[2] = 0.5f;
                v[i].position[3] = 1.0f;
            }
            for (std::size_t i = shape.firstTriangle; i < shape.endTriangle; ++i) {
                const std::array<int, 3>& t = triangles[i];
                rasteriser.addTriangle(first + std::uint32_t(t[0] - shape.first),
                                       first + std::uint32_t(t[1] - shape.first),
                                       first + std::uint32_t(t[2] - shape.first));
            }
        }
        rasteriser.finish();
        int differing = 0;
        for (std::size_t i = 0; i < picture.size(); ++i) {
            const int covered = int((picture[i] >> 16) & 0xffu);
            if (covered != expected[i] && ++differing <= 3) {
                ADD_FAILURE() << "pixel " << i % WIDTH << "," << i / WIDTH << " covered " << covered
                              << " times, " << expected[i] << " expected";
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

}  // namespace
}  // namespace kestravo::testing
