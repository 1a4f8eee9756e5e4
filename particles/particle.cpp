/*
 * init sets every field except drag and rebuilds the quad matrix from size and angle. draw hands
 * an active particle to the painter as one sprite.
 */
#include "particles/particle.h"

#include "painter/burstel_painter.h"

namespace kestravo {

void Particle::init(bool isActive, float newSize, float newIntensity, float newAngle, float newAux,
                    float x, float y, float z, float red, float green, float blue, float alpha,
                    int newTexture) {
    active = isActive;
    size = newSize;
    intensity = newIntensity;
    angle = newAngle;
    aux = newAux;
    position = {x, y, z};
    colour = {red, green, blue, alpha};
    texture = newTexture;
    // Square quad: the size is used for both axes, so the matrix must be rebuilt whenever size or
    // angle changes.
    setBillboardTransform(transform, size, size, angle);
}

void Particle::draw(IDirect3DDevice9* device, BurstelPainter* painter) const {
    // Inactive particles are skipped, but particles that have burnt out while still active are
    // still submitted.
    if (!active) {
        return;
    }
    painter->drawSprite(SpriteDraw{device, intensity, position, colour, texture, transform});
}

}  // namespace kestravo
