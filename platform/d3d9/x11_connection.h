// Inside the platform layer only: the X connection opened by openX11Display (display.h),
// shared by the graphics layer and the screen-saver framework. Null when headless or lost.
#pragma once

#include <X11/Xlib.h>

namespace kestravo {

::Display* x11Connection();

}  // namespace kestravo
