// Inside the platform layer only: the programs that stand in for the fixed-function pipeline,
// one per combination of the states that shape it (pre-transformed vertices, a texture on
// stage 0, stage 0's colour and alpha operations and arguments). Each is the general program
// with those states made constants, so the compiler drops every branch the combination does
// not take: a software renderer runs each pixel through the branches it does take only.
#pragma once

#include <array>
#include <map>
#include <memory>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/gl_context.h"
#include "platform/d3d9/gl_resources.h"

namespace kestravo {

// Pretransformed (0/1), hasTexture (0/1), then COLOROP, COLORARG1, COLORARG2, ALPHAOP,
// ALPHAARG1, ALPHAARG2 of stage 0, and whether the alpha test can reject anything (0/1).
using FixedFunctionState = std::array<int, 9>;

class FixedFunctionPrograms {
  public:
    FixedFunctionPrograms() = default;
    FixedFunctionPrograms(const FixedFunctionPrograms&) = delete;
    FixedFunctionPrograms& operator=(const FixedFunctionPrograms&) = delete;
    ~FixedFunctionPrograms() { release(); }

    void init(std::shared_ptr<GlContext> context, IDirect3DDevice9* owner) {
        context_ = std::move(context);
        owner_ = owner;
    }
    // The program for these states, built on first use; null when GL cannot build it.
    GlShaderProgram* select(const FixedFunctionState& state);
    // With the selected program bound: its transform and target size, sent where they differ
    // from what it holds.
    void setUniforms(const D3DXMATRIX& transform, float targetWidth, float targetHeight);
    void release();

  private:
    struct Variant {
        GlShaderProgram* program = nullptr;
        GLint transform = -1, targetSize = -1;
        D3DXMATRIX sentTransform{};
        float sentSize[2] = {0.0f, 0.0f};
        bool sent = false;
    };
    Variant* build(const FixedFunctionState& state);

    std::shared_ptr<GlContext> context_;
    IDirect3DDevice9* owner_ = nullptr;
    std::map<FixedFunctionState, Variant> variants_;
    Variant* current_ = nullptr;
};

}  // namespace kestravo
