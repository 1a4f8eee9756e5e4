// A star that zigzags: every frame it is kicked in a random direction, as hard as the life
// it has left, so it flies wildly at first and falls like an ordinary star at the end.
#pragma once

#include "particles/emitter.h"

namespace kestravo {

class JitterStar : public Emitter {
  public:
    void move(const Wind* wind) override;
    void drawSmokeLight(IDirect3DDevice9* device, BurstelPainter* painter, int texture,
                        float scale) override;
};

}  // namespace kestravo
