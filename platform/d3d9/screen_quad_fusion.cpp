#include "platform/d3d9/screen_quad_fusion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace kestravo {

namespace {

struct QuadVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
static_assert(sizeof(QuadVertex) == ScreenQuadFusion::STRIDE);

// The rasteriser puts vertices on a grid of 1/256 pixel.
constexpr float SUBPIXEL_STEPS = 256.0f;

// Source i's texture coordinates are a varying, as the quad's own would be: a software
// renderer samples interpolated coordinates fastest, and every operation on a pixel beyond
// sample, multiply and add costs about as much as the sampling.
std::string fusedVertex(int count) {
    std::string text =
        "uniform vec2 fqTargetSize;\nuniform vec4 fqMap[" + std::to_string(count) + "];\n";
    for (int i = 0; i < count; ++i) {
        text += "out vec2 fqTexCoord" + std::to_string(i) + ";\n";
    }
    text += R"(void main() {
    vec2 ndc = vec2(inPosition.x * 2.0 / fqTargetSize.x - 1.0,
                    1.0 - inPosition.y * 2.0 / fqTargetSize.y);
    gl_Position = kvToClip(vec4(ndc, inPosition.z, 1.0));
)";
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        text += "    fqTexCoord" + n + " = (inPosition.xy - fqMap[" + n + "].xy) * fqMap[" + n +
                "].zw;\n";
    }
    return text + "}\n";
}

// Only what the quads need: a coverage test for a quad smaller than the pass, rounding where a
// channel sums more than one term, a discard where no quad covers the whole pass.
std::string fusedFragment(const FusedShape& shape) {
    const std::string n = std::to_string(shape.count);
    std::string text = "uniform vec4 fqLimit[" + n + "];\nuniform vec4 fqColour[" + n + "];\n";
    for (int i = 0; i < shape.count; ++i) {
        const std::string at = std::to_string(i);
        text += "in vec2 fqTexCoord" + at + ";\nuniform sampler2D fqTexture" + at + ";\n";
    }
    text +=
        "float inside(vec2 t, vec4 limit) {\n"
        "    return step(limit.x, t.x) * step(limit.y, t.y) * (1.0 - step(limit.z, t.x)) *\n"
        "           (1.0 - step(limit.w, t.y));\n}\n";
    text += "void main() {\n    float covered = 0.0;\n";
    text += shape.blend == FusedBlend::Min ? "    vec3 result = vec3(1.0);\n"
                                           : "    vec3 result = vec3(0.0);\n";
    for (int i = 0; i < shape.count; ++i) {
        const std::string at = std::to_string(i);
        const bool tested = (shape.tested >> i) & 1u;
        text += "    {\n        vec3 t = texture(fqTexture" + at + ", fqTexCoord" + at +
                ").rgb * fqColour[" + at + "].rgb;\n";
        if (shape.blend == FusedBlend::Add && shape.rounded) {
            text += "        t = floor(t * 255.0 + 0.5) / 255.0;\n";
        }
        if (tested) {
            text += "        float in" + at + " = inside(fqTexCoord" + at + ", fqLimit[" + at +
                    "]);\n        covered = max(covered, in" + at + ");\n";
        } else {
            text += "        covered = 1.0;\n";
        }
        const std::string weighed = tested ? "in" + at + " * t" : "t";
        switch (shape.blend) {
            case FusedBlend::Add:
                text += "        result += " + weighed + ";\n";
                break;
            case FusedBlend::Max:
                text += "        result = max(result, " + weighed + ");\n";
                break;
            case FusedBlend::Min:
                text += tested ? "        result = min(result, mix(vec3(1.0), t, in" + at + "));\n"
                               : "        result = min(result, t);\n";
                break;
        }
        text += "    }\n";
    }
    if (shape.tested == (1u << shape.count) - 1u) {
        text += "    if (covered == 0.0) discard;\n";
    }
    // An 8-bit target clamps what is written; the alpha test is off for screen quads.
    return text + "    kvFragColor = vec4(result, 1.0);\n}\n";
}

bool isDiffuse(DWORD argument) {
    // At stage 0 the current colour is the diffuse colour.
    return argument == D3DTA_DIFFUSE || argument == D3DTA_CURRENT;
}

float snapToGrid(float x) {
    return std::round(x * SUBPIXEL_STEPS) / SUBPIXEL_STEPS;
}

}  // namespace

bool ScreenQuadFusion::blendOf(const RenderStates& s, FusedBlend* blend) {
    if (s[D3DRS_ALPHABLENDENABLE] == 0 || s[D3DRS_ALPHATESTENABLE] != 0 ||
        s[D3DRS_ZENABLE] != D3DZB_FALSE) {
        return false;
    }
    switch (s[D3DRS_BLENDOP]) {
        case D3DBLENDOP_ADD:
            *blend = FusedBlend::Add;
            return s[D3DRS_DESTBLEND] == D3DBLEND_ONE &&
                   (s[D3DRS_SRCBLEND] == D3DBLEND_ONE || s[D3DRS_SRCBLEND] == D3DBLEND_SRCALPHA);
        case D3DBLENDOP_MAX:
            *blend = FusedBlend::Max;
            return true;
        case D3DBLENDOP_MIN:
            *blend = FusedBlend::Min;
            return true;
        default:
            return false;
    }
}

bool ScreenQuadFusion::stageFits(const StageStates& stage, const SamplerStates& sampler) {
    bool modulates =
        stage[D3DTSS_COLOROP] == D3DTOP_MODULATE &&
        ((stage[D3DTSS_COLORARG1] == D3DTA_TEXTURE && isDiffuse(stage[D3DTSS_COLORARG2])) ||
         (isDiffuse(stage[D3DTSS_COLORARG1]) && stage[D3DTSS_COLORARG2] == D3DTA_TEXTURE));
    bool diffuseAlpha =
        (stage[D3DTSS_ALPHAOP] == D3DTOP_SELECTARG1 && isDiffuse(stage[D3DTSS_ALPHAARG1])) ||
        (stage[D3DTSS_ALPHAOP] == D3DTOP_SELECTARG2 && isDiffuse(stage[D3DTSS_ALPHAARG2]));
    return modulates && diffuseAlpha && sampler[D3DSAMP_MINFILTER] == sampler[D3DSAMP_MAGFILTER];
}

bool ScreenQuadFusion::readQuad(D3DPRIMITIVETYPE type, UINT count, UINT stride,
                                const void* vertices, GlTexture* texture, ScreenQuad* quad) {
    if (type != D3DPT_TRIANGLEFAN || count != 4 || stride != STRIDE || texture == nullptr ||
        texture->GetLevelCount() != 1) {
        return false;
    }
    QuadVertex v[4];
    std::memcpy(v, vertices, sizeof v);
    const QuadVertex& a = v[0];
    const QuadVertex& c = v[2];
    bool rectangle =
        v[1].x == c.x && v[1].y == a.y && v[3].x == a.x && v[3].y == c.y && a.x < c.x && a.y < c.y;
    bool wholeTexture = a.u == 0.0f && a.v == 0.0f && v[1].u == 1.0f && v[1].v == 0.0f &&
                        c.u == 1.0f && c.v == 1.0f && v[3].u == 0.0f && v[3].v == 1.0f;
    bool plain = true;
    for (const QuadVertex& vertex : v) {
        // Opaque, one colour, no perspective, inside the depth range.
        plain = plain && vertex.colour == a.colour && (vertex.colour >> 24) == 0xff &&
                vertex.rhw == 1.0f && vertex.z == a.z && vertex.z >= 0.0f && vertex.z <= 1.0f;
    }
    if (!rectangle || !wholeTexture || !plain) {
        return false;
    }
    quad->texture = texture;
    quad->left = a.x;
    quad->top = a.y;
    quad->right = c.x;
    quad->bottom = c.y;
    quad->colour = a.colour;
    std::memcpy(quad->vertices.data(), vertices, quad->vertices.size());
    return true;
}

void ScreenQuadFusion::add(FusedBlend blend, const RenderStates& states, const ScreenQuad& quad) {
    if (quads_.empty()) {
        drawnWith_ = states;
        states_ = states;
        // Every quad is opaque: scaling by its alpha changes nothing, and a plain add is the
        // blender's cheapest.
        if (states_[D3DRS_SRCBLEND] == D3DBLEND_SRCALPHA) {
            states_[D3DRS_SRCBLEND] = D3DBLEND_ONE;
        }
    }
    blend_ = blend;
    quads_.push_back(quad);
    quad.texture->AddRef();
}

void ScreenQuadFusion::clear() {
    for (ScreenQuad& quad : quads_) {
        safeRelease(quad.texture);
    }
    quads_.clear();
}

namespace {

// Pixels of a rectangle inside a target, roughly.
float areaInside(float left, float top, float right, float bottom, float width, float height) {
    float w = std::min(right, width) - std::max(left, 0.0f);
    float h = std::min(bottom, height) - std::max(top, 0.0f);
    return std::max(w, 0.0f) * std::max(h, 0.0f);
}

}  // namespace

bool ScreenQuadFusion::joins(FusedBlend blend, const ScreenQuad& quad, float targetWidth,
                             float targetHeight) const {
    if (quads_.empty()) {
        return true;
    }
    if (blend != blend_ || quads_.size() >= MAX_QUADS) {
        return false;
    }
    std::array<float, 4> box = bounds();
    float covered =
        areaInside(quad.left, quad.top, quad.right, quad.bottom, targetWidth, targetHeight);
    for (const ScreenQuad& held : quads_) {
        covered +=
            areaInside(held.left, held.top, held.right, held.bottom, targetWidth, targetHeight);
    }
    float pass = areaInside(std::min(box[0], quad.left), std::min(box[1], quad.top),
                            std::max(box[2], quad.right), std::max(box[3], quad.bottom),
                            targetWidth, targetHeight);
    return pass <= covered;
}

std::array<float, 4> ScreenQuadFusion::bounds() const {
    std::array<float, 4> box = {quads_[0].left, quads_[0].top, quads_[0].right, quads_[0].bottom};
    for (const ScreenQuad& quad : quads_) {
        box[0] = std::min(box[0], quad.left);
        box[1] = std::min(box[1], quad.top);
        box[2] = std::max(box[2], quad.right);
        box[3] = std::max(box[3], quad.bottom);
    }
    return box;
}

// Which quads need a coverage test (those that do not cover the whole pass, seen from the
// pixels they reach), and whether any channel sums more than one term.
FusedShape ScreenQuadFusion::shape() const {
    FusedShape shape;
    shape.count = int(quads_.size());
    shape.blend = blend_;
    const std::array<float, 4> box = bounds();
    int terms[3] = {0, 0, 0};
    for (std::size_t i = 0; i < quads_.size(); ++i) {
        const ScreenQuad& quad = quads_[i];
        if (quad.left != box[0] || quad.top != box[1] || quad.right != box[2] ||
            quad.bottom != box[3]) {
            shape.tested |= 1u << i;
        }
        for (int channel = 0; channel < 3; ++channel) {
            terms[channel] += ((quad.colour >> (8 * channel)) & 0xff) != 0 ? 1 : 0;
        }
    }
    shape.rounded = terms[0] > 1 || terms[1] > 1 || terms[2] > 1;
    return shape;
}

GlShaderProgram* ScreenQuadFusion::program() {
    const FusedShape wanted = shape();
    auto found = programs_.find(wanted);
    current_ = found != programs_.end() ? &found->second : build(wanted);
    return current_ != nullptr ? current_->program : nullptr;
}

ScreenQuadFusion::Program* ScreenQuadFusion::build(const FusedShape& shape) {
    std::string errors;
    GLuint name = GlShaderProgram::build(fusedVertex(shape.count).c_str(),
                                         fusedFragment(shape).c_str(), &errors);
    if (name == 0) {
        return nullptr;
    }
    Program made;
    made.program = new GlShaderProgram(context_, owner_, name);
    made.targetSize = glGetUniformLocation(name, "fqTargetSize");
    made.maps = glGetUniformLocation(name, "fqMap");
    made.limits = glGetUniformLocation(name, "fqLimit");
    made.colours = glGetUniformLocation(name, "fqColour");
    context_->bindings().program(name);
    for (int i = 0; i < shape.count; ++i) {
        glUniform1i(glGetUniformLocation(name, ("fqTexture" + std::to_string(i)).c_str()), i);
    }
    return &(programs_[shape] = made);
}

// Each quad's edges as the rasteriser places them (the vertex program's arithmetic in float,
// the viewport, then the grid), told as limits on the quad's own texture coordinates.
void ScreenQuadFusion::setUniforms(float targetWidth, float targetHeight, float pixelShift) {
    if (current_ == nullptr) {
        return;
    }
    glUniform2f(current_->targetSize, targetWidth, targetHeight);
    const float offsetX = 2.0f * pixelShift / targetWidth;
    const float offsetY = 2.0f * pixelShift / targetHeight;
    auto windowX = [&](float x) {
        float ndc = x * 2.0f / targetWidth - 1.0f + offsetX;
        return ndc * (targetWidth * 0.5f) + targetWidth * 0.5f;
    };
    auto windowY = [&](float y) {
        float ndc = -(1.0f - y * 2.0f / targetHeight) + offsetY;
        return ndc * (targetHeight * 0.5f) + targetHeight * 0.5f;
    };
    std::vector<float> maps, limits, colours;
    for (const ScreenQuad& quad : quads_) {
        maps.insert(maps.end(), {quad.left, quad.top, 1.0f / (quad.right - quad.left),
                                 1.0f / (quad.bottom - quad.top)});
        float left = windowX(quad.left), right = windowX(quad.right);
        float top = windowY(quad.top), bottom = windowY(quad.bottom);
        limits.insert(limits.end(), {(snapToGrid(left) - left) / (right - left),
                                     (snapToGrid(top) - top) / (bottom - top),
                                     (snapToGrid(right) - left) / (right - left),
                                     (snapToGrid(bottom) - top) / (bottom - top)});
        colours.insert(colours.end(), {float((quad.colour >> 16) & 0xff) / 255.0f,
                                       float((quad.colour >> 8) & 0xff) / 255.0f,
                                       float(quad.colour & 0xff) / 255.0f, 1.0f});
    }
    const GLsizei count = GLsizei(quads_.size());
    glUniform4fv(current_->maps, count, maps.data());
    glUniform4fv(current_->limits, count, limits.data());
    glUniform4fv(current_->colours, count, colours.data());
}

void ScreenQuadFusion::release() {
    clear();
    for (auto& [key, made] : programs_) {
        safeRelease(made.program);
    }
    programs_.clear();
    current_ = nullptr;
}

}  // namespace kestravo
