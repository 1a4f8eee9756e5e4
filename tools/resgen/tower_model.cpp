#include "tools/resgen/tower_model.h"

#include <array>
#include <cmath>
#include <numbers>

namespace kestravo::resgen {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr int kMaterial = 0;

constexpr float kFirstDeck = 57.0f;
constexpr float kSecondDeck = 115.0f;
constexpr float kTopDeck = 276.0f;
constexpr float kHeight = 325.0f;

// The lattice picture has a solid girder along its top edge; decks and the spire sample it.
constexpr float kSolidV = 0.03f;

// Half-width of the tower's outline at height y: the legs splay out along this curve.
float outline(float y) {
    return 60.0f * std::exp(-y / 125.0f);
}

// Width of one leg at height y: the legs close in until they meet at the second deck.
float legWidth(float y) {
    float t = y / kSecondDeck;
    return 22.0f + (outline(kSecondDeck) - 22.0f) * t;
}

const Vec3 kUp{0, 1, 0};
const Vec3 kDown{0, -1, 0};

// A square tube of `levels` square cross-sections (corners in order around), open at both
// ends, each face mapped across u 0..1 (alternating direction so corners are shared).
// `vOf` gives the texture v of each level.
void addTube(Mesh& mesh, const std::vector<std::array<Vec3, 4>>& levels,
             const std::vector<float>& vOf, bool twoSided) {
    int first = static_cast<int>(mesh.positions.size());
    for (size_t j = 0; j < levels.size(); ++j) {
        for (int k = 0; k < 4; ++k) {
            mesh.addVertex(levels[j][k], static_cast<float>(k % 2), vOf[j]);
        }
    }
    for (size_t j = 0; j + 1 < levels.size(); ++j) {
        Vec3 centre = (levels[j][0] + levels[j][2]) * 0.5f;
        for (int k = 0; k < 4; ++k) {
            int k1 = (k + 1) % 4;
            int a = first + static_cast<int>(j) * 4 + k;
            int b = first + static_cast<int>(j) * 4 + k1;
            int c = b + 4;
            int d = a + 4;
            Vec3 mid = (levels[j][k] + levels[j][k1]) * 0.5f;
            Vec3 out = mid - centre;
            out.y = 0.0f;
            if (twoSided) {
                mesh.addTwoSidedQuad(a, b, c, d, out, kMaterial);
            } else {
                mesh.addQuadFacing(a, b, c, d, out, kMaterial);
            }
        }
    }
}

// An axis-aligned square slab between heights y0 and y1 with a square hole (hole = 0 for
// none). Its sides show the lattice as a frieze; top and bottom are solid.
void addDeck(Mesh& mesh, float y0, float y1, float half, float hole, float friezeRepeats) {
    const float sx[4] = {-1, 1, 1, -1};
    const float sz[4] = {-1, -1, 1, 1};
    auto ring = [&](float h, float y, float v) {
        std::array<int, 4> ids{};
        for (int k = 0; k < 4; ++k) {
            ids[k] = mesh.addVertex({sx[k] * h, y, sz[k] * h}, 0.1f + 0.2f * k, v);
        }
        return ids;
    };
    // Top and bottom faces: between the outer square and the hole (or a single quad).
    for (int face = 0; face < 2; ++face) {
        float y = face == 0 ? y1 : y0;
        Vec3 facing = face == 0 ? kUp : kDown;
        auto outer = ring(half, y, kSolidV);
        if (hole > 0.0f) {
            auto inner = ring(hole, y, kSolidV);
            for (int k = 0; k < 4; ++k) {
                int k1 = (k + 1) % 4;
                mesh.addQuadFacing(outer[k], outer[k1], inner[k1], inner[k], facing, kMaterial);
            }
        } else {
            mesh.addQuadFacing(outer[0], outer[1], outer[2], outer[3], facing, kMaterial);
        }
    }
    // Sides, outer and (around the hole) inner, each with its own texture run.
    for (int pass = 0; pass < (hole > 0.0f ? 2 : 1); ++pass) {
        float h = pass == 0 ? half : hole;
        float repeats = pass == 0 ? friezeRepeats : friezeRepeats * hole / half;
        for (int k = 0; k < 4; ++k) {
            int k1 = (k + 1) % 4;
            Vec3 p0{sx[k] * h, y0, sz[k] * h};
            Vec3 p1{sx[k1] * h, y0, sz[k1] * h};
            int a = mesh.addVertex(p0, 0.0f, 1.0f);
            int b = mesh.addVertex(p1, repeats, 1.0f);
            int c = mesh.addVertex({p1.x, y1, p1.z}, repeats, 0.0f);
            int d = mesh.addVertex({p0.x, y1, p0.z}, 0.0f, 0.0f);
            Vec3 out = (p0 + p1) * 0.5f;
            out.y = 0.0f;
            // The inner walls of the hole face the hole's middle.
            mesh.addQuadFacing(a, b, c, d, pass == 0 ? out : out * -1.0f, kMaterial);
        }
    }
}

// The four legs, from the ground up to the second deck.
void addLegs(Mesh& mesh) {
    const int segments = 7;
    for (int leg = 0; leg < 4; ++leg) {
        float sx = (leg == 0 || leg == 3) ? -1.0f : 1.0f;
        float sz = leg < 2 ? -1.0f : 1.0f;
        std::vector<std::array<Vec3, 4>> levels;
        std::vector<float> vs;
        for (int j = 0; j <= segments; ++j) {
            float y = kSecondDeck * j / segments;
            float outer = outline(y);
            float inner = outer - legWidth(y);
            levels.push_back({Vec3{sx * outer, y, sz * outer}, Vec3{sx * inner, y, sz * outer},
                              Vec3{sx * inner, y, sz * inner}, Vec3{sx * outer, y, sz * inner}});
            vs.push_back(y / 20.0f);
        }
        addTube(mesh, levels, vs, true);
    }
}

// The great arches between the legs under the first deck, one on each side, lying in the
// tower's outer face.
void addArches(Mesh& mesh) {
    const int segments = 7;
    const float spring = 10.0f;  // where the arch leaves the legs
    const float span = 34.0f;    // half the distance between the legs there
    const float rise = kFirstDeck - 5.0f - spring;
    const float depth = 5.0f;  // from the inner curve to the outer one
    for (int side = 0; side < 4; ++side) {
        int first = static_cast<int>(mesh.positions.size());
        for (int i = 0; i <= segments; ++i) {
            float t = kPi * i / segments;
            for (int edge = 0; edge < 2; ++edge) {
                float a = span + edge * depth * 0.6f;
                float b = rise + edge * depth;
                float along = a * std::cos(t);
                float y = spring + b * std::sin(t);
                float across = outline(y) - 1.5f;
                Vec3 p = side == 0   ? Vec3{along, y, -across}
                         : side == 1 ? Vec3{across, y, along}
                         : side == 2 ? Vec3{-along, y, across}
                                     : Vec3{-across, y, -along};
                mesh.addVertex(p, 6.0f * i / segments, static_cast<float>(edge));
            }
        }
        Vec3 out = side == 0   ? Vec3{0, 0, -1}
                   : side == 1 ? Vec3{1, 0, 0}
                   : side == 2 ? Vec3{0, 0, 1}
                               : Vec3{-1, 0, 0};
        for (int i = 0; i < segments; ++i) {
            int a = first + 2 * i;
            mesh.addTwoSidedQuad(a, a + 2, a + 3, a + 1, out, kMaterial);
        }
    }
}

// The single shaft from the second deck to the top deck.
void addShaft(Mesh& mesh) {
    const int segments = 9;
    std::vector<std::array<Vec3, 4>> levels;
    std::vector<float> vs;
    float v = 0.0f;
    float lastY = kSecondDeck;
    for (int j = 0; j <= segments; ++j) {
        // Denser near the bottom, where the shaft is wide.
        float t = static_cast<float>(j) / segments;
        float y = kSecondDeck + (kTopDeck - kSecondDeck) * (0.75f * t + 0.25f * t * t);
        float h = outline(y) - 0.6f;
        // Panels stay roughly square as the shaft narrows.
        v += (y - lastY) / (2.0f * outline(0.5f * (y + lastY)));
        lastY = y;
        levels.push_back({Vec3{-h, y, -h}, Vec3{h, y, -h}, Vec3{h, y, h}, Vec3{-h, y, h}});
        vs.push_back(v);
    }
    addTube(mesh, levels, vs, true);
}

// The lantern above the top deck and the mast to the full height.
void addSpire(Mesh& mesh) {
    std::vector<std::array<Vec3, 4>> lantern;
    const float heights[] = {kTopDeck + 6.0f, 300.0f};
    const float halves[] = {4.2f, 2.6f};
    for (int j = 0; j < 2; ++j) {
        float y = heights[j];
        float h = halves[j];
        lantern.push_back({Vec3{-h, y, -h}, Vec3{h, y, -h}, Vec3{h, y, h}, Vec3{-h, y, h}});
    }
    addTube(mesh, lantern, {kSolidV, kSolidV + 0.02f}, false);
    // A cap on the lantern and a four-sided mast on it.
    int cap[4];
    for (int k = 0; k < 4; ++k) {
        cap[k] = static_cast<int>(mesh.positions.size()) - 4 + k;
    }
    mesh.addQuadFacing(cap[0], cap[1], cap[2], cap[3], kUp, kMaterial);
    const float mastBase = 1.3f;
    int base[4];
    const float sx[4] = {-1, 1, 1, -1};
    const float sz[4] = {-1, -1, 1, 1};
    for (int k = 0; k < 4; ++k) {
        base[k] = mesh.addVertex({sx[k] * mastBase, 300.0f, sz[k] * mastBase}, 0.2f * k, kSolidV);
    }
    int tip = mesh.addVertex({0, kHeight, 0}, 0.5f, kSolidV);
    for (int k = 0; k < 4; ++k) {
        int k1 = (k + 1) % 4;
        Vec3 out{sx[k] + sx[k1], 0, sz[k] + sz[k1]};
        mesh.addTriangleFacing(base[k], base[k1], tip, out, kMaterial);
    }
}

}  // namespace

Mesh makeTower() {
    Mesh mesh;
    mesh.name = "vell";
    mesh.materials = {{"vell1", {1, 1, 1, 1}, "velltexture.png"}};
    addLegs(mesh);
    addArches(mesh);
    addDeck(mesh, kFirstDeck, kFirstDeck + 6.0f, outline(kFirstDeck) + 3.0f, 13.0f, 6.0f);
    addShaft(mesh);
    addDeck(mesh, kSecondDeck, kSecondDeck + 5.0f, outline(kSecondDeck) + 2.5f, 0.0f, 4.0f);
    addDeck(mesh, kTopDeck, kTopDeck + 6.0f, outline(kTopDeck) + 2.0f, 0.0f, 2.0f);
    addSpire(mesh);
    return mesh;
}

}  // namespace kestravo::resgen
