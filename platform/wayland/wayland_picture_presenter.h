// Shows pictures made on the CPU on a head's Wayland surface, without EGL: each picture is
// written into a wl_shm buffer of the surface's size, where the head's placement puts it (as
// the GL device shows its back buffers, d3d9/head_placement.h), scaled with bilinear filtering
// when the sizes differ, the rest black, then attached, damaged and committed.
//
// Two buffers take turns, and a buffer the compositor still holds (not yet released) is never
// written: while both are held the surface keeps showing the last picture, and the frame is
// not sent. Like an EGL surface that swaps without waiting, the presenter never waits for the
// compositor and asks no frame callbacks: the saver's frame clock paces the show (and a run
// that paces itself by frame callbacks asks them before the frame, which its commit carries).
#pragma once

#include <memory>
#include <vector>

#include "platform/d3d9/head_placement.h"
#include "platform/present/picture_presenter.h"
#include "platform/present/picture_scaler.h"

struct wl_display;
struct wl_shm;

namespace kestravo {

class WaylandScreens;

class WaylandPicturePresenter final : public PicturePresenter {
  public:
    WaylandPicturePresenter(WaylandScreens& screens, wl_display* display, wl_shm* shm, HWND window,
                            HeadPlacement placement);
    ~WaylandPicturePresenter() override;
    WaylandPicturePresenter(const WaylandPicturePresenter&) = delete;
    WaylandPicturePresenter& operator=(const WaylandPicturePresenter&) = delete;

    bool present(const CpuPicture& picture) override;

  private:
    struct ShmBuffer;

    // A buffer of the size the compositor does not hold, made when needed; null when both are
    // held (or none can be made: *failed).
    ShmBuffer* freeBuffer(int width, int height, bool* failed);

    WaylandScreens& screens_;
    wl_display* display_;
    wl_shm* shm_;
    HeadPlacer placer_;
    std::unique_ptr<ShmBuffer> buffers_[2];
    std::vector<RECT> places_;  // where the picture goes in the buffer
    // A scaler per place, so that each keeps its tables frame after frame.
    std::vector<PictureScaler> scalers_;
};

}  // namespace kestravo
