/*
 * Checks parseEffect against the shared sample effect and against a table of broken inputs. A
 * successful parse fills an EffectDescription with parameters, samplers and techniques in the
 * order the text declares them, and the tests read them back by index. A failed parse returns
 * false with an error that names the effect line and the reason. The table drives one
 * parameterised test, and each case's name is built from its what text.
 */
#include "platform/d3dx/effect_parser.h"

#include <gtest/gtest.h>

#include "tests/platform/sample_effect.h"

namespace kestravo {
namespace {

TEST(EffectParser, ReadsParametersSamplersAndPassesInOrder) {
    EffectDescription effect;
    std::string error;
    ASSERT_TRUE(parseEffect(testing::kSampleEffect, &effect, &error)) << error;

    // Indexes follow declaration order: parameter 4 is the texture that the sampler below points
    // at.
    ASSERT_EQ(effect.parameters.size(), 6u);
    EXPECT_EQ(effect.parameters[0].name, "view_proj_matrix");
    EXPECT_EQ(effect.parameters[0].type, EffectParameterType::Float4x4);
    EXPECT_EQ(effect.parameters[1].defaults[0], 0.5f);
    EXPECT_EQ(effect.parameters[3].defaults[3], 1.0f);
    EXPECT_EQ(effect.parameters[4].type, EffectParameterType::Texture);

    ASSERT_EQ(effect.samplers.size(), 1u);
    EXPECT_EQ(effect.samplers[0].name, "Corona");
    // The sampler refers to its texture by index into parameters, not by name.
    EXPECT_EQ(effect.samplers[0].textureParameter, 4);
    ASSERT_EQ(effect.samplers[0].states.size(), 5u);
    EXPECT_EQ(effect.samplers[0].states[0].state, D3DSAMP_ADDRESSU);
    EXPECT_EQ(effect.samplers[0].states[0].value, DWORD{D3DTADDRESS_CLAMP});
    EXPECT_EQ(effect.samplers[0].states[4].value, DWORD{D3DTEXF_LINEAR});

    ASSERT_EQ(effect.techniques.size(), 2u);
    const EffectPass& sprite = effect.techniques[0].passes.at(0);
    EXPECT_EQ(sprite.name, "burstel0");
    ASSERT_EQ(sprite.states.size(), 7u);
    EXPECT_EQ(sprite.states[0].state, D3DRS_ZENABLE);
    EXPECT_EQ(sprite.states[0].value, D3DZB_TRUE);
    EXPECT_EQ(sprite.states[2].state, D3DRS_SRCBLEND);
    EXPECT_EQ(sprite.states[2].value, DWORD{D3DBLEND_ONE});
    EXPECT_EQ(sprite.states[4].value, DWORD{D3DCULL_NONE});
    // Blocks are joined in the order named, each starting at its own line of the file.
    EXPECT_LT(sprite.vertexSource.find("uniform mat4"), sprite.vertexSource.find("void main"));
    // A prefix test: the text must begin with the first block's marker comment and its #line
    // directive, which makes GLSL diagnostics report effect-file line numbers.
    EXPECT_EQ(sprite.vertexSource.rfind("// glsl common\n#line 19\n", 0), 0u);

    const EffectTechnique& light = effect.techniques[1];
    ASSERT_EQ(light.passes.size(), 2u);
    EXPECT_EQ(light.passes[0].states[2].state, D3DRS_ALPHAREF);
    EXPECT_EQ(light.passes[0].states[2].value, 0u);
    EXPECT_EQ(light.passes[0].states[3].value, DWORD{D3DCMP_GREATER});
}

// One row of the error table: what labels the case, text is what gets parsed, and message must
// appear somewhere in the resulting error.
struct BrokenEffect {
    const char* what;
    const char* text;
    const char* message;  // part of the expected error text
};

// googletest calls this to print a parameter, so a failure shows the case label rather than the
// struct's raw bytes.
void PrintTo(const BrokenEffect& broken, std::ostream* out) {
    *out << broken.what;
}

// A smallest valid glsl block named vs, for texts that need a shader block in order to reach a
// later check.
constexpr const char* kShaders = "glsl vs\nvoid main() {}\nendglsl\n";

class EffectParserErrors : public ::testing::TestWithParam<BrokenEffect> {};

// Each broken text must fail, and its error must carry both the line prefix and the case's own
// fragment; the fragment is searched with find, so it may be any part of the message.
TEST_P(EffectParserErrors, FailWithTheLineAndReason) {
    const BrokenEffect& broken = GetParam();
    EffectDescription effect;
    std::string error;
    EXPECT_FALSE(parseEffect(broken.text, &effect, &error));
    EXPECT_NE(error.find("effect line "), std::string::npos) << error;
    EXPECT_NE(error.find(broken.message), std::string::npos) << error;
}

// clang-format off
const BrokenEffect kBrokenEffects[] = {
    {"empty", "", "no technique"},
    {"unknown type", "double x;", "unknown parameter type 'double'"},
    {"missing semicolon", "float x = 1\ntechnique", "line 2: expected ';'"},
    {"bad number", "float x = 1.2.3;", "not a number"},
    {"too few defaults", "float3 x = { 1, 2 };", "expected ','"},
    {"vector without braces", "float4 x = 1;", "needs { }"},
    {"texture default", "texture t = 1;", "texture parameter has no default"},
    {"duplicate parameter", "float x; float4 x;", "'x' is defined twice"},
    {"sampler of a float", "float x; sampler s { Texture = x; }", "not a texture parameter"},
    {"sampler without texture", "sampler s { AddressU = WRAP; }", "names no texture"},
    {"bad sampler value", "texture t; sampler s { Texture = t; MinFilter = CUBIC; }",
     "'CUBIC' is not a value of MINFILTER"},
    {"unknown sampler state", "texture t; sampler s { Texture = t; Border = 1; }",
     "unknown sampler state"},
    {"unterminated glsl", "glsl vs\nvoid main() {}\n", "has no endglsl"},
    {"glsl text on the name line", "glsl vs void main() {}\nendglsl\n", "line after its name"},
    {"unknown render state",
     "glsl vs\nendglsl\ntechnique t { pass p { FOG = TRUE; } }", "unknown render state 'FOG'"},
    {"bad render state value",
     "glsl vs\nendglsl\ntechnique t { pass p { CULLMODE = BACK; } }", "not a value of CULLMODE"},
    {"bad alpha reference",
     "glsl vs\nendglsl\ntechnique t { pass p { ALPHAREF = -1; } }", "not a value of ALPHAREF"},
    {"unknown shader block",
     "technique t { pass p { VertexShader = nothing; } }", "'nothing' is not a glsl block"},
    {"pass without fragment shader",
     "glsl vs\nendglsl\ntechnique t {\n pass p { VertexShader = vs; } }", "line 4: pass 'p' needs"},
    {"technique without pass", "technique t { }", "has no pass"},
    {"unclosed technique", "glsl vs\nendglsl\ntechnique t { pass p { VertexShader = vs;",
     "the end of the file"},
    {"stray symbol", "float x; }", "found '}'"},
    {"binary garbage", "\x01\x02\xff", "expected a parameter"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, EffectParserErrors, ::testing::ValuesIn(kBrokenEffects),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so every
                             // other character becomes '_': "too few defaults" yields
                             // too_few_defaults.
                             std::string name;
                             for (const char* c = info.param.what; *c != 0; ++c) {
                                 // The cast to unsigned char keeps std::isalnum defined for bytes
                                 // above 127.
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

TEST(EffectParser, AcceptsCommentsCaseInsensitiveStatesAndHexIntegers) {
    // One pass mixes a block comment spanning lines, a mixed-case state name, TRUE written in
    // lower case, a hex value and a trailing line comment.
    std::string text = std::string(kShaders) +
                       "/* block\ncomment */ technique t { pass p {\n"
                       "  zEnable = true; BlendFactor = 0xff00ff00; // tail\n"
                       "  VertexShader = vs; FragmentShader = vs; } }";
    EffectDescription effect;
    std::string error;
    ASSERT_TRUE(parseEffect(text, &effect, &error)) << error;
    const EffectPass& pass = effect.techniques[0].passes[0];
    // Only zEnable and BlendFactor count: the VertexShader and FragmentShader assignments are not
    // stored among the render states.
    ASSERT_EQ(pass.states.size(), 2u);
    // Lower-case true reads as 1.
    EXPECT_EQ(pass.states[0].value, 1u);
    EXPECT_EQ(pass.states[1].value, 0xff00ff00u);
}

}  // namespace
}  // namespace kestravo
