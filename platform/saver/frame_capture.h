// Finished frames on their way to the screen: the render host hands each picture over just
// before presenting it, so that a headless run can keep it as a picture file.
#pragma once

#include "platform/d3d9/d3d9.h"

namespace kestravo {

class FrameCapture {
  public:
    virtual void capture(IDirect3DDevice9* device, IDirect3DSurface9* backBuffer) = 0;

  protected:
    ~FrameCapture() = default;
};

// Null stops capturing.
void setFrameCapture(FrameCapture* capture);
// Hands the frame to the current capture, if any.
void captureFrame(IDirect3DDevice9* device, IDirect3DSurface9* backBuffer);

}  // namespace kestravo
