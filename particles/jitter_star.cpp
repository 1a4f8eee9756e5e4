#include "particles/jitter_star.h"

#include <cmath>

#include "painter/burstel_painter.h"
#include "particles/frame_step.h"
#include "platform/system/rand.h"

namespace kestravo {

void JitterStar::move(const Wind* wind) {
    const float tilt = static_cast<float>(rand() % 180) * DEGREES_TO_RADIANS;
    const float turn = static_cast<float>(rand() % 360) * DEGREES_TO_RADIANS;
    D3DXMATRIX rotationX;
    D3DXMATRIX rotationY;
    D3DXMATRIX rotation;
    D3DXMatrixRotationX(&rotationX, tilt);
    D3DXMatrixRotationY(&rotationY, turn);
    D3DXMatrixMultiply(&rotation, &rotationX, &rotationY);
    const D3DXVECTOR3 up{0.0f, 0.5f * static_cast<float>(lifeLeft), 0.0f};
    D3DXVECTOR4 kick;
    D3DXVec3Transform(&kick, &up, &rotation);
    velocity += D3DXVECTOR3{kick.x, kick.y, kick.z};
    Emitter::move(wind);
}

void JitterStar::drawSmokeLight(IDirect3DDevice9* device, BurstelPainter* painter, int texture,
                                float scale) {
    if (delay > 30 || lifeLeft <= 0 || !particle.active) {
        return;
    }
    const float r = static_cast<float>(lifeLeft) / static_cast<float>(lifeTotal);
    const float value = (scale + std::sqrt(scale) * (1.0f - r * r)) * smokeLightIntensity();
    painter->drawSmokeSprite(
        SpriteDraw{device, value, particle.position, particle.colour, texture, lightTransform});
}

}  // namespace kestravo
