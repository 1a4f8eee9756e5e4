// The generated models, read back with a small reader of the text .x form: consistent
// counts and indexes, the bounds and material subsets the scene relies on, and ground
// triangles that face up (clockwise seen from above, so they survive counter-clockwise
// culling).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace kestravo {
namespace {

// Same build-tree directory that the manifest test resolves "gen:" entries against.
const std::filesystem::path kGenerated = std::filesystem::path(KESTRAVO_BINARY_DIR) / "generated";

// Holds what readXMesh parses: the first text line, vertex positions, triangle corner indexes, one
// texture coordinate per entry, the declared material count, one material index per face, and the
// material names in file order.
struct XMesh {
    std::string header;
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<int, 3>> triangles;
    std::vector<std::array<float, 2>> uvs;
    int materialCount = 0;
    std::vector<int> faceMaterials;
    std::vector<std::string> materialNames;
};

// Reads the one Mesh of a file: separators become blanks, then the numbers are read in
// order after each block's opening brace.
XMesh readXMesh(const std::string& name) {
    std::ifstream file(kGenerated / name);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    XMesh mesh;
    mesh.header = text.substr(0, text.find('\n'));
    // Takes the first occurrence of the opening, skips to the next '{', and turns separators into
    // blanks so >> reads plain numbers; if the opening is missing, the expectation fails and an
    // empty stream comes back, so every later read fails and counts stay 0.
    auto numbersAfter = [&](const std::string& opening) {
        size_t at = text.find(opening);
        EXPECT_NE(at, std::string::npos) << name << ": no " << opening;
        // At npos the substring starts at the end, giving the empty string rather than searching
        // from an invalid position.
        std::string rest =
            text.substr(at == std::string::npos ? text.size() : text.find('{', at) + 1);
        // For example "3;0,1,2;," becomes "3 0 1 2  ".
        std::replace(rest.begin(), rest.end(), ';', ' ');
        std::replace(rest.begin(), rest.end(), ',', ' ');
        return std::istringstream(rest);
    };
    {
        // The Mesh block gives the vertex count, that many x y z triples, the face count, then for
        // each face its corner count followed by its indexes.
        std::istringstream in = numbersAfter("Mesh ");
        size_t count = 0;
        in >> count;
        mesh.positions.resize(count);
        for (auto& p : mesh.positions) {
            in >> p[0] >> p[1] >> p[2];
        }
        in >> count;
        mesh.triangles.resize(count);
        for (auto& t : mesh.triangles) {
            int corners = 0;
            in >> corners >> t[0] >> t[1] >> t[2];
            // Only triangles are read; a face with four corners would leave its fourth index in
            // the stream and shift every later number.
            EXPECT_EQ(corners, 3) << name;
        }
        // The fail flag catches data that ends early or is not numeric anywhere in the block.
        EXPECT_FALSE(in.fail()) << name;
    }
    {
        std::istringstream in = numbersAfter("MeshTextureCoords");
        size_t count = 0;
        in >> count;
        mesh.uvs.resize(count);
        for (auto& uv : mesh.uvs) {
            in >> uv[0] >> uv[1];
        }
        EXPECT_FALSE(in.fail()) << name;
    }
    {
        std::istringstream in = numbersAfter("MeshMaterialList");
        size_t faces = 0;
        in >> mesh.materialCount >> faces;
        mesh.faceMaterials.resize(faces);
        for (int& m : mesh.faceMaterials) {
            in >> m;
        }
        EXPECT_FALSE(in.fail()) << name;
    }
    // \s+ requires whitespace after "Material", so "MeshMaterialList {" does not match, and \w+
    // requires a name, so an unnamed "Material {" is not collected either.
    std::regex material(R"(Material\s+(\w+)\s*\{)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), material);
         it != std::sregex_iterator(); ++it) {
        mesh.materialNames.push_back((*it)[1]);
    }
    return mesh;
}

// Starting inverted, low at +max and high at -max, lets the first point set both ends; a mesh with
// no positions keeps them inverted.
struct Bounds {
    std::array<float, 3> low{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                             std::numeric_limits<float>::max()};
    std::array<float, 3> high{-std::numeric_limits<float>::max(),
                              -std::numeric_limits<float>::max(),
                              -std::numeric_limits<float>::max()};
};

Bounds boundsOf(const XMesh& mesh) {
    Bounds b;
    for (const auto& p : mesh.positions) {
        for (int i = 0; i < 3; ++i) {
            b.low[i] = std::min(b.low[i], p[i]);
            b.high[i] = std::max(b.high[i], p[i]);
        }
    }
    return b;
}

// y of cross(b - a, c - a): positive when a, b, c run clockwise seen from above.
float upwardArea(const XMesh& mesh, const std::array<int, 3>& t) {
    const auto& a = mesh.positions[t[0]];
    const auto& b = mesh.positions[t[1]];
    const auto& c = mesh.positions[t[2]];
    // Worked example: a = (0,0,0), b = (0,0,1), c = (1,0,0) gives (1 - 0) * (1 - 0) - (0 - 0) * (0
    // - 0) = 1, which is positive.
    return (b[2] - a[2]) * (c[0] - a[0]) - (b[0] - a[0]) * (c[2] - a[2]);
}

struct ModelRow {
    const char* name;
    std::vector<std::string> materials;
    int subset;  // every triangle's material, or -1 when not fixed
    Bounds bounds;
    bool facesUp;
};

// The tower row has facesUp false, so only the square and the disc are checked for upward
// triangles.
const ModelRow kModels[] = {
    {"back/vell.x", {"vell1"}, 0, {{-60, 0, -60}, {60, 325, 60}}, false},
    {"back/paris.x", {"vell1", "map", "sky"}, 1, {{-5000, -1.13f, -5000}, {5000, 0, 5000}}, true},
    {"back/circle.x", {"Default", "vell1", "map"}, 2, {{-7100, 0, -7100}, {7100, 0, 7100}}, true},
};

TEST(GeneratedModels, AreConsistentTextXFiles) {
    for (const ModelRow& row : kModels) {
        XMesh mesh = readXMesh(row.name);
        // The whole first line must match exactly, so any trailing character such as a carriage
        // return fails it.
        EXPECT_EQ(mesh.header, "xof 0303txt 0032") << row.name;
        ASSERT_FALSE(mesh.positions.empty()) << row.name;
        // One texture coordinate per vertex.
        EXPECT_EQ(mesh.uvs.size(), mesh.positions.size()) << row.name;
        EXPECT_EQ(mesh.faceMaterials.size(), mesh.triangles.size()) << row.name;
        EXPECT_EQ(mesh.materialCount, static_cast<int>(row.materials.size())) << row.name;
        EXPECT_EQ(mesh.materialNames, row.materials) << row.name;
        for (const auto& t : mesh.triangles) {
            for (int index : t) {
                // The index range is checked here; upwardArea and the degenerate-triangle test
                // index positions without bounds checks.
                ASSERT_GE(index, 0) << row.name;
                ASSERT_LT(index, static_cast<int>(mesh.positions.size())) << row.name;
            }
        }
        for (int m : mesh.faceMaterials) {
            // Every face must use the row's subset: the square's 1 and the disc's 2 both name
            // "map" in their material lists, and the tower's 0 names "vell1".
            ASSERT_EQ(m, row.subset) << row.name;
        }
    }
}

TEST(GeneratedModels, FitTheirBounds) {
    // The slack of 0.01 absorbs rounding of the decimals written in the text file.
    const float slack = 0.01f;
    for (const ModelRow& row : kModels) {
        XMesh mesh = readXMesh(row.name);
        Bounds b = boundsOf(mesh);
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(b.low[i], row.bounds.low[i] - slack) << row.name << " axis " << i;
            EXPECT_LE(b.high[i], row.bounds.high[i] + slack) << row.name << " axis " << i;
        }
    }
    // The tower stands on the ground and reaches its full height; the square and the disc
    // cover their full extent.
    Bounds tower = boundsOf(readXMesh("back/vell.x"));
    EXPECT_NEAR(tower.low[1], 0.0f, 0.01f);
    EXPECT_NEAR(tower.high[1], 325.0f, 0.01f);
    // A tolerance of 1 allows the tower's width across x to fall a little short of the full 120.
    EXPECT_NEAR(tower.high[0] - tower.low[0], 120.0f, 1.0f);
    Bounds square = boundsOf(readXMesh("back/paris.x"));
    EXPECT_NEAR(square.high[0] - square.low[0], 10000.0f, 0.01f);
    EXPECT_NEAR(square.high[2] - square.low[2], 10000.0f, 0.01f);
    XMesh disc = readXMesh("back/circle.x");
    float farthest = 0.0f;
    for (const auto& p : disc.positions) {
        // Distance from the y axis in the x-z plane, so the outermost ring of the disc must reach
        // radius 7100.
        farthest = std::max(farthest, std::hypot(p[0], p[2]));
    }
    EXPECT_NEAR(farthest, 7100.0f, 0.01f);
}

TEST(GeneratedModels, GroundFacesUpAndCitySquareSpansTheMap) {
    for (const ModelRow& row : kModels) {
        if (!row.facesUp) {
            continue;
        }
        XMesh mesh = readXMesh(row.name);
        for (const auto& t : mesh.triangles) {
            // ASSERT stops at the first triangle whose upwardArea is zero or negative.
            ASSERT_GT(upwardArea(mesh, t), 0.0f) << row.name << ": triangle faces down";
        }
    }
    // The map picture covers the square once: u grows with x, v grows southwards.
    XMesh square = readXMesh("back/paris.x");
    for (size_t i = 0; i < square.positions.size(); ++i) {
        const auto& p = square.positions[i];
        // For example, x = -5000 maps to u = 0 and x = 5000 to u = 1; z = 5000 maps to v = 0 and z
        // = -5000 to v = 1.
        EXPECT_NEAR(square.uvs[i][0], (p[0] + 5000.0f) / 10000.0f, 1e-5f);
        EXPECT_NEAR(square.uvs[i][1], (5000.0f - p[2]) / 10000.0f, 1e-5f);
    }
}

TEST(GeneratedModels, TowerHasNoDegenerateTriangles) {
    XMesh tower = readXMesh("back/vell.x");
    for (const auto& t : tower.triangles) {
        const auto& a = tower.positions[t[0]];
        const auto& b = tower.positions[t[1]];
        const auto& c = tower.positions[t[2]];
        float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // Cross product of two edges; its length is twice the triangle's area, so the check
        // rejects collinear or repeated corners.
        float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                      e1[0] * e2[1] - e1[1] * e2[0]};
        EXPECT_GT(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1e-4f);
    }
}

}  // namespace
}  // namespace kestravo
