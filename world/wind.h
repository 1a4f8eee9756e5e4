// A slowly turning wind vector, advanced once per frame by the render host. Every emitter
// adds it to its velocity and the smoke cloud drifts with it.
#pragma once

#include "platform/d3dx/d3dx_math.h"

namespace kestravo {

class Wind {
  public:
    // Starts with no wind and a phase taken from the clock, so every run blows differently.
    Wind();

    // One frame: the phase moves on by a hundredth of a degree and the vector follows it.
    void update();

    D3DXVECTOR3 getVector() const { return vector; }
    float getPhase() const { return phase; }

  private:
    D3DXVECTOR3 vector;  // world units per second
    float phase;         // degrees, 0 <= phase < 360
};

}  // namespace kestravo
