// Inside the platform layer only: the instanced form of a shader program, for draws the device
// merges into one. Its float uniforms become globals that main fills first, in the vertex
// stage from one record per instance in a buffer texture (indexed by gl_InstanceID), in the
// fragment stage from flat varyings the vertex stage passes on. Sampler uniforms stay.
#pragma once

#include <string>
#include <vector>

namespace kestravo {

struct ShaderUniform {
    std::string type;  // "float", "vec2", "vec3", "vec4", "mat4" or "sampler2D"
    std::string name;
    bool inVertex = false;
    bool inFragment = false;
};

// Floats a uniform of this type holds (0 for a sampler), and the vec4 texels that take them.
int uniformFloats(const std::string& type);
int uniformTexels(const std::string& type);

// The uniforms the two stages declare, one entry per name. False when the sources are not of
// the plain form the instanced form can be made from: every uniform declared alone on its line
// as `uniform TYPE NAME;` with a type above, one `void main(` per stage, no gl_InstanceID.
bool findShaderUniforms(const std::string& vertex, const std::string& fragment,
                        std::vector<ShaderUniform>* uniforms);

// A uniform read per instance: its record starts at this texel.
struct InstanceField {
    ShaderUniform uniform;
    int texel = 0;
};

// Name of the buffer texture of instance records in the instanced sources.
constexpr const char* INSTANCE_DATA_UNIFORM = "kvInstanceData";

// Rewrites the user sources (without preludes) into their instanced form; each instance's
// record is recordTexels RGBA float texels long.
void makeInstancedSources(const std::string& vertex, const std::string& fragment,
                          const std::vector<InstanceField>& fields, int recordTexels,
                          std::string* instancedVertex, std::string* instancedFragment);

}  // namespace kestravo
