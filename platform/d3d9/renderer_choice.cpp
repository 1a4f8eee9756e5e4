/*
 * Decides whether devices draw with GL or with the CPU renderer. A choice set through
 * setRendererChoice beats KESTRAVO_RENDERER, which beats auto. decideRenderer keeps one decision
 * per display generation. Under auto, decideNow makes a GL context for the current display and
 * reads its renderer name.
 */
#include "platform/d3d9/renderer_choice.h"

#include <epoxy/gl.h>

#include <cstdlib>
#include <optional>

#include "platform/d3d9/display_internal.h"
#include "platform/d3d9/gl_context.h"

namespace kestravo {

namespace {

// Kept in a function: the show's host makes its Direct3D object during static construction.
struct Kept {
    std::optional<RendererChoice> chosen;
    // -1 makes the next decideRenderer decide again; setRendererChoice sets it so that a new
    // choice takes effect.
    int decidedFor = -1;  // the display generation of the decision kept
    RendererDecision decided;
};

Kept& kept() {
    static Kept state;
    return state;
}

constexpr const char* SOFTWARE_RENDERERS[] = {"llvmpipe", "softpipe", "swrast"};

RendererDecision decideNow() {
    const RendererChoice choice = rendererChoice();
    if (choice == RendererChoice::Cpu) {
        return {true, "asked for"};
    }
    if (choice == RendererChoice::Gl) {
        return {false, "asked for"};
    }
    // Under auto the decision needs a working context: if the context cannot be made or made
    // current, the CPU device is chosen.
    std::shared_ptr<GlContext> context = GlContext::forCurrentDisplay();
    if (context == nullptr || !context->makeCurrent()) {
        return {true, "no EGL/OpenGL 3.3 context can be made"};
    }
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // A missing GL_RENDERER string becomes "unknown", which matches no software name, so GL is
    // kept.
    const std::string renderer = name != nullptr ? name : "unknown";
    for (const char* software : SOFTWARE_RENDERERS) {
        if (renderer.find(software) != std::string::npos) {
            // The CPU renderer draws the show faster than Mesa's software renderers do.
            return {true, "GL is " + std::string(software) + ", a software renderer"};
        }
    }
    return {false, "GL renderer " + renderer};
}

}  // namespace

bool parseRendererChoice(const std::string& text, RendererChoice* choice) {
    if (text == "auto") {
        *choice = RendererChoice::Auto;
    } else if (text == "gl") {
        *choice = RendererChoice::Gl;
    } else if (text == "cpu") {
        *choice = RendererChoice::Cpu;
    } else {
        return false;
    }
    return true;
}

void setRendererChoice(RendererChoice choice) {
    kept().chosen = choice;
    kept().decidedFor = -1;
}

RendererChoice rendererChoice() {
    if (kept().chosen) {
        return *kept().chosen;
    }
    RendererChoice fromEnvironment = RendererChoice::Auto;
    if (const char* text = std::getenv("KESTRAVO_RENDERER")) {
        // An unparseable value leaves Auto in place, because parseRendererChoice writes only when
        // it recognises the text.
        parseRendererChoice(text, &fromEnvironment);
    }
    return fromEnvironment;
}

RendererDecision decideRenderer() {
    Kept& state = kept();
    // The GL probe runs once per display generation: repeated calls on one display return the kept
    // decision, and a new display decides again.
    if (state.decidedFor != displayGeneration()) {
        state.decided = decideNow();
        state.decidedFor = displayGeneration();
    }
    return state.decided;
}

std::string rendererLine(const RendererDecision& decision) {
    return std::string("renderer: ") + (decision.cpu ? "cpu" : "gl") + " (" + decision.reason + ")";
}

}  // namespace kestravo
