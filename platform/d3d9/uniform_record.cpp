/*
 * Keeps a program's float uniforms in one CPU-side array of RGBA float texels. describe lays the
 * array out once from the program's active uniforms. set and differs then work on that copy.
 * uploadChanged sends only what set marked, and setSampler records stage bindings apart from the
 * floats.
 */
#include "platform/d3d9/uniform_record.h"

#include <cstring>

namespace kestravo {

void UniformRecord::describe(GLuint program, const std::vector<ShaderUniform>& uniforms) {
    // Counts texels, not floats. Each uniform starts on a texel boundary, so vec4 a, mat4 b and
    // float c get float offsets 0, 4 and 20, and take 6 texels (24 floats) in all.
    int texel = 0;
    for (const ShaderUniform& uniform : uniforms) {
        GLint location = glGetUniformLocation(program, uniform.name.c_str());
        // Uniforms the linker dropped have no location and take no room in the record.
        if (location < 0) {
            continue;
        }
        // Samplers hold no floats. Their stage starts at -1, so the first setSampler call always
        // reports a change.
        if (uniform.type == "sampler2D") {
            samplers_.push_back({uniform.name, location, -1});
            continue;
        }
        uniforms_.push_back({location, uniformFloats(uniform.type), texel * 4, false});
        fields_.push_back({uniform, texel});
        // byLocation_ grows to the highest location seen, and the gaps are filled with -1, which
        // find reports as not kept.
        if (std::size_t(location) >= byLocation_.size()) {
            byLocation_.resize(std::size_t(location) + 1, -1);
        }
        byLocation_[std::size_t(location)] = int(uniforms_.size() - 1);
        texel += uniformTexels(uniform.type);
    }
    // GL starts every uniform at zero.
    values_.assign(std::size_t(texel) * 4, 0.0f);
}

bool UniformRecord::differs(int uniform, const float* values) const {
    const Uniform& u = uniforms_[uniform];
    // Compares raw bytes, four per float. So -0.0 and 0.0 count as different, and a NaN equals an
    // identical NaN.
    return std::memcmp(&values_[std::size_t(u.offset)], values, std::size_t(u.floats) * 4) != 0;
}

void UniformRecord::set(int uniform, const float* values) {
    Uniform& u = uniforms_[uniform];
    std::memcpy(&values_[std::size_t(u.offset)], values, std::size_t(u.floats) * 4);
    u.changed = true;
    // The flag lets uploadChanged return at once when no set happened since the last upload.
    anyChanged_ = true;
}

void UniformRecord::uploadChanged() {
    if (!anyChanged_) {
        return;
    }
    for (Uniform& u : uniforms_) {
        if (!u.changed) {
            continue;
        }
        const float* v = &values_[std::size_t(u.offset)];
        // Only sizes 1 to 4 are handled one by one. Any other size is sent as one mat4 of 16
        // floats.
        switch (u.floats) {
            case 1:
                glUniform1fv(u.location, 1, v);
                break;
            case 2:
                glUniform2fv(u.location, 1, v);
                break;
            case 3:
                glUniform3fv(u.location, 1, v);
                break;
            case 4:
                glUniform4fv(u.location, 1, v);
                break;
            default:
                // Rows go in as GL columns, so that GLSL's M * v is Direct3D's v x M.
                glUniformMatrix4fv(u.location, 1, GL_FALSE, v);
                break;
        }
        // Flags are cleared only after sending, so a value set again before the next upload is
        // sent once.
        u.changed = false;
    }
    anyChanged_ = false;
}

// A linear search. It returns true only when a kept sampler's stage actually changes, so the
// caller can skip a redundant GL call.
bool UniformRecord::setSampler(GLint location, GLint stage) {
    for (Sampler& sampler : samplers_) {
        if (sampler.location == location) {
            if (sampler.stage == stage) {
                return false;
            }
            sampler.stage = stage;
            return true;
        }
    }
    return false;
}

}  // namespace kestravo
