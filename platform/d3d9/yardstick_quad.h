// Inside the platform layer: the yardstick that frame costs are told in, the time of one
// full-screen textured additive quad at the frame's size, drawn with a plain shader on the
// device's own GL context (so the same renderer, threads and load as the frame). A frame's
// time divided by it holds across machines and loads far better than milliseconds.
#pragma once

#include <epoxy/gl.h>

#include <memory>

#include "platform/d3d9/d3d9.h"

namespace kestravo {

class GlBindings;
class GlContext;

class YardstickQuad {
  public:
    YardstickQuad(int width, int height) : width_(width), height_(height) {}
    YardstickQuad(const YardstickQuad&) = delete;
    YardstickQuad& operator=(const YardstickQuad&) = delete;
    ~YardstickQuad();

    // The best time of `rounds` runs of `quads` quads, in milliseconds per quad, on the GL
    // device's context, or for a CPU device on GL's own context of the display; a negative
    // value for other devices or when GL fails.
    double measure(IDirect3DDevice9* device, int rounds = 3, int quads = 10);

  private:
    bool make(GlBindings& bindings);
    double time(GlBindings& bindings, int rounds, int quads);

    int width_, height_;
    GlBindings* bindings_ = nullptr;         // of the context the objects belong to
    std::shared_ptr<GlContext> ownContext_;  // that context, when not a GL device's
    GLuint framebuffer_ = 0, target_ = 0, texture_ = 0, program_ = 0;
    GLuint vertexArray_ = 0, vertices_ = 0;
};

}  // namespace kestravo
