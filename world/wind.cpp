/*
 * Moves the wind vector along a repeating path: each update advances a phase in degrees, and x, y
 * and z follow sines at three, two and one times that phase.
 */
#include "world/wind.h"

#include <cmath>

#include "platform/system/clock.h"

namespace kestravo {

Wind::Wind()
    : vector{0.0f, 0.0f, 0.0f}, phase(static_cast<float>(timeGetTime() % 36000u) * 0.01f) {}

void Wind::update() {
    phase += 0.01f;
    // After about 36000 updates the phase returns to zero, so the path repeats.
    if (phase >= 360.0f) {
        phase = 0.0f;
    }
    const float degrees = 0.017453292f;
    vector.x = 2.0f * std::sin(3.0f * phase * degrees);
    vector.y = std::sin(2.0f * phase * degrees);
    vector.z = 2.0f * std::cos(phase * degrees);
}

}  // namespace kestravo
