/*
 * Kicks the star every frame along a random direction, with a strength of half its remaining life,
 * before the base Emitter motion runs. Its smoke light grows as life runs out.
 */
#include "particles/jitter_star.h"

#include <cmath>

#include "painter/burstel_painter.h"
#include "particles/random_tilt.h"

namespace kestravo {

void JitterStar::move(const Wind* wind) {
    // Leans 0 to 179 degrees from upright, so a kick can point anywhere from straight up to nearly
    // straight down.
    const D3DXMATRIX rotation = randomTilt(0, 180);
    const D3DXVECTOR3 up{0.0f, 0.5f * static_cast<float>(lifeLeft), 0.0f};
    velocity += transformed(up, rotation);
    Emitter::move(wind);
}

void JitterStar::drawSmokeLight(IDirect3DDevice9* device, BurstelPainter* painter, int texture,
                                float scale) {
    if (delay > 30 || lifeLeft <= 0 || !particle.active) {
        return;
    }
    const float r = static_cast<float>(lifeLeft) / static_cast<float>(lifeTotal);
    // r is the share of life left. With a scale of 4 at half life, the value is 4 + 2 × 0.75 = 5.5
    // times smokeLightIntensity.
    const float value = (scale + std::sqrt(scale) * (1.0f - r * r)) * smokeLightIntensity();
    painter->drawSmokeSprite(
        SpriteDraw{device, value, particle.position, particle.colour, texture, lightTransform});
}

}  // namespace kestravo
