/*
 * Builds the two flat ground meshes under the tower: a square from a 9 x 9 vertex grid, and a disc
 * made of a centre fan plus rings of quads. Each first adds every vertex with its texture
 * coordinate through Mesh::addVertex, then joins them by index. The quads and triangles go through
 * the facing helpers with an upward normal, so their winding always ends up facing the sky. Every
 * triangle of both meshes takes the "map" entry of its own material list.
 */
#include "tools/resgen/ground_models.h"

#include <cmath>
#include <numbers>

namespace kestravo::resgen {

namespace {

// The outward direction given to every face below; addTriangleFacing swaps two corners when needed
// so the face points up.
const Vec3 kUp{0.0f, 1.0f, 0.0f};

}  // namespace

Mesh makeCitySquare() {
    Mesh mesh;
    mesh.name = "paris";
    mesh.materials = {{"vell1", {1, 1, 1, 1}, "velltexture.png"},
                      {"map", {1, 1, 1, 1}, "map.bmp"},
                      {"sky", {0, 0, 0.18f, 1}, std::nullopt}};
    // Index into the materials list above: entry 1 is "map".
    const int mapMaterial = 1;

    // Grid lines are dense near the tower: the fog is worked out per vertex and fades the
    // ground between 1500 and 2500 units out, so the vertices must follow that ring.
    const float lines[] = {-5000, -3000, -2000, -1000, 0, 1000, 2000, 3000, 5000};
    // With 9 lines this gives 81 vertices and 8 x 8 = 64 quads, that is 128 triangles.
    const int count = sizeof lines / sizeof lines[0];
    for (int row = 0; row < count; ++row) {
        for (int column = 0; column < count; ++column) {
            float x = lines[column];
            float z = lines[row];
            // Only the outermost ring of vertices (x or z at ±5000) is sunk, so only the outer
            // band of quads slopes slightly down.
            bool border = row == 0 || column == 0 || row == count - 1 || column == count - 1;
            float y = border ? -1.13f : 0.0f;
            // For example, x = 1000 and z = 2000 give u = 0.6 and v = 0.3, because v grows as z
            // falls.
            mesh.addVertex({x, y, z}, (x + 5000.0f) / 10000.0f, (5000.0f - z) / 10000.0f);
        }
    }
    for (int row = 0; row + 1 < count; ++row) {
        for (int column = 0; column + 1 < count; ++column) {
            // Vertices were added row by row with columns inner, so a, a + 1, a + count + 1, a +
            // count run around one grid cell in order.
            int a = row * count + column;
            mesh.addQuadFacing(a, a + 1, a + count + 1, a + count, kUp, mapMaterial);
        }
    }
    return mesh;
}

Mesh makeGroundDisc() {
    Mesh mesh;
    mesh.name = "circle";
    mesh.materials = {{"Default", {0.6f, 0.6f, 0.6f, 1}, std::nullopt},
                      {"vell1", {1, 1, 1, 1}, "velltexture.png"},
                      {"map", {1, 1, 1, 1}, "map.bmp"}};
    // Index into the list above: entry 2 is "map".
    const int discMaterial = 2;
    const float radius = 7100.0f;
    const int segments = 16;
    // Rings close together where the fog changes, wide apart where everything is fog.
    const float rings[] = {400, 900, 1400, 1900, 2400, 3500, radius};
    const int ringCount = sizeof rings / sizeof rings[0];

    // Maps the disc onto a square 2 x radius wide, so the rim touches the picture's edges: x =
    // 7100 gives u = 1, and z = 7100 gives v = 0.
    auto uvOf = [&](float x, float z) {
        return std::array<float, 2>{x / (2.0f * radius) + 0.5f, 0.5f - z / (2.0f * radius)};
    };
    // The centre is vertex 0, so the ring vertices start at index 1.
    int centre = mesh.addVertex({0, 0, 0}, 0.5f, 0.5f);
    for (int ring = 0; ring < ringCount; ++ring) {
        for (int s = 0; s < segments; ++s) {
            float a = 2.0f * std::numbers::pi_v<float> * s / segments;
            float x = rings[ring] * std::cos(a);
            float z = rings[ring] * std::sin(a);
            auto uv = uvOf(x, z);
            mesh.addVertex({x, 0.0f, z}, uv[0], uv[1]);
        }
    }
    // The modulo closes each ring: ring 2, s = 16 gives 1 + 32 + 0 = 33, the same vertex as s = 0.
    auto ringVertex = [&](int ring, int s) { return 1 + ring * segments + s % segments; };
    for (int s = 0; s < segments; ++s) {
        // Sixteen fan triangles cover the inside of the first ring, radius 400.
        mesh.addTriangleFacing(centre, ringVertex(0, s), ringVertex(0, s + 1), kUp, discMaterial);
    }
    // Six bands between the seven rings, 16 quads each.
    for (int ring = 0; ring + 1 < ringCount; ++ring) {
        for (int s = 0; s < segments; ++s) {
            mesh.addQuadFacing(ringVertex(ring, s), ringVertex(ring, s + 1),
                               ringVertex(ring + 1, s + 1), ringVertex(ring + 1, s), kUp,
                               discMaterial);
        }
    }
    return mesh;
}

}  // namespace kestravo::resgen
