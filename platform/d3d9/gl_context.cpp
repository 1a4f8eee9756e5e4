#include "platform/d3d9/gl_context.h"

#include <epoxy/gl.h>

#include "platform/d3d9/display.h"
#include "platform/d3d9/display_internal.h"
#include "platform/d3d9/window_system.h"
#include "platform/d3d9/x11_connection.h"

namespace kestravo {

namespace {

// The one context in use; devices keep it alive through their own shared pointers.
std::weak_ptr<GlContext>& sharedContext() {
    static std::weak_ptr<GlContext> context;
    return context;
}

GlContext* boundContext = nullptr;

bool hasClientExtension(const char* name) {
    return epoxy_has_egl_extension(EGL_NO_DISPLAY, name);
}

}  // namespace

std::shared_ptr<GlContext> GlContext::forCurrentDisplay() {
    if (isDisplayLost()) {
        return nullptr;
    }
    std::shared_ptr<GlContext> context = sharedContext().lock();
    if (context != nullptr && context->usable()) {
        return context;
    }
    context.reset(new GlContext());
    if (!context->create()) {
        return nullptr;
    }
    sharedContext() = context;
    return context;
}

bool GlContext::create() {
    generation_ = displayGeneration();
    if (!hasClientExtension("EGL_EXT_platform_base")) {
        return false;
    }
    ::Display* x11 = x11Connection();
    x11_ = x11 != nullptr;
    WindowSystem* native = nativeWindowSystem();
    native_ = native != nullptr;
    if (native_) {
        display_ =
            eglGetPlatformDisplayEXT(native->eglPlatform(), native->eglNativeDisplay(), nullptr);
    } else if (x11_) {
        if (!hasClientExtension("EGL_KHR_platform_x11") &&
            !hasClientExtension("EGL_EXT_platform_x11")) {
            return false;
        }
        display_ = eglGetPlatformDisplayEXT(EGL_PLATFORM_X11_KHR, x11, nullptr);
    } else {
        if (!hasClientExtension("EGL_MESA_platform_surfaceless")) {
            return false;
        }
        display_ =
            eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr)) {
        display_ = EGL_NO_DISPLAY;
        return false;
    }
    if (!epoxy_has_egl_extension(display_, "EGL_KHR_surfaceless_context") ||
        !eglBindAPI(EGL_OPENGL_API)) {
        return false;
    }
    const EGLint configAttributes[] = {
        EGL_SURFACE_TYPE,
        x11_ || native_ ? EGL_WINDOW_BIT : EGL_PBUFFER_BIT,
        EGL_RENDERABLE_TYPE,
        EGL_OPENGL_BIT,
        EGL_RED_SIZE,
        8,
        EGL_GREEN_SIZE,
        8,
        EGL_BLUE_SIZE,
        8,
        EGL_NONE,
    };
    EGLConfig configs[64];
    EGLint count = 0;
    if (!eglChooseConfig(display_, configAttributes, configs, 64, &count) || count < 1) {
        return false;
    }
    // Windows are made with the screen's default visual; a config of another depth could not
    // draw into them.
    config_ = configs[0];
    // A compositor blends a surface by its alpha: the picture is opaque, so the config has
    // none.
    for (EGLint i = 0; native_ && i < count; ++i) {
        EGLint alpha = 0;
        if (eglGetConfigAttrib(display_, configs[i], EGL_ALPHA_SIZE, &alpha) && alpha == 0) {
            config_ = configs[i];
            break;
        }
    }
    if (x11_) {
        VisualID wanted = XVisualIDFromVisual(DefaultVisual(x11, DefaultScreen(x11)));
        for (EGLint i = 0; i < count; ++i) {
            EGLint visual = 0;
            if (eglGetConfigAttrib(display_, configs[i], EGL_NATIVE_VISUAL_ID, &visual) &&
                VisualID(visual) == wanted) {
                config_ = configs[i];
                break;
            }
        }
    }
    const EGLint contextAttributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,
        3,
        EGL_CONTEXT_MINOR_VERSION,
        3,
        EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
        EGL_NONE,
    };
    context_ = eglCreateContext(display_, config_, EGL_NO_CONTEXT, contextAttributes);
    if (context_ == EGL_NO_CONTEXT || !makeCurrent()) {
        return false;
    }
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbufferSize_);
    return glGetError() == GL_NO_ERROR;
}

GlContext::~GlContext() {
    if (boundContext == this) {
        boundContext = nullptr;
    }
    // A context of an X display that has since been closed is left alone: EGL would talk to
    // the dead connection.
    if (display_ == EGL_NO_DISPLAY || ((x11_ || native_) && !usable())) {
        return;
    }
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_ != EGL_NO_CONTEXT) {
        eglDestroyContext(display_, context_);
    }
    // The EGL display is shared by everything on this platform; eglTerminate would pull it
    // away from under a newer context of the same display, so it stays initialised.
}

void GlContext::displayClosing() {
    std::shared_ptr<GlContext> context = sharedContext().lock();
    if (context == nullptr || !(context->x11_ || context->native_) ||
        context->display_ == EGL_NO_DISPLAY || isDisplayLost()) {
        return;
    }
    eglMakeCurrent(context->display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context->context_ != EGL_NO_CONTEXT) {
        eglDestroyContext(context->display_, context->context_);
    }
    eglTerminate(context->display_);
    context->display_ = EGL_NO_DISPLAY;
    context->context_ = EGL_NO_CONTEXT;
    context->currentSurface_ = EGL_NO_SURFACE;
    if (boundContext == context.get()) {
        boundContext = nullptr;
    }
}

bool GlContext::usable() const {
    return display_ != EGL_NO_DISPLAY && generation_ == displayGeneration() && !isDisplayLost();
}

bool GlContext::makeCurrent() {
    if (boundContext == this) {
        return true;
    }
    return makeCurrentWith(currentSurface_);
}

bool GlContext::makeCurrentWith(EGLSurface surface) {
    if (boundContext == this && surface == currentSurface_) {
        return true;
    }
    if (!eglMakeCurrent(display_, surface, surface, context_)) {
        boundContext = nullptr;
        return false;
    }
    boundContext = this;
    currentSurface_ = surface;
    return true;
}

EGLSurface GlContext::createWindowSurface(unsigned long window) {
    if (native_ && usable()) {
        void* nativeWindow = nativeWindowSystem()->eglNativeWindow(HWND(window));
        EGLSurface surface =
            nativeWindow == nullptr
                ? EGL_NO_SURFACE
                : eglCreatePlatformWindowSurfaceEXT(display_, config_, nativeWindow, nullptr);
        // A compositor sends no frame callbacks to a surface it hides, and a swap that waited
        // for one would stall every head and the message loop: the swap never waits, and the
        // frame clock paces the show.
        if (surface != EGL_NO_SURFACE && makeCurrentWith(surface)) {
            eglSwapInterval(display_, 0);
        }
        return surface;
    }
    // Mesa's software path crashes making a surface on a connection that has failed: a round
    // trip first finds out.
    if (!x11_ || !usable() || !checkDisplayConnection()) {
        return EGL_NO_SURFACE;
    }
    Window native = window;
    EGLSurface surface = eglCreatePlatformWindowSurfaceEXT(display_, config_, &native, nullptr);
    return surface;
}

void GlContext::destroySurface(EGLSurface surface) {
    if (surface == EGL_NO_SURFACE || !usable()) {
        return;
    }
    if (surface == currentSurface_) {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
        currentSurface_ = EGL_NO_SURFACE;
    }
    eglDestroySurface(display_, surface);
}

bool GlContext::swapBuffers(EGLSurface surface) {
    // Mesa's software path splits the picture into requests sized by the connection's request
    // limit, which reads as 0 once the connection has failed; the swap then never ends. A
    // failed request earlier in the frame (the window size asked for just before) is enough,
    // so the connection is checked right here, after the last one.
    if (!usable() || (x11_ && !displayConnectionAlive())) {
        return false;
    }
    return eglSwapBuffers(display_, surface);
}

void GlContext::setSwapInterval(EGLSurface surface, int interval) {
    if (usable() && makeCurrentWith(surface)) {
        eglSwapInterval(display_, interval);
    }
}

}  // namespace kestravo
