/*
 * Merges screen-space quads that are drawn one after another into fewer GL passes. Each quad is a
 * pre-transformed, opaque, one-colour fan that covers a whole single-level texture. blendOf and
 * stageFits check that the device states allow merging, and readQuad checks the vertices. add
 * collects quads while joins accepts them, and they hold texture references until clear. groups
 * cuts the pass into cells covered by the same quads. For each group, program finds or builds a
 * generated shader that samples and combines those quads, and setUniforms then feeds it their
 * rectangles and colours.
 */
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

// Source i's texture coordinates are a varying, as the quad's own would be: a software
// renderer samples interpolated coordinates fastest, and every operation on a pixel beyond
// sample, multiply and add costs about as much as the sampling.
std::string fusedVertex(int count) {
    std::string text =
        "uniform vec2 fqTargetSize;\nuniform vec4 fqMap[" + std::to_string(count) + "];\n";
    for (int i = 0; i < count; ++i) {
        text += "out vec2 fqTexCoord" + std::to_string(i) + ";\n";
    }
    // Pixel coordinates map to normalised device coordinates with y flipped: with a target 640
    // wide, x = 320 gives 0, and y = 0 gives 1.
    text += R"(void main() {
    vec2 ndc = vec2(inPosition.x * 2.0 / fqTargetSize.x - 1.0,
                    1.0 - inPosition.y * 2.0 / fqTargetSize.y);
    gl_Position = kvToClip(vec4(ndc, inPosition.z, 1.0));
)";
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        // fqMap holds left and top in xy and the reciprocal width and height in zw, so each
        // coordinate runs from 0 at a quad's top-left to 1 at its bottom-right.
        text += "    fqTexCoord" + n + " = (inPosition.xy - fqMap[" + n + "].xy) * fqMap[" + n +
                "].zw;\n";
    }
    return text + "}\n";
}

// Every pixel of a cell is covered by each of the cell's quads: no tests, and rounding only
// where a channel sums more than one term.
std::string fusedFragment(const FusedShape& shape) {
    const std::string n = std::to_string(shape.count);
    std::string text = "uniform vec4 fqColour[" + n + "];\n";
    for (int i = 0; i < shape.count; ++i) {
        const std::string at = std::to_string(i);
        text += "in vec2 fqTexCoord" + at + ";\nuniform sampler2D fqTexture" + at + ";\n";
    }
    text += "void main() {\n";
    // Min starts at white and Add and Max start at black, so the first term always becomes the
    // result.
    text += shape.blend == FusedBlend::Min ? "    vec3 result = vec3(1.0);\n"
                                           : "    vec3 result = vec3(0.0);\n";
    for (int i = 0; i < shape.count; ++i) {
        const std::string at = std::to_string(i);
        text += "    {\n        vec3 t = texture(fqTexture" + at + ", fqTexCoord" + at +
                ").rgb * fqColour[" + at + "].rgb;\n";
        switch (shape.blend) {
            case FusedBlend::Add:
                // Rounding each term to 8 bits copies what a framebuffer would store between
                // separate additive draws. It is used only when some channel sums more than one
                // nonzero term.
                text += shape.rounded ? "        result += floor(t * 255.0 + 0.5) / 255.0;\n"
                                      : "        result += t;\n";
                break;
            case FusedBlend::Max:
                text += "        result = max(result, t);\n";
                break;
            case FusedBlend::Min:
                text += "        result = min(result, t);\n";
                break;
        }
        text += "    }\n";
    }
    // An 8-bit target clamps what is written; the alpha test is off for screen quads.
    return text + "    kvFragColor = vec4(result, 1.0);\n}\n";
}

bool isDiffuse(DWORD argument) {
    // At stage 0 the current colour is the diffuse colour.
    return argument == D3DTA_DIFFUSE || argument == D3DTA_CURRENT;
}

}  // namespace

bool ScreenQuadFusion::blendOf(const RenderStates& s, FusedBlend* blend) {
    // Merging needs alpha blending on, alpha testing off and depth off, because the fused pass
    // writes each pixel once with no tests.
    if (s[D3DRS_ALPHABLENDENABLE] == 0 || s[D3DRS_ALPHATESTENABLE] != 0 ||
        s[D3DRS_ZENABLE] != D3DZB_FALSE) {
        return false;
    }
    switch (s[D3DRS_BLENDOP]) {
        case D3DBLENDOP_ADD:
            *blend = FusedBlend::Add;
            // Additive blends merge only as ONE + ONE, or SRCALPHA + ONE. The source alpha is
            // always 1, since readQuad accepts only opaque vertices.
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
    // Stage 0 must output texture times diffuse in either argument order, and alpha must come from
    // diffuse alone, which the fragment shader reproduces with texture times fqColour.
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
    // Only a four-vertex fan in the QuadVertex layout, drawn with a texture of exactly one level,
    // can be read.
    if (type != D3DPT_TRIANGLEFAN || count != 4 || stride != STRIDE || texture == nullptr ||
        texture->GetLevelCount() != 1) {
        return false;
    }
    QuadVertex v[4];
    std::memcpy(v, vertices, sizeof v);
    const QuadVertex& a = v[0];
    const QuadVertex& c = v[2];
    // The corners are taken as top-left, top-right, bottom-right, bottom-left, with a nonzero
    // width and height.
    bool rectangle =
        v[1].x == c.x && v[1].y == a.y && v[3].x == a.x && v[3].y == c.y && a.x < c.x && a.y < c.y;
    // The texture coordinates must cover the texture from 0 to 1 at the matching corners. The
    // vertex shader rebuilds them from position alone.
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
    // The first quad fixes the states: drawnWith_ keeps them as drawn, and states_ is the copy the
    // fused pass uses.
    if (quads_.empty()) {
        drawnWith_ = states;
        states_ = states;
        // Every quad is opaque: scaling by its alpha changes nothing, and a plain add is the
        // blender's cheapest.
        if (states_[D3DRS_SRCBLEND] == D3DBLEND_SRCALPHA) {
            states_[D3DRS_SRCBLEND] = D3DBLEND_ONE;
        }
    }
    // Every quad shares one blend, because the caller asks joins, which rejects a different blend,
    // before adding.
    blend_ = blend;
    quads_.push_back(quad);
    // The reference keeps the texture alive until clear releases it.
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
    // The rectangle is clipped to 0..width and 0..height, and an extent that goes negative counts
    // as zero.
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
    // An empty batch takes any quad. Otherwise the blend must match and the batch must have room.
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
    // The quads join while their bounding box covers no more pixels than the sum of their areas.
    // Adjacent quads 0..100 and 100..200 (100 high) sum to 20000 and fill a 20000 box, so they
    // join. With 150..250 instead, the box is 25000, so they do not.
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

// The pass split where any quad begins or ends: within a cell the same quads cover every
// pixel, and the rasteriser gives each pixel on a shared edge to exactly one cell, as it
// would give it to a quad or not. Cells with the same quads make one group.
std::vector<FusedGroup> ScreenQuadFusion::groups() const {
    std::vector<float> xs, ys;
    for (const ScreenQuad& quad : quads_) {
        xs.insert(xs.end(), {quad.left, quad.right});
        ys.insert(ys.end(), {quad.top, quad.bottom});
    }
    // The sorted, deduplicated edges form a grid. Quads at x 0..100 and 50..150 give edges 0, 50,
    // 100, 150 and three columns.
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::vector<FusedGroup> found;
    for (std::size_t row = 0; row + 1 < ys.size(); ++row) {
        for (std::size_t column = 0; column + 1 < xs.size(); ++column) {
            const std::array<float, 4> cell = {xs[column], ys[row], xs[column + 1], ys[row + 1]};
            unsigned covering = 0;
            for (std::size_t i = 0; i < quads_.size(); ++i) {
                const ScreenQuad& q = quads_[i];
                if (q.left <= cell[0] && cell[2] <= q.right && q.top <= cell[1] &&
                    cell[3] <= q.bottom) {
                    // Bit i marks quad i. In the example above, the columns get masks 1, 3 and 2,
                    // and each becomes its own group.
                    covering |= 1u << i;
                }
            }
            // Cells that no quad covers are skipped, so the pass leaves them untouched.
            if (covering == 0) {
                continue;
            }
            auto same = std::find_if(found.begin(), found.end(),
                                     [&](const FusedGroup& g) { return g.quads == covering; });
            if (same == found.end()) {
                found.push_back(FusedGroup{covering, {}});
                same = found.end() - 1;
            }
            same->cells.push_back(cell);
        }
    }
    return found;
}

GlShaderProgram* ScreenQuadFusion::program(const FusedGroup& group) {
    FusedShape wanted;
    wanted.blend = blend_;
    // Counts the quads per channel whose colour byte is nonzero; only those channels can sum more
    // than one term.
    int terms[3] = {0, 0, 0};
    for (std::size_t i = 0; i < quads_.size(); ++i) {
        if ((group.quads >> i) & 1u) {
            ++wanted.count;
            for (int channel = 0; channel < 3; ++channel) {
                terms[channel] += ((quads_[i].colour >> (8 * channel)) & 0xff) != 0 ? 1 : 0;
            }
        }
    }
    // Red only plus green only needs no rounding, while two quads both with red do.
    wanted.rounded = terms[0] > 1 || terms[1] > 1 || terms[2] > 1;
    auto found = programs_.find(wanted);
    // current_ is left null when the shader fails to build, and setUniforms then does nothing.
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
    made.colours = glGetUniformLocation(name, "fqColour");
    // The program is bound so that sampler i can be pointed at texture unit i.
    context_->bindings().program(name);
    for (int i = 0; i < shape.count; ++i) {
        glUniform1i(glGetUniformLocation(name, ("fqTexture" + std::to_string(i)).c_str()), i);
    }
    // The stored copy is returned. Pointers into a std::map stay valid when other shapes are
    // inserted later.
    return &(programs_[shape] = made);
}

void ScreenQuadFusion::setUniforms(const FusedGroup& group, float targetWidth, float targetHeight) {
    if (current_ == nullptr) {
        return;
    }
    glUniform2f(current_->targetSize, targetWidth, targetHeight);
    std::vector<float> maps, colours;
    for (std::size_t i = 0; i < quads_.size(); ++i) {
        if (((group.quads >> i) & 1u) == 0) {
            continue;
        }
        const ScreenQuad& quad = quads_[i];
        // The uniforms are packed in the same order as the shader's indexes: the group's quads by
        // rising bit.
        maps.insert(maps.end(), {quad.left, quad.top, 1.0f / (quad.right - quad.left),
                                 1.0f / (quad.bottom - quad.top)});
        // Red is read from bits 16 to 23 and blue from the low byte. Alpha is 1 because every quad
        // is opaque.
        colours.insert(colours.end(), {float((quad.colour >> 16) & 0xff) / 255.0f,
                                       float((quad.colour >> 8) & 0xff) / 255.0f,
                                       float(quad.colour & 0xff) / 255.0f, 1.0f});
    }
    const GLsizei count = GLsizei(colours.size() / 4);
    glUniform4fv(current_->maps, count, maps.data());
    glUniform4fv(current_->colours, count, colours.data());
}

void ScreenQuadFusion::release() {
    // Textures are released first, then every built program. current_ is reset because it points
    // into programs_.
    clear();
    for (auto& [key, made] : programs_) {
        safeRelease(made.program);
    }
    programs_.clear();
    current_ = nullptr;
}

}  // namespace kestravo
