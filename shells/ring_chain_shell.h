// A string of ring sub-shells released at the burst that all fly on along the shell's own
// path, each with a longer fuse than the one before, so that ring bursts follow the arc one
// after another for about six seconds. Each ring has its own palette colour.
#pragma once

#include "shells/double_burst_shell.h"

namespace kestravo {

class RingChainShell : public DoubleBurstShell {
  public:
    HRESULT build(int sizeClass, int trailClass, bool blinkStars, bool flash) override;
    void burst(const Wind* wind, const Camera* camera) override;
    // Every sub-shell, every frame, at the scale given: the chain is spread out and sparse.
    void drawSmokeLight(IDirect3DDevice9* device, BurstelPainter* painter, int texture,
                        float scale) override;
};

}  // namespace kestravo
