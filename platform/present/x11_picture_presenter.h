// Shows pictures made on the CPU in an X window, one head at a time, as the GL device shows
// its back buffers: the picture where the head's placement puts it (see
// d3d9/head_placement.h; the first head of an adapter group also on the monitors added since),
// scaled with bilinear filtering when the sizes differ, and the rest of the window black. The
// picture travels through shared memory (MIT-SHM) when the server can reach it, otherwise with
// XPutImage (a remote display). No GL is involved.
#pragma once

#include <memory>
#include <vector>

#include "platform/d3d9/head_placement.h"
#include "platform/present/cpu_picture.h"
#include "platform/present/picture_presenter.h"
#include "platform/present/picture_scaler.h"

namespace kestravo {

class X11Image;

class X11PicturePresenter final : public PicturePresenter {
  public:
    enum class Transport { none, sharedMemory, putImage };

    // The head's window (an X window on the display opened by openX11Display) and its
    // placement. With allowSharedMemory false, or KESTRAVO_NO_SHM=1 in the environment, every
    // picture goes by XPutImage.
    X11PicturePresenter(HWND window, HeadPlacement placement, bool allowSharedMemory = true);
    ~X11PicturePresenter() override;
    X11PicturePresenter(const X11PicturePresenter&) = delete;
    X11PicturePresenter& operator=(const X11PicturePresenter&) = delete;

    // Shows the picture (see PicturePresenter). A headless window keeps it where the device
    // has it: nothing is sent.
    bool present(const CpuPicture& picture) override;

    // How the last picture went to the server.
    Transport transport() const { return transport_; }

  private:
    struct WindowLook;

    bool connect();
    void forgetServer(bool displayAlive);
    // An image of the size for the place `index`; false when none can be made.
    bool ensureImage(std::size_t index, int width, int height);
    void fillBars(const std::vector<RECT>& pictures, int windowWidth, int windowHeight);

    HeadPlacer placer_;
    bool allowShared_;
    bool sharedRefused_ = false;
    Transport transport_ = Transport::none;
    std::unique_ptr<WindowLook> look_;  // the window's visual, depth and drawing context
    // Where the picture goes: on its monitor, and for the first head of an adapter group also
    // on each monitor added later. Each place has an image of its own (a shared image must not
    // be written again before the server has read it) and its own scaler's tables.
    struct Place {
        std::unique_ptr<X11Image> image;
        PictureScaler scaler;
    };
    std::vector<Place> places_;
};

}  // namespace kestravo
