// A triangle mesh as the text .x files store it: positions with one texture coordinate each,
// triangles, and a material list with one material index per triangle.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace kestravo::resgen {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(Vec3 a, float k) {
    return {a.x * k, a.y * k, a.z * k};
}
inline float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

struct MeshMaterial {
    std::string name;
    std::array<float, 4> diffuse{1, 1, 1, 1};
    std::optional<std::string> textureFile;
};

struct Mesh {
    std::string name;
    std::vector<Vec3> positions;
    std::vector<std::array<float, 2>> uvs;  // one per position
    std::vector<std::array<int, 3>> triangles;
    std::vector<int> triangleMaterials;  // one per triangle
    std::vector<MeshMaterial> materials;

    int addVertex(Vec3 p, float u, float v) {
        positions.push_back(p);
        uvs.push_back({u, v});
        return static_cast<int>(positions.size()) - 1;
    }

    // Adds a triangle so that it faces `outward`. The world is left-handed and the renderer
    // culls counter-clockwise triangles, so a front face runs clockwise as seen by its viewer:
    // for a, b, c that means cross(b - a, c - a) points towards the viewer.
    void addTriangleFacing(int a, int b, int c, Vec3 outward, int material) {
        Vec3 n = cross(positions[b] - positions[a], positions[c] - positions[a]);
        if (dot(n, outward) < 0.0f) {
            std::swap(b, c);
        }
        triangles.push_back({a, b, c});
        triangleMaterials.push_back(material);
    }

    // A quad a-b-c-d (in order around its edge) as two triangles facing `outward`.
    void addQuadFacing(int a, int b, int c, int d, Vec3 outward, int material) {
        addTriangleFacing(a, b, c, outward, material);
        addTriangleFacing(a, c, d, outward, material);
    }

    // The same quad seen from both sides.
    void addTwoSidedQuad(int a, int b, int c, int d, Vec3 outward, int material) {
        addQuadFacing(a, b, c, d, outward, material);
        addQuadFacing(a, b, c, d, outward * -1.0f, material);
    }
};

}  // namespace kestravo::resgen
