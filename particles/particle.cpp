#include "particles/particle.h"

#include <cmath>

#include "painter/burstel_painter.h"

namespace kestravo {

// The product scaling x rotation written out: this runs for every trail element every frame,
// and most sprites are not turned, so the sine and cosine are skipped for angle 0.
D3DXMATRIX makeBillboardTransform(float sx, float sy, float angle) {
    float c = 1.0f;
    float s = 0.0f;
    if (angle != 0.0f) {
        c = std::cos(angle);
        s = std::sin(angle);
    }
    D3DXMATRIX m;
    m.m[0][0] = sx * c;
    m.m[0][1] = sx * s;
    m.m[1][0] = sy * -s;
    m.m[1][1] = sy * c;
    m.m[2][2] = 1.0f;
    m.m[3][3] = 1.0f;
    return m;
}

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
    transform = makeBillboardTransform(size, size, angle);
}

void Particle::draw(IDirect3DDevice9* device, BurstelPainter* painter) const {
    if (!active) {
        return;
    }
    painter->drawSprite(SpriteDraw{device, intensity, position, colour, texture, transform});
}

}  // namespace kestravo
