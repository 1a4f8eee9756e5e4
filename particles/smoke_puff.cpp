/*
 * Moves, fades and draws one smoke puff: SmokeCloud calls init and setLife once, then update every
 * frame until isDead, and draw in the smoke pass.
 */
#include "particles/smoke_puff.h"

#include <cmath>

#include "painter/burstel_painter.h"
#include "particles/frame_step.h"
#include "platform/system/rand.h"

namespace kestravo {

namespace {
// The box outside which smoke has left the world.
constexpr float WORLD_EXTENT = 1000.0f;
}  // namespace

SmokePuff::SmokePuff() {
    // Half the puffs draw on even frames and half on odd ones.
    drawPhase = (rand() % 2 == 0);
    // rand() % 5 of 0 or 1 makes about two puffs in five additive.
    additive = (rand() % 5 <= 1);
}

void SmokePuff::init(bool isActive, float newSize, float newIntensity, float, float newAux, float x,
                     float y, float z, float red, float green, float blue, float alpha,
                     int newTexture) {
    Particle::init(isActive, newSize, newIntensity, static_cast<float>(rand()), newAux, x, y, z,
                   red, green, blue, alpha, newTexture);
    // SmokeCloud passes intensity 1, so peakIntensity is 2.
    peakIntensity = 2.0f * newIntensity;
}

void SmokePuff::setLife(int n) {
    lifeTotal = n;
    lifeLeft = n;
    halfLife = n / 2;
}

void SmokePuff::update(const Wind* wind) {
    if (wind != nullptr) {
        position += wind->getVector() * 0.165f;
    }
    position.y -= 0.0427324f;
    lifeLeft -= 1;
    if (position.y <= 0.0f || position.y > WORLD_EXTENT || std::fabs(position.x) > WORLD_EXTENT ||
        std::fabs(position.z) > WORLD_EXTENT) {
        // Touching the ground or leaving the box kills the puff, and isDead reports it at once.
        lifeLeft = 0;
    }
    // Triangle envelope: with lifeTotal 100 and peakIntensity 2, intensity climbs 0.02 a frame to
    // 1.0 at lifeLeft 50, then falls back to 0.
    if (lifeLeft > halfLife) {
        intensity = static_cast<float>(lifeTotal - lifeLeft) * peakIntensity /
                    static_cast<float>(lifeTotal);
    } else {
        intensity = static_cast<float>(lifeLeft) * peakIntensity / static_cast<float>(lifeTotal);
    }
    size += 0.08f;
    angle = std::fmod(angle + 0.004f, 360.0f);
    setBillboardTransform(transform, size, size, angle);
    // A growing puff never reaches into the water.
    if (position.y - size < 0.0f) {
        position.y = size;
    }
}

void SmokePuff::draw(IDirect3DDevice9* device, BurstelPainter* painter, float dimming) {
    // Set on every puff, because neighbouring puffs may use different blend operations.
    device->SetRenderState(D3DRS_BLENDOP, additive ? D3DBLENDOP_ADD : D3DBLENDOP_REVSUBTRACT);
    if (drawPhase) {
        painter->drawSprite(
            SpriteDraw{device, intensity / dimming, position, colour, texture, transform});
    }
    // The phase flips on every call, so each puff shows every second frame.
    drawPhase = !drawPhase;
}

}  // namespace kestravo
