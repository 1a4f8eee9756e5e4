#include "platform/cpu/rasteriser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestravo {

namespace {

// Rows of one band: a piece of work for one thread.
constexpr int BAND_ROWS = 16;
// Each pixel is sampled this far right of and below its centre (see the header).
constexpr double SAMPLE_OFFSET = 1.0 / 128.0;
// Positions snap to this fraction of a pixel.
constexpr double SNAP = 256.0;
// Clip space is cut at twice the screen's extent: what lies beyond is dropped by the
// rasteriser's own bounds, and positions stay far inside the range of an int.
constexpr float GUARD = 2.0f;
// Clipped polygons have at most the triangle's 3 corners and one more per plane.
constexpr int MAX_POLYGON = 3 + 7;

// A plane of clip space: a point p is inside when dot(p.position, plane) >= 0.
struct ClipPlane {
    float x, y, z, w;
};
constexpr ClipPlane CLIP_PLANES[] = {
    {0.0f, 0.0f, 1.0f, 0.0f},    // near: z >= 0
    {0.0f, 0.0f, -1.0f, 1.0f},   // far: z <= w
    {0.0f, 0.0f, 0.0f, 1.0f},    // w > 0 (with a tiny margin below)
    {1.0f, 0.0f, 0.0f, GUARD},   // x >= -GUARD w
    {-1.0f, 0.0f, 0.0f, GUARD},  // x <= GUARD w
    {0.0f, 1.0f, 0.0f, GUARD},   // y >= -GUARD w
    {0.0f, -1.0f, 0.0f, GUARD},  // y <= GUARD w
};
constexpr float MIN_W = 1.0e-6f;

float distanceTo(const ClipPlane& plane, const CpuVertexOut& v, bool wPlane) {
    float d = plane.x * v.position[0] + plane.y * v.position[1] + plane.z * v.position[2] +
              plane.w * v.position[3];
    return wPlane ? d - MIN_W : d;
}

CpuVertexOut between(const CpuVertexOut& a, const CpuVertexOut& b, float t) {
    CpuVertexOut out;
    for (int i = 0; i < 4; ++i) {
        out.position[i] = a.position[i] + (b.position[i] - a.position[i]) * t;
    }
    for (int i = 0; i < CPU_MAX_VARYINGS; ++i) {
        out.varyings[i] = a.varyings[i] + (b.varyings[i] - a.varyings[i]) * t;
    }
    return out;
}

bool compare(DWORD func, float value, float reference) {
    switch (func) {
        case D3DCMP_NEVER:
            return false;
        case D3DCMP_LESS:
            return value < reference;
        case D3DCMP_EQUAL:
            return value == reference;
        case D3DCMP_LESSEQUAL:
            return value <= reference;
        case D3DCMP_GREATER:
            return value > reference;
        case D3DCMP_NOTEQUAL:
            return value != reference;
        case D3DCMP_GREATEREQUAL:
            return value >= reference;
        default:
            return true;
    }
}

// A blend factor for the four channels of a pixel.
void blendFactor(DWORD factor, const float src[4], const float dst[4], const float constant[4],
                 float out[4]) {
    for (int ch = 0; ch < 4; ++ch) {
        const int alpha = 3;
        switch (factor) {
            case D3DBLEND_ZERO:
                out[ch] = 0.0f;
                break;
            case D3DBLEND_SRCCOLOR:
                out[ch] = src[ch];
                break;
            case D3DBLEND_INVSRCCOLOR:
                out[ch] = 1.0f - src[ch];
                break;
            case D3DBLEND_SRCALPHA:
                out[ch] = src[alpha];
                break;
            case D3DBLEND_INVSRCALPHA:
                out[ch] = 1.0f - src[alpha];
                break;
            case D3DBLEND_DESTALPHA:
                out[ch] = dst[alpha];
                break;
            case D3DBLEND_INVDESTALPHA:
                out[ch] = 1.0f - dst[alpha];
                break;
            case D3DBLEND_DESTCOLOR:
                out[ch] = dst[ch];
                break;
            case D3DBLEND_INVDESTCOLOR:
                out[ch] = 1.0f - dst[ch];
                break;
            case D3DBLEND_BLENDFACTOR:
                out[ch] = constant[ch];
                break;
            case D3DBLEND_INVBLENDFACTOR:
                out[ch] = 1.0f - constant[ch];
                break;
            default:
                out[ch] = 1.0f;
                break;
        }
    }
}

std::uint32_t channel(float value) {
    return std::uint32_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

}  // namespace

void CpuRasteriser::setTarget(const CpuTarget& target) {
    finish();
    target_ = target;
    areaWidth_ = target.width;
    areaHeight_ = target.height;
    if (target.depth != nullptr) {
        areaWidth_ = std::min(areaWidth_, target.depthWidth);
        areaHeight_ = std::min(areaHeight_, target.depthHeight);
    }
}

void CpuRasteriser::beginDraw(const CpuShading& shading) {
    if (!shadings_.empty() && std::memcmp(&shadings_.back(), &shading, sizeof shading) == 0) {
        return;
    }
    shadings_.push_back(shading);
}

// --- set-up, on the caller's thread

void CpuRasteriser::addTriangle(const CpuVertexOut& a, const CpuVertexOut& b,
                                const CpuVertexOut& c) {
    if (target_.colour == nullptr || shadings_.empty()) {
        return;
    }
    CpuVertexOut polygon[MAX_POLYGON] = {a, b, c};
    int count = 3;
    // Cut by each plane in turn (Sutherland-Hodgman), only where a corner is outside it.
    for (std::size_t p = 0; p < std::size(CLIP_PLANES) && count >= 3; ++p) {
        const bool wPlane = p == 2;
        float d[MAX_POLYGON];
        bool anyOutside = false;
        for (int i = 0; i < count; ++i) {
            d[i] = distanceTo(CLIP_PLANES[p], polygon[i], wPlane);
            anyOutside = anyOutside || !(d[i] >= 0.0f);
        }
        if (!anyOutside) {
            continue;
        }
        CpuVertexOut kept[MAX_POLYGON];
        int keptCount = 0;
        for (int i = 0; i < count; ++i) {
            const int j = (i + 1) % count;
            const bool inI = d[i] >= 0.0f, inJ = d[j] >= 0.0f;
            if (inI) {
                kept[keptCount++] = polygon[i];
            }
            if (inI != inJ && keptCount < MAX_POLYGON) {
                kept[keptCount++] = between(polygon[i], polygon[j], d[i] / (d[i] - d[j]));
            }
        }
        std::copy(kept, kept + keptCount, polygon);
        count = keptCount;
    }
    if (count >= 3) {
        addPolygon(polygon, count);
    }
}

void CpuRasteriser::addPolygon(const CpuVertexOut* vertices, int count) {
    const CpuShading& shading = shadings_.back();
    ScreenVertex screen[MAX_POLYGON];
    const double width = target_.width, height = target_.height;
    for (int i = 0; i < count; ++i) {
        const CpuVertexOut& v = vertices[i];
        const float q = 1.0f / v.position[3];
        ScreenVertex& s = screen[i];
        const double x = (double(v.position[0] * q) + 1.0) * 0.5 * width;
        const double y = (1.0 - double(v.position[1] * q)) * 0.5 * height;
        if (!std::isfinite(x) || !std::isfinite(y)) {
            return;
        }
        s.x = std::nearbyint(x * SNAP) / SNAP;
        s.y = std::nearbyint(y * SNAP) / SNAP;
        s.z = v.position[2] * q;
        s.q = q;
        for (int k = 0; k < shading.varyings; ++k) {
            s.v[k] = v.varyings[k];
        }
    }
    // Direct3D culls by the winding on screen (y down): CCW removes counter-clockwise
    // polygons, whose signed area here is negative.
    double area = 0.0;
    for (int i = 0; i < count; ++i) {
        const ScreenVertex& p = screen[i];
        const ScreenVertex& n = screen[(i + 1) % count];
        area += p.x * n.y - n.x * p.y;
    }
    if (area == 0.0 || (shading.cull == D3DCULL_CCW && area < 0.0) ||
        (shading.cull == D3DCULL_CW && area > 0.0)) {
        return;
    }
    for (int i = 1; i + 1 < count; ++i) {
        if (area > 0.0) {
            setUp(screen[0], screen[i], screen[i + 1]);
        } else {
            setUp(screen[0], screen[i + 1], screen[i]);
        }
    }
}

void CpuRasteriser::setUp(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
    const double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (!(area > 0.0)) {
        return;
    }
    Triangle t;
    t.shading = int(shadings_.size()) - 1;
    const ScreenVertex* v[3] = {&a, &b, &c};
    double top = a.y, bottom = a.y;
    for (int i = 0; i < 3; ++i) {
        t.x[i] = v[i]->x;
        t.y[i] = v[i]->y;
        top = std::min(top, v[i]->y);
        bottom = std::max(bottom, v[i]->y);
    }
    t.top = std::max(0, int(std::ceil(top - SAMPLE_OFFSET)));
    t.bottom = std::min(areaHeight_ - 1, int(std::floor(bottom - SAMPLE_OFFSET)));
    if (t.top > t.bottom) {
        return;
    }
    t.originX = float(a.x);
    t.originY = float(a.y);
    const double e1x = b.x - a.x, e1y = b.y - a.y, e2x = c.x - a.x, e2y = c.y - a.y;
    auto plane = [&](float va, float vb, float vc) {
        Plane p;
        p.at = va;
        p.dx = float(((double(vb) - va) * e2y - (double(vc) - va) * e1y) / area);
        p.dy = float(((double(vc) - va) * e1x - (double(vb) - va) * e2x) / area);
        return p;
    };
    t.z = plane(a.z, b.z, c.z);
    t.q = plane(a.q, b.q, c.q);
    // With one w over the triangle (sprites, screen quads) the varyings are affine.
    t.perspective = !(a.q == b.q && b.q == c.q);
    const int varyings = shadings_.back().varyings;
    for (int k = 0; k < varyings; ++k) {
        if (t.perspective) {
            t.varyings[k] = plane(a.v[k] * a.q, b.v[k] * b.q, c.v[k] * c.q);
        } else {
            t.varyings[k] = plane(a.v[k], b.v[k], c.v[k]);
        }
    }
    triangles_.push_back(t);
}

// --- drawing, on the pool's threads

void CpuRasteriser::finish() {
    if (triangles_.empty()) {
        shadings_.clear();
        return;
    }
    const int bands = (areaHeight_ + BAND_ROWS - 1) / BAND_ROWS;
    auto work = [this](int band) { drawBand(band); };
    pool_->run(bands, work);
    triangles_.clear();
    // The last shading stays, at index 0: the draw it belongs to may go on.
    if (shadings_.size() > 1) {
        shadings_.erase(shadings_.begin(), shadings_.end() - 1);
    }
}

void CpuRasteriser::drawBand(int band) {
    const int first = band * BAND_ROWS;
    const int last = std::min(areaHeight_, first + BAND_ROWS) - 1;
    std::uint64_t written = 0;
    for (const Triangle& triangle : triangles_) {
        if (triangle.bottom < first || triangle.top > last) {
            continue;
        }
        const CpuShading& shading = shadings_[std::size_t(triangle.shading)];
        const int from = std::max(first, triangle.top);
        const int to = std::min(last, triangle.bottom);
        for (int y = from; y <= to; ++y) {
            written += std::uint64_t(drawRow(triangle, shading, y));
        }
    }
    written_.fetch_add(written, std::memory_order_relaxed);
}

int CpuRasteriser::drawRow(const Triangle& t, const CpuShading& shading, int y) {
    const double sy = y + SAMPLE_OFFSET;
    double left = 0.0, right = double(areaWidth_ - 1);
    for (int e = 0; e < 3; ++e) {
        const int f = (e + 1) % 3;
        // Inside is where (xb - xa)(py - ya) - (yb - ya)(px - xa) >= 0.
        const double a = -(t.y[f] - t.y[e]);
        const double b = (t.x[f] - t.x[e]) * (sy - t.y[e]) + (t.y[f] - t.y[e]) * t.x[e];
        if (a > 0.0) {
            // Left edges keep the pixels on them.
            left = std::max(left, std::ceil(-b / a - SAMPLE_OFFSET));
        } else if (a < 0.0) {
            right = std::min(right, std::ceil(-b / a - SAMPLE_OFFSET) - 1.0);
        } else if (b < 0.0 || (b == 0.0 && t.x[f] < t.x[e])) {
            return 0;
        }
    }
    if (left > right) {
        return 0;
    }
    int written = 0;
    for (int x = int(left); x <= int(right); x += CPU_SPAN) {
        written += drawSpan(t, shading, y, x, std::min(CPU_SPAN, int(right) - x + 1));
    }
    return written;
}

int CpuRasteriser::drawSpan(const Triangle& t, const CpuShading& shading, int y, int x0,
                            int count) {
    const CpuPixelStates& states = shading.states;
    const float sx = float(double(x0) + SAMPLE_OFFSET) - t.originX;
    const float sy = float(double(y) + SAMPLE_OFFSET) - t.originY;
    auto at = [&](const Plane& p) { return p.at + p.dx * sx + p.dy * sy; };

    // Depth test first: only the pixels that pass are shaded.
    bool pass[CPU_SPAN];
    std::uint16_t depth[CPU_SPAN];
    std::uint16_t* depthRow = target_.depth != nullptr
                                  ? target_.depth + std::size_t(y) * target_.depthWidth + x0
                                  : nullptr;
    const bool depthTest = states.depthTest && depthRow != nullptr;
    const bool depthWrite = depthTest && states.depthWrite;
    bool any = false;
    {
        float z = at(t.z);
        for (int i = 0; i < count; ++i, z += t.z.dx) {
            depth[i] = std::uint16_t(std::clamp(z, 0.0f, 1.0f) * 65535.0f + 0.5f);
            pass[i] = !depthTest || compare(states.depthFunc, float(depth[i]), float(depthRow[i]));
            any = any || pass[i];
        }
    }
    if (!any) {
        return 0;
    }

    CpuFragments pixels;
    pixels.count = count;
    bool derivatives = false;
    for (const CpuTextureUnit& unit : shading.samplers) {
        derivatives = derivatives || unit.needsDerivatives();
    }
    pixels.hasDerivatives = derivatives;
    if (t.perspective) {
        float q[CPU_SPAN];
        float qStart = at(t.q);
        for (int i = 0; i < count; ++i) {
            q[i] = qStart + t.q.dx * float(i);
        }
        for (int k = 0; k < shading.varyings; ++k) {
            const Plane& p = t.varyings[k];
            const float start = at(p);
            for (int i = 0; i < count; ++i) {
                const float value = (start + p.dx * float(i)) / q[i];
                pixels.varying[k][i] = value;
                if (derivatives) {
                    pixels.ddx[k][i] = (p.dx - value * t.q.dx) / q[i];
                    pixels.ddy[k][i] = (p.dy - value * t.q.dy) / q[i];
                }
            }
        }
    } else {
        for (int k = 0; k < shading.varyings; ++k) {
            const Plane& p = t.varyings[k];
            const float start = at(p);
            for (int i = 0; i < count; ++i) {
                pixels.varying[k][i] = start + p.dx * float(i);
                if (derivatives) {
                    pixels.ddx[k][i] = p.dx;
                    pixels.ddy[k][i] = p.dy;
                }
            }
        }
    }

    CpuFragmentContext context;
    context.uniforms = CpuUniforms{shading.uniforms.data(), shading.offsets.data()};
    for (int s = 0; s < CPU_MAX_SAMPLERS; ++s) {
        context.samplers[s] = &shading.samplers[std::size_t(s)];
    }
    shading.run(context, &pixels);

    std::uint32_t* row = target_.colour + std::size_t(y) * target_.width + x0;
    int written = 0;
    for (int i = 0; i < count; ++i) {
        if (!pass[i]) {
            continue;
        }
        float src[4];
        for (int ch = 0; ch < 4; ++ch) {
            src[ch] = std::clamp(pixels.colour[ch][i], 0.0f, 1.0f);
        }
        if (states.alphaFunc != D3DCMP_ALWAYS &&
            !compare(states.alphaFunc, std::floor(src[3] * 255.0f + 0.5f), states.alphaRef)) {
            continue;
        }
        float out[4];
        if (states.blend) {
            const std::uint32_t d = row[i];
            const float dst[4] = {float((d >> 16) & 0xff) / 255.0f, float((d >> 8) & 0xff) / 255.0f,
                                  float(d & 0xff) / 255.0f,
                                  target_.hasAlpha ? float(d >> 24) / 255.0f : 1.0f};
            float sf[4], df[4];
            blendFactor(states.srcBlend, src, dst, states.blendFactor, sf);
            blendFactor(states.destBlend, src, dst, states.blendFactor, df);
            for (int ch = 0; ch < 4; ++ch) {
                switch (states.blendOp) {
                    case D3DBLENDOP_SUBTRACT:
                        out[ch] = src[ch] * sf[ch] - dst[ch] * df[ch];
                        break;
                    case D3DBLENDOP_REVSUBTRACT:
                        out[ch] = dst[ch] * df[ch] - src[ch] * sf[ch];
                        break;
                    case D3DBLENDOP_MIN:
                        out[ch] = std::min(src[ch], dst[ch]);
                        break;
                    case D3DBLENDOP_MAX:
                        out[ch] = std::max(src[ch], dst[ch]);
                        break;
                    default:
                        out[ch] = src[ch] * sf[ch] + dst[ch] * df[ch];
                        break;
                }
            }
        } else {
            std::copy(src, src + 4, out);
        }
        const std::uint32_t alpha = target_.hasAlpha ? channel(out[3]) : 0xffu;
        row[i] = alpha << 24 | channel(out[0]) << 16 | channel(out[1]) << 8 | channel(out[2]);
        if (depthWrite) {
            depthRow[i] = depth[i];
        }
        ++written;
    }
    return written;
}

}  // namespace kestravo
