/*
 * Chooses the presenter for a head's window: the installed native window system's when there is
 * one, otherwise the X11 presenter, which also handles headless windows.
 */
#include "platform/present/picture_presenter.h"

#include "platform/d3d9/display_internal.h"
#include "platform/d3d9/window_system.h"
#include "platform/present/x11_picture_presenter.h"

namespace kestravo {

std::unique_ptr<PicturePresenter> makePicturePresenter(HWND window, HeadPlacement placement) {
    if (WindowSystem* native = nativeWindowSystem()) {
        return native->picturePresenter(window, placement);
    }
    return std::make_unique<X11PicturePresenter>(window, placement);
}

}  // namespace kestravo
