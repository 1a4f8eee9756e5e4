// What the saver window's procedure drives: the render host. The host implements it; the
// window procedure above it only ever sees this interface.
#pragma once

#include "platform/system/types.h"

namespace kestravo {

class SaverHost {
  public:
    virtual HRESULT create(HWND window) = 0;
    virtual HRESULT initScene() = 0;
    virtual void renderFrame() = 0;
    virtual void shutdown() = 0;

  protected:
    ~SaverHost() = default;
};

}  // namespace kestravo
