// Which renderer auto takes: the CPU device where OpenGL is a software renderer (Mesa's
// llvmpipe here, with no GPU), the GL device on a GPU; what was asked for wins either way.
#include "platform/d3d9/renderer_choice.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/d3d9/display.h"
#include "platform/d3d9/gl_context.h"

namespace kestravo::testing {
namespace {

class RendererChoiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!isHeadless()) {
            useHeadlessDisplay(1280, 720);
        }
    }
    void TearDown() override { setRendererChoice(RendererChoice::Auto); }
};

TEST_F(RendererChoiceTest, AutoTakesTheCpuWhereGlIsASoftwareRendererAndAskingWins) {
    std::shared_ptr<GlContext> context = GlContext::forCurrentDisplay();
    ASSERT_NE(context, nullptr) << "no EGL surfaceless context (Mesa llvmpipe)";
    ASSERT_TRUE(context->makeCurrent());
    const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::string software;
    for (const char* name : {"llvmpipe", "softpipe", "swrast"}) {
        if (renderer.find(name) != std::string::npos) {
            software = name;
        }
    }

    setRendererChoice(RendererChoice::Auto);
    const RendererDecision automatic = decideRenderer();
    if (!software.empty()) {
        EXPECT_TRUE(automatic.cpu);
        EXPECT_EQ(rendererLine(automatic),
                  "renderer: cpu (GL is " + software + ", a software renderer)");
    } else {
        EXPECT_FALSE(automatic.cpu);
        EXPECT_EQ(rendererLine(automatic), "renderer: gl (GL renderer " + renderer + ")");
    }

    setRendererChoice(RendererChoice::Gl);
    EXPECT_EQ(rendererLine(decideRenderer()), "renderer: gl (asked for)");
    setRendererChoice(RendererChoice::Cpu);
    EXPECT_EQ(rendererLine(decideRenderer()), "renderer: cpu (asked for)");
}

}  // namespace
}  // namespace kestravo::testing
