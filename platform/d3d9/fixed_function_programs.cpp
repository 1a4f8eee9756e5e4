#include "platform/d3d9/fixed_function_programs.h"

#include <cstring>
#include <string>

#include "platform/d3d9/shader_sources.h"

namespace kestravo {

namespace {

// The uniforms of the general program that a variant turns into constants, in the order of
// FixedFunctionState.
constexpr const char* STATE_UNIFORMS[8] = {"ffPretransformed", "ffHasTexture", "ffColorOp",
                                           "ffColorArg1",      "ffColorArg2",  "ffAlphaOp",
                                           "ffAlphaArg1",      "ffAlphaArg2"};

constexpr std::size_t ALPHA_TEST = 8;

// "uniform int NAME;" becomes "const int NAME = value;" for each state the source declares.
// Without an alpha test the colour is written as it is: a software renderer takes a much
// faster path for a program without a discard, and an 8-bit target clamps what it is given.
std::string withConstants(const char* source, const FixedFunctionState& state) {
    std::string text = source;
    if (state[ALPHA_TEST] == 0 && text.find("kvEmit(") != std::string::npos) {
        for (std::size_t at = text.find("kvEmit("); at != std::string::npos;
             at = text.find("kvEmit(", at)) {
            text.replace(at, 7, "ffWrite(");
        }
        text = "void ffWrite(vec4 colour) { kvFragColor = colour; }\n" + text;
    }
    for (std::size_t i = 0; i < ALPHA_TEST; ++i) {
        const std::string declaration = std::string("uniform int ") + STATE_UNIFORMS[i] + ";";
        std::size_t at = text.find(declaration);
        if (at != std::string::npos) {
            text.replace(at, declaration.size(),
                         std::string("const int ") + STATE_UNIFORMS[i] + " = " +
                             std::to_string(state[i]) + ";");
        }
    }
    return text;
}

}  // namespace

GlShaderProgram* FixedFunctionPrograms::select(const FixedFunctionState& state) {
    auto found = variants_.find(state);
    current_ = found != variants_.end() ? &found->second : build(state);
    return current_ != nullptr ? current_->program : nullptr;
}

FixedFunctionPrograms::Variant* FixedFunctionPrograms::build(const FixedFunctionState& state) {
    std::string errors;
    GLuint name =
        GlShaderProgram::build(withConstants(FIXED_FUNCTION_VERTEX, state).c_str(),
                               withConstants(FIXED_FUNCTION_FRAGMENT, state).c_str(), &errors);
    if (name == 0) {
        return nullptr;
    }
    Variant variant;
    variant.program = new GlShaderProgram(context_, owner_, name);
    variant.transform = glGetUniformLocation(name, "ffTransform");
    variant.targetSize = glGetUniformLocation(name, "ffTargetSize");
    context_->bindings().program(name);
    glUniform1i(glGetUniformLocation(name, "ffTexture"), 0);
    return &(variants_[state] = variant);
}

void FixedFunctionPrograms::setUniforms(const D3DXMATRIX& transform, float targetWidth,
                                        float targetHeight) {
    if (current_ == nullptr) {
        return;
    }
    Variant& v = *current_;
    if (!v.sent || std::memcmp(&v.sentTransform, &transform, sizeof transform) != 0) {
        // Rows go in as GL columns, so that GLSL's M * v is Direct3D's v x M.
        glUniformMatrix4fv(v.transform, 1, GL_FALSE, &transform.m[0][0]);
        v.sentTransform = transform;
    }
    if (!v.sent || v.sentSize[0] != targetWidth || v.sentSize[1] != targetHeight) {
        glUniform2f(v.targetSize, targetWidth, targetHeight);
        v.sentSize[0] = targetWidth;
        v.sentSize[1] = targetHeight;
    }
    v.sent = true;
}

void FixedFunctionPrograms::release() {
    for (auto& [state, variant] : variants_) {
        safeRelease(variant.program);
    }
    variants_.clear();
    current_ = nullptr;
}

}  // namespace kestravo
