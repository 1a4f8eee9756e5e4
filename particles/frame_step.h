// The fixed time step of the simulation and the constants every integrator shares.
#pragma once

#include "platform/d3dx/d3dx_math.h"
#include "world/wind.h"

namespace kestravo {

// Every frame advances the show by this many seconds, whatever the real frame rate.
constexpr float FRAME_SECONDS = 0.033f;
// Gravity (9.81) times one frame step.
constexpr float GRAVITY_STEP = 0.32373f;
// Degrees to radians, in single precision.
constexpr float DEGREES_TO_RADIANS = 0.017453292f;

// The wind's acceleration; no wind source means calm air.
inline D3DXVECTOR3 windVector(const Wind* wind) {
    return wind != nullptr ? wind->getVector() : D3DXVECTOR3{};
}

}  // namespace kestravo
