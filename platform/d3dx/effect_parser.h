// Reads the text of an effect file (see effect_format.md) into its parts: parameters with
// defaults, samplers, and techniques of passes with their states and GLSL sources. Works on
// bytes alone; the effect runtime compiles the shaders on a device.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace kestravo {

enum class EffectParameterType { Float, Float2, Float3, Float4, Float4x4, Texture };

// Number of floats a parameter of this type holds (0 for a texture).
int floatCountOf(EffectParameterType type);

struct EffectParameter {
    std::string name;
    EffectParameterType type = EffectParameterType::Float;
    std::array<float, 16> defaults{};  // the first floatCountOf(type) are used
};

struct SamplerStateAssignment {
    D3DSAMPLERSTATETYPE state;
    DWORD value;
};

struct EffectSampler {
    std::string name;
    int textureParameter = -1;  // index into EffectDescription::parameters
    std::vector<SamplerStateAssignment> states;
};

struct RenderStateAssignment {
    D3DRENDERSTATETYPE state;
    DWORD value;
};

struct EffectPass {
    std::string name;
    std::vector<RenderStateAssignment> states;  // in the file's order
    std::string vertexSource;
    std::string fragmentSource;
};

struct EffectTechnique {
    std::string name;
    std::vector<EffectPass> passes;
};

struct EffectDescription {
    std::vector<EffectParameter> parameters;
    std::vector<EffectSampler> samplers;
    std::vector<EffectTechnique> techniques;
};

// Parses an effect file. On failure returns false and a message naming the line.
bool parseEffect(std::string_view text, EffectDescription* effect, std::string* error);

}  // namespace kestravo
