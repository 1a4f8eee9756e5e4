// Inside the platform layer only: what is bound and enabled in a GL context, so that the
// device makes a GL call only when something changes (draws are many and cheap; redundant
// binds and state calls would dominate them). GL state belongs to the context, so this record
// does too; everything that binds or deletes GL objects goes through it.
#pragma once

#include <epoxy/gl.h>

#include <array>

namespace kestravo {

class GlBindings {
  public:
    // Texture units the device's stages use; one more unit is kept for uploads.
    static constexpr int STAGE_UNITS = 8;
    static constexpr int UPLOAD_UNIT = STAGE_UNITS;
    // The unit of the buffer texture that holds the records of instanced draws.
    static constexpr int INSTANCE_UNIT = STAGE_UNITS + 1;

    void framebuffer(GLuint name) {
        if (framebuffer_ != name) {
            glBindFramebuffer(GL_FRAMEBUFFER, name);
            framebuffer_ = name;
        }
    }
    // After a call that bound framebuffers behind our back (blits, presenting).
    void forgetFramebuffer() { framebuffer_ = UNKNOWN; }

    void vertexArray(GLuint name) {
        if (vertexArray_ != name) {
            glBindVertexArray(name);
            vertexArray_ = name;
        }
    }
    void arrayBuffer(GLuint name) {
        if (arrayBuffer_ != name) {
            glBindBuffer(GL_ARRAY_BUFFER, name);
            arrayBuffer_ = name;
        }
    }
    void program(GLuint name) {
        if (program_ != name) {
            glUseProgram(name);
            program_ = name;
        }
    }
    void texture(int unit, GLuint name) {
        if (textures_[unit] != name) {
            activeUnit(unit);
            glBindTexture(GL_TEXTURE_2D, name);
            textures_[unit] = name;
        }
    }
    void bufferTexture(GLuint name) {
        if (bufferTexture_ != name) {
            activeUnit(INSTANCE_UNIT);
            glBindTexture(GL_TEXTURE_BUFFER, name);
            bufferTexture_ = name;
        }
    }
    // Binds a texture for allocation or upload on the spare unit, leaving the stages alone.
    void textureForUpload(GLuint name) { texture(UPLOAD_UNIT, name); }
    void sampler(int unit, GLuint name) {
        if (samplers_[unit] != name) {
            glBindSampler(GLuint(unit), name);
            samplers_[unit] = name;
        }
    }

    // Deleted objects: GL unbinds them, and their names may come back for new objects.
    void forgetTexture(GLuint name) {
        for (GLuint& bound : textures_) {
            if (bound == name) {
                bound = 0;
            }
        }
    }
    void forgetBufferTexture(GLuint name) {
        if (bufferTexture_ == name) {
            bufferTexture_ = UNKNOWN;
        }
    }
    void forgetVertexArray(GLuint name) {
        if (vertexArray_ == name) {
            vertexArray_ = 0;
        }
    }
    void forgetArrayBuffer(GLuint name) {
        if (arrayBuffer_ == name) {
            arrayBuffer_ = 0;
        }
    }
    void forgetProgram(GLuint name) {
        if (program_ == name) {
            program_ = UNKNOWN;
        }
    }
    void forgetFramebuffer(GLuint name) {
        if (framebuffer_ == name) {
            framebuffer_ = UNKNOWN;
        }
    }

    void blend(bool enabled, GLenum source, GLenum dest, GLenum equation, GLuint colour) {
        if (enabled != blendEnabled_ || !known_) {
            enabled ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
            blendEnabled_ = enabled;
        }
        if (!enabled && known_) {
            return;
        }
        if (source != blendSource_ || dest != blendDest_ || !known_) {
            glBlendFunc(source, dest);
            blendSource_ = source;
            blendDest_ = dest;
        }
        if (equation != blendEquation_ || !known_) {
            glBlendEquation(equation);
            blendEquation_ = equation;
        }
        if (colour != blendColour_ || !known_) {
            // D3DCOLOR: alpha, red, green, blue from the top byte down.
            glBlendColor(float((colour >> 16) & 0xff) / 255.0f,
                         float((colour >> 8) & 0xff) / 255.0f, float(colour & 0xff) / 255.0f,
                         float(colour >> 24) / 255.0f);
            blendColour_ = colour;
        }
    }
    void depth(bool test, GLenum func, bool write) {
        if (test != depthTest_ || !known_) {
            test ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
            depthTest_ = test;
        }
        if (func != depthFunc_ || !known_) {
            glDepthFunc(func);
            depthFunc_ = func;
        }
        depthMask(write);
    }
    void depthMask(bool write) {
        if (write != depthWrite_ || !known_) {
            glDepthMask(write ? GL_TRUE : GL_FALSE);
            depthWrite_ = write;
        }
    }
    // face: GL_FRONT or GL_BACK; 0 turns culling off.
    void cull(GLenum face) {
        if (face != cullFace_ || !known_) {
            if (face == 0) {
                glDisable(GL_CULL_FACE);
            } else {
                glEnable(GL_CULL_FACE);
                glCullFace(face);
            }
            cullFace_ = face;
        }
    }
    void viewport(GLsizei width, GLsizei height) {
        if (width != viewportWidth_ || height != viewportHeight_) {
            glViewport(0, 0, width, height);
            viewportWidth_ = width;
            viewportHeight_ = height;
        }
    }
    // The render states above have been set once; until then every call goes to GL.
    void markKnown() { known_ = true; }

  private:
    static constexpr GLuint UNKNOWN = 0xFFFFFFFFu;

    void activeUnit(int unit) {
        if (activeUnit_ != unit) {
            glActiveTexture(GLenum(GL_TEXTURE0 + unit));
            activeUnit_ = unit;
        }
    }

    GLuint framebuffer_ = UNKNOWN;
    GLuint vertexArray_ = UNKNOWN;
    GLuint arrayBuffer_ = UNKNOWN;
    GLuint program_ = UNKNOWN;
    GLuint bufferTexture_ = UNKNOWN;
    int activeUnit_ = -1;
    std::array<GLuint, STAGE_UNITS + 1> textures_ = filled();
    std::array<GLuint, STAGE_UNITS + 1> samplers_ = filled();

    bool known_ = false;
    bool blendEnabled_ = false;
    GLenum blendSource_ = 0, blendDest_ = 0, blendEquation_ = 0;
    GLuint blendColour_ = 0;
    bool depthTest_ = false;
    GLenum depthFunc_ = 0;
    bool depthWrite_ = true;
    GLenum cullFace_ = 1;
    GLsizei viewportWidth_ = -1, viewportHeight_ = -1;

    static std::array<GLuint, STAGE_UNITS + 1> filled() {
        std::array<GLuint, STAGE_UNITS + 1> names;
        names.fill(UNKNOWN);
        return names;
    }
};

}  // namespace kestravo
