// The smallest drawable thing of the show: one camera-facing textured quad with a position,
// size, rotation, colour, brightness and texture. It has no motion of its own; emitters,
// trail rings, the star sky and the smoke cloud are built from it.
#pragma once

#include <cmath>

#include "painter/colour.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_math.h"

namespace kestravo {

class BurstelPainter;

// Scale by (sx, sy, 1), then turn by angle about the viewing axis: the shape of a sprite quad.
// The product is written out and kept inline: it runs for every trail element every frame,
// and most sprites are not turned, so the sine and cosine are skipped for angle 0. It writes
// straight into the matrix it is given, entry by entry: the ring fade rebuilds a matrix in
// place, and a built-and-copied temporary costs that loop more than the arithmetic.
inline void setBillboardTransform(D3DXMATRIX& m, float sx, float sy, float angle) {
    float c = 1.0f;
    float s = 0.0f;
    if (angle != 0.0f) {
        c = std::cos(angle);
        s = std::sin(angle);
    }
    m.m[0][0] = sx * c;
    m.m[0][1] = sx * s;
    m.m[0][2] = 0.0f;
    m.m[0][3] = 0.0f;
    m.m[1][0] = sy * -s;
    m.m[1][1] = sy * c;
    m.m[1][2] = 0.0f;
    m.m[1][3] = 0.0f;
    m.m[2][0] = 0.0f;
    m.m[2][1] = 0.0f;
    m.m[2][2] = 1.0f;
    m.m[2][3] = 0.0f;
    m.m[3][0] = 0.0f;
    m.m[3][1] = 0.0f;
    m.m[3][2] = 0.0f;
    m.m[3][3] = 1.0f;
}

inline D3DXMATRIX makeBillboardTransform(float sx, float sy, float angle) {
    D3DXMATRIX m;
    setBillboardTransform(m, sx, sy, angle);
    return m;
}

// A plain record (no virtual table, no heap members) so that rings of particles are one block
// and particles copy with plain assignment.
struct Particle {
    bool active = false;
    D3DXMATRIX transform = makeBillboardTransform(0.0f, 0.0f, 0.0f);
    float size = 0.0f;       // half-width of the quad in world units
    float intensity = 0.0f;  // brightness; zero or less means burnt out
    float angle = 0.0f;      // radians, in the screen plane
    float aux = 0.0f;        // spare value carried from particle to particle
    D3DXVECTOR3 position;
    Colour colour;
    int texture = 0;    // one of the painter's seven sprite textures
    float drag = 1.0f;  // air drag used by the emitters' integrators; init leaves it alone

    void init(bool isActive, float newSize, float newIntensity, float newAngle, float newAux,
              float x, float y, float z, float red, float green, float blue, float alpha,
              int newTexture);
    void draw(IDirect3DDevice9* device, BurstelPainter* painter) const;
    // Only a particle that exists can have burnt out.
    bool isDead() const { return active && (size <= 0.0f || intensity <= 0.0f); }

    bool isActive() const { return active; }
    D3DXMATRIX getTransform() const { return transform; }
    float getIntensity() const { return intensity; }
    D3DXVECTOR3 getPosition() const { return position; }
    Colour getColour() const { return colour; }
    int getTexture() const { return texture; }
};

}  // namespace kestravo
