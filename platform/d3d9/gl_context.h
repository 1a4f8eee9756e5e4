// Inside the platform layer only: the OpenGL 3.3 core context the device renders with, made
// through EGL on the current display: EGL's X11 platform when an X display is open (window
// surfaces for presenting), the platform of a window system plugged in (Wayland), Mesa's
// surfaceless platform when headless.
#pragma once

#include <epoxy/egl.h>

#include <memory>

#include "platform/d3d9/gl_bindings.h"

namespace kestravo {

// Holds back draws to send them together (a device merging them). Whatever would change what
// held draws read, or the target they draw into, has them sent first.
class HeldDraws {
  public:
    virtual void sendHeldDraws() = 0;

  protected:
    ~HeldDraws() = default;
};

class GlContext {
  public:
    // The context of the current display, made on first use and shared by every device of
    // that display; null when there is no display or no context can be made.
    static std::shared_ptr<GlContext> forCurrentDisplay();
    ~GlContext();
    // Called just before the X display closes: an X11 context lets go of EGL while the
    // connection is still there (devices that outlive it fail their calls from then on).
    static void displayClosing();

    // False once the display it was made for has been closed, replaced or lost.
    bool usable() const;
    // Makes the context current without a surface (rendering goes to framebuffer objects),
    // unless it already is.
    bool makeCurrent();
    // Makes the context current with a window surface, for presenting.
    bool makeCurrentWith(EGLSurface surface);

    bool isX11() const { return x11_; }
    // A surface for a window (an X window by id, or a window of the window system plugged
    // in); EGL_NO_SURFACE on failure.
    EGLSurface createWindowSurface(unsigned long window);
    void destroySurface(EGLSurface surface);
    bool swapBuffers(EGLSurface surface);
    void setSwapInterval(EGLSurface surface, int interval);

    // The holder of draws not yet sent, one at a time: a new holder has the old one's sent.
    void holdDraws(HeldDraws* holder) {
        if (heldDraws_ != holder) {
            sendHeldDraws();
            heldDraws_ = holder;
        }
    }
    void forgetHeldDraws(HeldDraws* holder) {
        if (heldDraws_ == holder) {
            heldDraws_ = nullptr;
        }
    }
    void sendHeldDraws() {
        if (heldDraws_ != nullptr) {
            HeldDraws* holder = heldDraws_;
            heldDraws_ = nullptr;
            holder->sendHeldDraws();
        }
    }

    // What is bound in this context (use it for every bind).
    GlBindings& bindings() { return bindings_; }

    int maxTextureSize() const { return maxTextureSize_; }
    int maxRenderbufferSize() const { return maxRenderbufferSize_; }

  private:
    GlContext() = default;
    bool create();

    int generation_ = 0;
    bool x11_ = false;
    bool native_ = false;  // a window system plugged into the display (Wayland)
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLConfig config_ = nullptr;
    EGLContext context_ = EGL_NO_CONTEXT;
    EGLSurface currentSurface_ = EGL_NO_SURFACE;
    int maxTextureSize_ = 0;
    int maxRenderbufferSize_ = 0;
    GlBindings bindings_;
    HeldDraws* heldDraws_ = nullptr;
};

}  // namespace kestravo
