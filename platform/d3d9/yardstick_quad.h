// Inside the platform layer: the yardstick that frame costs are told in, the time of one
// full-screen textured additive quad at the frame's size, drawn with a plain shader on the
// device's own GL context (so the same renderer, threads and load as the frame). A frame's
// time divided by it holds across machines and loads far better than milliseconds.
#pragma once

#include <epoxy/gl.h>

#include "platform/d3d9/d3d9.h"

namespace kestravo {

class GlBindings;

class YardstickQuad {
  public:
    YardstickQuad(int width, int height) : width_(width), height_(height) {}
    YardstickQuad(const YardstickQuad&) = delete;
    YardstickQuad& operator=(const YardstickQuad&) = delete;
    ~YardstickQuad();

    // The best time of `rounds` runs of `quads` quads, in milliseconds per quad; a negative
    // value when the device is not a GL device or GL fails.
    double measure(IDirect3DDevice9* device, int rounds = 3, int quads = 10);

  private:
    bool make(GlBindings& bindings);
    double time(GlBindings& bindings, int rounds, int quads);

    int width_, height_;
    GlBindings* bindings_ = nullptr;  // of the context the objects belong to
    GLuint framebuffer_ = 0, target_ = 0, texture_ = 0, program_ = 0;
    GLuint vertexArray_ = 0, vertices_ = 0;
};

}  // namespace kestravo
