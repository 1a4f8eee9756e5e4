// Inside the platform layer only: a shader program's float uniforms kept on the CPU, laid out
// as one instance record (RGBA float texels; a mat4 takes four, anything smaller one). Plain
// draws send the values that changed just before they draw; merged draws copy the whole
// record per instance, so a change of a uniform between them costs no GL call.
#pragma once

#include <epoxy/gl.h>

#include <string>
#include <vector>

#include "platform/d3d9/instanced_shader.h"

namespace kestravo {

class UniformRecord {
  public:
    // Lays out the float uniforms the program uses (location not -1); samplers are kept by
    // name for the instanced program.
    void describe(GLuint program, const std::vector<ShaderUniform>& uniforms);

    // The uniform at a location of the program, or -1 when it is not kept here.
    int find(GLint location) const {
        return location >= 0 && std::size_t(location) < byLocation_.size() ? byLocation_[location]
                                                                           : -1;
    }
    int floatsOf(int uniform) const { return uniforms_[uniform].floats; }
    // False when the values equal what the uniform holds.
    bool differs(int uniform, const float* values) const;
    void set(int uniform, const float* values);
    // Sends the uniforms changed since the last upload to the program (which must be bound).
    void uploadChanged();

    const float* data() const { return values_.data(); }
    int texels() const { return int(values_.size() / 4); }
    const std::vector<InstanceField>& fields() const { return fields_; }

    // Sampler uniforms: the stage each is bound to (-1 until bound).
    struct Sampler {
        std::string name;
        GLint location;
        GLint stage;
    };
    // False when the location is not a sampler kept here or already has that stage.
    bool setSampler(GLint location, GLint stage);
    const std::vector<Sampler>& samplers() const { return samplers_; }

  private:
    struct Uniform {
        GLint location;
        int floats;
        int offset;  // first float in values_
        bool changed;
    };

    std::vector<Uniform> uniforms_;
    std::vector<int> byLocation_;
    std::vector<float> values_;
    std::vector<InstanceField> fields_;
    std::vector<Sampler> samplers_;
    bool anyChanged_ = false;
};

}  // namespace kestravo
