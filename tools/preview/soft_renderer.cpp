/*
 * Renders textured meshes into a float colour buffer and a depth buffer that the renderer owns.
 * clearToNightSky has to run before any drawing: it fills the depth buffer with 1e30, while a
 * freshly built renderer holds zeros there, and with zeros every depth-tested pixel would be
 * rejected. lookAt sets the camera basis and focal length that draw uses. draw moves each triangle
 * into camera space, clips it at the near plane and fans the pieces into rasterise, which
 * projects, culls, depth-tests, textures and fogs each covered pixel; picture finally turns the
 * colour buffer into bytes.
 */
#include "tools/preview/soft_renderer.h"

#include <algorithm>
#include <cmath>

namespace kestravo::resgen {

namespace {

// Camera-space z of the near plane; clipping keeps every projected z at 1 or more, so the 1/z in
// projection stays finite and positive.
constexpr float kNear = 1.0f;

// A zero-length vector divides by zero, so lookAt needs the eye apart from the target and a
// forward that is not straight up or down.
Vec3 normalise(Vec3 v) {
    return v * (1.0f / std::sqrt(dot(v, v)));
}

// Bilinear sample with wrapping, returning rgba in 0..255.
std::array<float, 4> sample(const Image& t, float u, float v) {
    // Shifting by half a texel puts texel centres on exact samples: with width 64, u = 0.5 gives x
    // = 31.5, which blends texels 31 and 32 equally.
    float x = u * t.width - 0.5f;
    float y = v * t.height - 0.5f;
    float fx = std::floor(x);
    float fy = std::floor(y);
    float ax = x - fx;
    float ay = y - fy;
    auto texel = [&](int ix, int iy) {
        // The % operator keeps the sign, so the width is added before the second %: ix = -1 with
        // width 64 gives -1, then 63, then 63.
        ix = ((ix % t.width) + t.width) % t.width;
        iy = ((iy % t.height) + t.height) % t.height;
        return t.at(ix, iy);
    };
    std::array<float, 4> out{};
    int x0 = static_cast<int>(fx);
    int y0 = static_cast<int>(fy);
    for (int c = 0; c < 4; ++c) {
        float top = texel(x0, y0)[c] * (1 - ax) + texel(x0 + 1, y0)[c] * ax;
        float bottom = texel(x0, y0 + 1)[c] * (1 - ax) + texel(x0 + 1, y0 + 1)[c] * ax;
        out[c] = top * (1 - ay) + bottom * ay;
    }
    return out;
}

}  // namespace

SoftRenderer::SoftRenderer(int w, int h)
    : width(w), height(h), colour(static_cast<size_t>(w) * h), depth(static_cast<size_t>(w) * h) {}

void SoftRenderer::clearToNightSky() {
    for (int y = 0; y < height; ++y) {
        float t = static_cast<float>(y) / height;
        // Blue rises from 8 on the top row to nearly 45 on the bottom row, the same blue the fog
        // fades to.
        Colour3 sky{0, 0, 8.0f + 37.0f * t};
        for (int x = 0; x < width; ++x) {
            colour[y * width + x] = sky;
            depth[y * width + x] = 1e30f;
        }
    }
}

void SoftRenderer::lookAt(Vec3 eyePoint, Vec3 target, float fovY) {
    eye = eyePoint;
    forward = normalise(target - eye);
    // Crossing world up with forward gives a zero vector when forward is vertical, hence the small
    // z offsets on the straight-down views.
    right = normalise(cross(Vec3{0, 1, 0}, forward));  // left-handed: up x forward = right
    up = cross(forward, right);
    // The distance in pixels to the image plane; with height 480 and fovY 0.8 it is 240 /
    // tan(0.4), about 568.
    focal = (height * 0.5f) / std::tan(fovY * 0.5f);
}

void SoftRenderer::draw(const Mesh& mesh, const Image& texture, const RenderOptions& options) {
    for (const auto& t : mesh.triangles) {
        std::vector<ClipVertex> polygon;
        for (int i : t) {
            Vec3 d = mesh.positions[i] - eye;
            // uvs is read with the position's index, so it must have one entry per position.
            polygon.push_back({{dot(d, right), dot(d, up), dot(d, forward)},
                               mesh.positions[i],
                               mesh.uvs[i][0],
                               mesh.uvs[i][1]});
        }
        // Clip against the near plane.
        std::vector<ClipVertex> clipped;
        // Each edge keeps its start vertex when that vertex is in front and adds the crossing
        // point when exactly one end is in front. One vertex behind the plane yields four
        // vertices, two behind yield three, and all three behind yield none.
        for (size_t i = 0; i < polygon.size(); ++i) {
            const ClipVertex& p = polygon[i];
            const ClipVertex& q = polygon[(i + 1) % polygon.size()];
            bool pIn = p.view.z >= kNear;
            bool qIn = q.view.z >= kNear;
            if (pIn) {
                clipped.push_back(p);
            }
            if (pIn != qIn) {
                // The fraction of p to q at which z reaches kNear: p.z = 0.5 and q.z = 3 give s =
                // 0.2, and 0.5 + 2.5 × 0.2 = 1.
                float s = (kNear - p.view.z) / (q.view.z - p.view.z);
                clipped.push_back({p.view + (q.view - p.view) * s,
                                   p.world + (q.world - p.world) * s, p.u + (q.u - p.u) * s,
                                   p.v + (q.v - p.v) * s});
            }
        }
        // A fan from the first vertex; a polygon with fewer than three vertices draws nothing.
        for (size_t i = 1; i + 1 < clipped.size(); ++i) {
            rasterise(clipped[0], clipped[i], clipped[i + 1], texture, options);
        }
    }
}

void SoftRenderer::rasterise(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                             const Image& texture, const RenderOptions& options) {
    struct Screen {
        float x, y, invZ, uz, vz, dz;
    };
    auto project = [&](const ClipVertex& p) {
        float iz = 1.0f / p.view.z;
        // The distance is measured from the world origin, not from the eye, so fog thickens away
        // from the middle of the scene.
        float distance = std::sqrt(dot(p.world, p.world));
        return Screen{width * 0.5f + p.view.x * focal * iz,
                      height * 0.5f - p.view.y * focal * iz,
                      iz,
                      p.u * iz,
                      p.v * iz,
                      distance * iz};
    };
    Screen s[3] = {project(a), project(b), project(c)};
    // Screen y runs down, so a positive area here is clockwise as seen on the screen.
    float area = (s[1].x - s[0].x) * (s[2].y - s[0].y) - (s[1].y - s[0].y) * (s[2].x - s[0].x);
    // Zero area is skipped because the weights below divide by it. With culling off, a negative
    // area still gives weights that are positive inside the triangle.
    if (area == 0.0f || (options.cullCounterClockwise && area < 0.0f)) {
        return;
    }
    int minX = std::max(0, static_cast<int>(std::floor(std::min({s[0].x, s[1].x, s[2].x}))));
    int maxX = std::min(width - 1, static_cast<int>(std::ceil(std::max({s[0].x, s[1].x, s[2].x}))));
    int minY = std::max(0, static_cast<int>(std::floor(std::min({s[0].y, s[1].y, s[2].y}))));
    int maxY =
        std::min(height - 1, static_cast<int>(std::ceil(std::max({s[0].y, s[1].y, s[2].y}))));
    for (int y = minY; y <= maxY; ++y) {
        for (int x = minX; x <= maxX; ++x) {
            // Coverage and depth are taken at the pixel centre.
            float px = x + 0.5f;
            float py = y + 0.5f;
            float w0 = ((s[1].x - px) * (s[2].y - py) - (s[1].y - py) * (s[2].x - px)) / area;
            float w1 = ((s[2].x - px) * (s[0].y - py) - (s[2].y - py) * (s[0].x - px)) / area;
            float w2 = 1.0f - w0 - w1;
            // A pixel lying exactly on a shared edge has a zero weight and is drawn by both
            // triangles.
            if (w0 < 0 || w1 < 0 || w2 < 0) {
                continue;
            }
            // 1/z, u/z and v/z vary linearly across the screen, so they are interpolated and then
            // multiplied by z to give perspective-correct values.
            float invZ = w0 * s[0].invZ + w1 * s[1].invZ + w2 * s[2].invZ;
            float z = 1.0f / invZ;
            size_t index = static_cast<size_t>(y) * width + x;
            // Ties are rejected, so at equal depth the triangle drawn first stays.
            if (options.depthTest && z >= depth[index]) {
                continue;
            }
            float u = (w0 * s[0].uz + w1 * s[1].uz + w2 * s[2].uz) * z;
            float v = (w0 * s[0].vz + w1 * s[1].vz + w2 * s[2].vz) * z;
            auto t = sample(texture, u, v);
            // Alpha is tested after the bilinear blend, so a pixel is dropped only where all the
            // texels it blends have zero alpha.
            if (t[3] <= 0.0f) {
                continue;  // the alpha test
            }
            float distance = (w0 * s[0].dz + w1 * s[1].dz + w2 * s[2].dz) * z;
            // Fog is absent out to distance 1500 and total at 2500; at 2000, f = 0.5, an even mix
            // of texture colour and fog blue.
            float f = options.fog ? std::clamp(2.5f - 0.001f * distance, 0.0f, 1.0f) : 1.0f;
            Colour3 lit{t[0] * options.brightness, t[1] * options.brightness,
                        t[2] * options.brightness};
            colour[index] = lit * f + Colour3{0, 0, 45} * (1.0f - f);
            if (options.depthTest) {
                // Depth is written only when the test is on, so a pass with the test off can be
                // painted over by anything drawn after it.
                depth[index] = z;
            }
        }
    }
}

Image SoftRenderer::picture() const {
    Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Colour3& c = colour[y * width + x];
            image.set(x, y, toByte(c.r), toByte(c.g), toByte(c.b));
        }
    }
    return image;
}

}  // namespace kestravo::resgen
