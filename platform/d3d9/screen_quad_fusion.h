// Inside the platform layer only: fusing consecutive screen quads. A screen quad is a
// pre-transformed, axis-aligned rectangle showing a whole single-level texture times one
// opaque colour (texture stage 0 modulating the diffuse colour), blended without depth onto
// the target by adding (ONE or SRCALPHA onto ONE), MAX or MIN. Such quads are held and drawn
// as one pass whose every pixel samples each source that covers it: the host's colour fringes
// and blurs draw three to eight of them in a row, and on a software renderer each pass over
// the target costs about as much as its sampling.
//
// The picture stays the same: the pass is cut where any quad begins or ends, so that the
// rasteriser decides each pixel's quads by its own rule; texture coordinates are the
// interpolation of each quad's own; and where a channel adds several terms each is rounded to
// 8 bits as the blender would before they are summed, so that the saturating sum of
// non-negative terms comes out the same in one go. MAX and MIN need no rounding: both commute
// with it.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_defaults.h"
#include "platform/d3d9/gl_context.h"
#include "platform/d3d9/gl_resources.h"

namespace kestravo {

enum class FusedBlend { Add, Max, Min };

// What the program of a fused draw must do: sum, or keep the larger or smaller, of `count`
// sources; rounded when a channel adds more than one term.
struct FusedShape {
    int count = 0;
    FusedBlend blend = FusedBlend::Add;
    bool rounded = false;

    auto operator<=>(const FusedShape&) const = default;
};

// Rectangles (left, top, right, bottom) of the pass covered by the same quads (bit i: quad i).
struct FusedGroup {
    unsigned quads = 0;
    std::vector<std::array<float, 4>> cells;
};

struct ScreenQuad {
    GlTexture* texture = nullptr;  // referenced while held
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    D3DCOLOR colour = 0;
    std::array<std::uint8_t, 4 * 28> vertices{};  // as drawn, to draw a lone quad as it came
};

class ScreenQuadFusion {
  public:
    static constexpr int MAX_QUADS = 8;
    // The vertex format and size of a screen quad.
    static constexpr DWORD FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    static constexpr UINT STRIDE = 28;

    ScreenQuadFusion() = default;
    ScreenQuadFusion(const ScreenQuadFusion&) = delete;
    ScreenQuadFusion& operator=(const ScreenQuadFusion&) = delete;
    ~ScreenQuadFusion() { release(); }

    void init(std::shared_ptr<GlContext> context, IDirect3DDevice9* owner) {
        context_ = std::move(context);
        owner_ = owner;
    }

    // The blend of a screen quad under these states; false when they do not allow fusing.
    static bool blendOf(const RenderStates& states, FusedBlend* blend);
    // Whether the stage and sampler states let stage 0 show texture x diffuse as a screen quad
    // does, sampled alike by any lookup at level 0.
    static bool stageFits(const StageStates& stage, const SamplerStates& sampler);
    // Reads a screen quad from a triangle fan of four vertices; false for anything else.
    static bool readQuad(D3DPRIMITIVETYPE type, UINT count, UINT stride, const void* vertices,
                         GlTexture* texture, ScreenQuad* quad);

    bool empty() const { return quads_.empty(); }
    std::size_t size() const { return quads_.size(); }
    const ScreenQuad& quad(std::size_t index) const { return quads_[index]; }
    FusedBlend blend() const { return blend_; }
    // Whether a quad with this blend joins those held (none held: any does, up to the limit)
    // on a target of the given size: not when the pass around them all would reach more
    // pixels than the quads themselves, as for two thin bands along different edges.
    bool joins(FusedBlend blend, const ScreenQuad& quad, float targetWidth,
               float targetHeight) const;
    // The first quad held sets the render states every quad held is drawn with.
    void add(FusedBlend blend, const RenderStates& states, const ScreenQuad& quad);
    RenderStates& states() { return states_; }
    // Whether quads drawn with these states join those held.
    bool heldWith(const RenderStates& states) const { return states == drawnWith_; }
    void clear();

    // The held quads split into groups of cells, each group drawn by one draw of its program
    // (built on first use; null when GL cannot) sampling its quads' textures on stages 0, 1,
    // ... in the order of the quads; setUniforms sets them, with the program bound, for a
    // target of the given size.
    std::vector<FusedGroup> groups() const;
    GlShaderProgram* program(const FusedGroup& group);
    void setUniforms(const FusedGroup& group, float targetWidth, float targetHeight);
    std::array<float, 4> bounds() const;

    void release();

  private:
    struct Program {
        GlShaderProgram* program = nullptr;
        GLint targetSize = -1, maps = -1, colours = -1;
    };
    Program* build(const FusedShape& shape);

    std::shared_ptr<GlContext> context_;
    IDirect3DDevice9* owner_ = nullptr;
    std::vector<ScreenQuad> quads_;
    FusedBlend blend_ = FusedBlend::Add;
    RenderStates states_{};     // what the held quads are sent with
    RenderStates drawnWith_{};  // what they were drawn with
    std::map<FusedShape, Program> programs_;
    Program* current_ = nullptr;
};

}  // namespace kestravo
