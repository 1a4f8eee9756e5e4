// Which renderer the devices of Direct3DCreate9 draw with: the GL device, or the CPU device
// (platform/cpu/). Chosen by --renderer or KESTRAVO_RENDERER (auto, gl or cpu; auto when
// neither says): auto takes the CPU device when no EGL/OpenGL 3.3 context can be made or GL
// is a software renderer (llvmpipe, softpipe, swrast), GL otherwise.
#pragma once

#include <string>

namespace kestravo {

enum class RendererChoice { Auto, Gl, Cpu };

// "auto", "gl" or "cpu"; false for anything else.
bool parseRendererChoice(const std::string& text, RendererChoice* choice);
// What was asked for: the last setRendererChoice, else KESTRAVO_RENDERER, else auto.
void setRendererChoice(RendererChoice choice);
RendererChoice rendererChoice();

struct RendererDecision {
    bool cpu = false;
    std::string reason;  // why, in a few words
};

// The renderer devices of the current display are made with, and why; decided on first use
// for each display.
RendererDecision decideRenderer();
// "renderer: cpu (GL is llvmpipe, a software renderer)": the line told at start.
std::string rendererLine(const RendererDecision& decision);

}  // namespace kestravo
