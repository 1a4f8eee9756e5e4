// What a renderer of our own calls from its Present, once per head: shows a picture made on
// the CPU in the head's window, wherever the window system behind the window is (X11 here,
// others through d3d9/window_system.h), and as the GL device would show its back buffer.
#pragma once

#include <memory>

#include "platform/d3d9/head_placement.h"
#include "platform/present/cpu_picture.h"

namespace kestravo {

class PicturePresenter {
  public:
    virtual ~PicturePresenter() = default;

    // Shows the picture. True when it was shown, or when the head has nothing to show now (its
    // monitor has gone, the window is headless); false when the window system is lost, the
    // window is gone or the picture is empty or malformed (rows shorter than the width, or not
    // a whole number of pixels apart).
    virtual bool present(const CpuPicture& picture) = 0;
};

// The presenter of a head's window on the display in use: the plugged-in window system's, or
// otherwise one for X11 and headless windows. Null when the window system shows no pictures
// made on the CPU.
std::unique_ptr<PicturePresenter> makePicturePresenter(HWND window, HeadPlacement placement);

}  // namespace kestravo
