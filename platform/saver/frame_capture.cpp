/*
 * Holds one process-wide capture, replaced by setFrameCapture; captureFrame forwards a frame only
 * when the capture, device and back buffer are all non-null.
 */
#include "platform/saver/frame_capture.h"

namespace kestravo {

namespace {
FrameCapture* currentCapture = nullptr;
}  // namespace

void setFrameCapture(FrameCapture* capture) {
    currentCapture = capture;
}

void captureFrame(IDirect3DDevice9* device, IDirect3DSurface9* backBuffer) {
    if (currentCapture != nullptr && device != nullptr && backBuffer != nullptr) {
        currentCapture->capture(device, backBuffer);
    }
}

}  // namespace kestravo
