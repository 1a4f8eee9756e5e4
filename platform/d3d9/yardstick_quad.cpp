/*
 * Times one full-target textured quad, additively blended onto an offscreen target of width_ x
 * height_, in milliseconds per quad. measure picks the GL context: the GL device's own, via
 * runBeside, or for a CPU-drawing device the display's context, kept in ownContext_ so the
 * destructor can make it current again. make builds the objects lazily on the first measurement.
 * time draws batches and keeps the fastest round; -1 means nothing was timed.
 */
#include "platform/d3d9/yardstick_quad.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/d3d9/frame_profiler.h"
#include "platform/d3d9/gl_bindings.h"
#include "platform/d3d9/gl_context.h"
#include "platform/d3d9/gl_device.h"

namespace kestravo {

namespace {

const char* const VERTEX = R"(#version 330 core
layout(location = 0) in vec2 p;
layout(location = 1) in vec2 uv;
out vec2 t;
void main() { t = uv; gl_Position = vec4(p, 0, 1); }
)";

const char* const FRAGMENT = R"(#version 330 core
in vec2 t;
uniform sampler2D s;
uniform vec4 c;
out vec4 o;
void main() { o = texture(s, t) * c; }
)";

// Side of the square noise texture, in texels.
constexpr int SOURCE_SIZE = 512;

// Compile status is not read here; a failed shader shows up as the link status that make returns.
GLuint compile(GLenum kind, const char* source) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

}  // namespace

YardstickQuad::~YardstickQuad() {
    // bindings_ is set only by make, so null means no GL objects exist.
    if (bindings_ == nullptr) {
        return;
    }
    // Measured beside a CPU device: the objects are on a context that may not be current.
    if (ownContext_ != nullptr && !(ownContext_->usable() && ownContext_->makeCurrent())) {
        return;
    }
    // Each name is dropped from the bindings cache before GL deletes it, so no binding the cache
    // still records points at a deleted name.
    bindings_->forgetFramebuffer(framebuffer_);
    bindings_->forgetProgram(program_);
    bindings_->forgetVertexArray(vertexArray_);
    bindings_->forgetArrayBuffer(vertices_);
    bindings_->forgetTexture(target_);
    bindings_->forgetTexture(texture_);
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteTextures(1, &target_);
    glDeleteTextures(1, &texture_);
    glDeleteProgram(program_);
    glDeleteVertexArrays(1, &vertexArray_);
    glDeleteBuffers(1, &vertices_);
}

double YardstickQuad::measure(IDirect3DDevice9* device, int rounds, int quads) {
    double best = -1.0;
    auto timeOn = [&](GlBindings& bindings) {
        // Objects are made once, on the first context that measures. Later calls go straight to
        // timing.
        if (bindings_ == nullptr && !make(bindings)) {
            return;
        }
        best = time(bindings, rounds, quads);
    };
    if (auto* gl = dynamic_cast<GlDevice*>(device)) {
        gl->runBeside(timeOn);
        return best;
    }
    // A device drawing on the CPU is measured against the same quad on GL's own context of
    // the display, when there is one.
    if (dynamic_cast<ProfiledRenderer*>(device) != nullptr) {
        std::shared_ptr<GlContext> context = GlContext::forCurrentDisplay();
        // Held draws are sent first, so the queued work of the CPU device is not counted in the
        // first round.
        if (context != nullptr && context->usable() && context->makeCurrent()) {
            context->sendHeldDraws();
            ownContext_ = context;
            timeOn(context->bindings());
        }
    }
    return best;
}

// A noisy 512 x 512 source, magnified onto a target of the frame's size: the work of the
// show's display-size screen quads.
bool YardstickQuad::make(GlBindings& bindings) {
    bindings_ = &bindings;
    glGenTextures(1, &target_);
    bindings.textureForUpload(target_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glGenFramebuffers(1, &framebuffer_);
    bindings.framebuffer(framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_, 0);

    std::vector<GLuint> noise(std::size_t(SOURCE_SIZE) * SOURCE_SIZE);
    for (std::size_t i = 0; i < noise.size(); ++i) {
        // The alpha byte is forced to 0xff, and the 32-bit product of the index wraps and is
        // shifted right by 8 to fill the low 24 colour bits. Each texel is opaque with varying
        // colour.
        noise[i] = 0xff000000u | (GLuint(i) * 2654435761u >> 8);
    }
    glGenTextures(1, &texture_);
    bindings.textureForUpload(texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, SOURCE_SIZE, SOURCE_SIZE, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 noise.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // A single level with a LINEAR minifying filter keeps the texture complete without mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);

    program_ = glCreateProgram();
    GLuint vertex = compile(GL_VERTEX_SHADER, VERTEX);
    GLuint fragment = compile(GL_FRAGMENT_SHADER, FRAGMENT);
    glAttachShader(program_, vertex);
    glAttachShader(program_, fragment);
    glLinkProgram(program_);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    // The program is bound before its uniforms are set, because glUniform writes to the bound
    // program.
    bindings.program(program_);
    glUniform1i(glGetUniformLocation(program_, "s"), GlBindings::UPLOAD_UNIT);
    // Each draw adds at most 0.01 per colour channel, so about 100 quads fit before a channel
    // saturates.
    glUniform4f(glGetUniformLocation(program_, "c"), 0.01f, 0.01f, 0.01f, 1.0f);

    // Two triangles covering clip space from -1 to 1, with texture coordinates from 0 to 1. Each
    // vertex is x, y, u, v: 16 bytes, with uv at byte 8.
    const float full[] = {-1, -1, 0, 0, 1, -1, 1, 0, 1,  1, 1, 1,
                          -1, -1, 0, 0, 1, 1,  1, 1, -1, 1, 0, 1};
    glGenVertexArrays(1, &vertexArray_);
    bindings.vertexArray(vertexArray_);
    glGenBuffers(1, &vertices_);
    bindings.arrayBuffer(vertices_);
    glBufferData(GL_ARRAY_BUFFER, sizeof full, full, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    // Succeeds only when the program linked and the target framebuffer is complete.
    return linked != 0 && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

double YardstickQuad::time(GlBindings& bindings, int rounds, int quads) {
    bindings.framebuffer(framebuffer_);
    bindings.program(program_);
    bindings.textureForUpload(texture_);
    // Sampler object 0 makes the texture's own LINEAR and single-level parameters apply.
    bindings.sampler(GlBindings::UPLOAD_UNIT, 0);
    bindings.vertexArray(vertexArray_);
    bindings.viewport(width_, height_);
    bindings.depth(false, GL_ALWAYS, false);
    bindings.cull(0);
    bindings.blend(true, GL_ONE, GL_ONE, GL_FUNC_ADD, 0);
    // Drains earlier work so the first round times only its own draws.
    glFinish();
    double best = -1.0;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < quads; ++i) {
            glDrawArrays(GL_TRIANGLES, 0, 6);
        }
        // Waits for the GPU, so each round measures finished drawing rather than queued commands.
        glFinish();
        double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count() /
            quads;
        // Keeps the minimum per-quad time. For example, 10 quads finishing in 5 ms give 0.5. Zero
        // rounds leave -1.
        best = best < 0.0 ? ms : std::min(best, ms);
    }
    return best;
}

}  // namespace kestravo
