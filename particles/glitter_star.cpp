/*
 * Simulates a heavy falling star that lays a glitter ember into a fixed ring each frame, then
 * lingers until every ember has burnt out. start sizes the ring from the life and sets how the
 * embers grow and dim. update drifts and fades every slot, moves the head and writes the next
 * ember at trailNext. Once trailNext reaches the end of the ring, the head stops moving and rides
 * on the last ember. Drawing walks the ember chain from newest to oldest, either as interpolated
 * sprites or as a ribbon that update discards every frame and drawRibbon rebuilds on demand.
 */
#include "particles/glitter_star.h"

#include <cmath>

#include "painter/burstel_painter.h"
#include "particles/frame_step.h"
#include "particles/glitter_ember.h"
#include "platform/system/rand.h"

namespace kestravo {

namespace {
// Every ember gets this texture, whatever texture start was given.
constexpr int EMBER_TEXTURE = 4;
// Length of the brightness ramp, in frames of delay; above it no ember is dropped and no smoke
// light is drawn.
constexpr int GLITTER_FADE_IN = 30;

// Multiplies all sixteen entries, the last row and column included, which differs from multiplying
// by a scaling matrix.
D3DXMATRIX scaled(const D3DXMATRIX& a, float factor) {
    D3DXMATRIX m;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            m.m[row][column] = a.m[row][column] * factor;
        }
    }
    return m;
}

// Linear mix: s 0 gives a and s 1 gives b; drawTrail keeps s between 0 and 1.
float blend(float a, float b, float s) {
    return (1.0f - s) * a + s * b;
}

}  // namespace

// drawTrail pairs only 45% of the ring's slots, so a 61-slot ring shows 27 pairs.
GlitterStar::GlitterStar(int mode) : SprayStar(mode) {
    particle.drag = 0.7f;
    trailDensity = 0.45f;
}

void GlitterStar::start(float vx, float vy, float vz, int life, float size, float intensity, float,
                        float aux, float px, float py, float pz, float, float, float, float,
                        int texture, int) {
    // For example, a life of 20 gives 61 slots; at most one ember is dropped per update.
    const int n = 3 * life + 1;
    TrailParticle* ring = allocateRing<GlitterEmber>(n);
    // If allocation fails, no ring is installed; when trail is null, update takes the burnt-out
    // branch and the draw methods return early.
    if (ring != nullptr) {
        installRing(ring, n);
    }
    // colourMode 1 picks colour 0, and any other mode picks colour 1.
    const Colour c = colourMode == 1 ? PickColour(0) : PickColour(1);
    // The angle slot receives the texture number and the delay is fixed at 1; update overwrites
    // the angle every frame before an ember uses it.
    Star::start(vx, vy, vz, life, size, intensity, static_cast<float>(texture), aux, px, py, pz,
                c.red, c.green, c.blue, c.alpha, texture, 1);
    // Embers grow by twice the per-element size step and dim slowly.
    trailSizeStep *= -2.0f;
    // Passed as the intensity step to every ember's fade each frame.
    trailFadeStep = 0.01f;
    // Kept so that the burnt-out branch can scale the head's light by the share of embers still
    // lit.
    startIntensity = intensity;
}

// freeRibbon comes first so that a ribbon drawn this frame is rebuilt from the embers after this
// update. Every slot drifts and fades, including slots not yet written.
void GlitterStar::update(const Wind* wind, const Camera* camera) {
    freeRibbon();
    if (delay > 0) {
        delay -= 1;
    }
    updateTransforms(wind, camera);
    int glowing = 0;
    if (trail != nullptr) {
        for (int i = 0; i < trailLength; ++i) {
            trail[i].drift(wind);
            trail[i].fade(trailSizeStep, trailFadeStep, 0.0f);
            // isDead is false for inactive slots, so undropped slots also count as glowing.
            if (!trail[i].isDead()) {
                glowing += 1;
            }
        }
    }
    if (trail == nullptr || trailNext >= trailLength) {
        // Every ember is out: the invisible head follows the last one and its light tracks
        // the share of embers still glowing.
        trailNext = trailLength;
        // For example, 61 slots with 40 still glowing and a start intensity of 1 give 0.656; the
        // length test avoids dividing by zero.
        particle.intensity = trailLength > 0 ? static_cast<float>(glowing) * startIntensity /
                                                   static_cast<float>(trailLength)
                                             : 0.0f;
        if (trail != nullptr && trailLength > 0) {
            // The smoke light and any later reading of the head's position follow the last ember.
            particle.position = trail[trailLength - 1].position;
        }
        return;
    }
    move(wind);
    // A random whole tenth of a degree from 0 to 359.9, so neighbouring embers are turned
    // differently.
    particle.angle = static_cast<float>(rand() % 3600) * 0.1f * DEGREES_TO_RADIANS;
    // The head dims only while the last of its embers are dropped.
    if (trailLength - trailNext < lifeTotal) {
        particle.intensity -= fadeStep;
        if (particle.intensity <= 0.0f) {
            particle.intensity = 0.0f;
        }
    }
    // Reaching this point means trail is non-null and trailNext is in range, because of the return
    // above.
    if (delay <= GLITTER_FADE_IN) {
        float e = particle.intensity;
        if (delay > 0) {
            // A ramp by a thirtieth per frame: a delay of 15 gives half the intensity.
            e = static_cast<float>(GLITTER_FADE_IN - delay) * particle.intensity * 0.033333335f;
        }
        float size = particle.size * 2.5f;
        D3DXVECTOR3 at = particle.position;
        if (at.y < 0.0f) {
            // Under the ground the ember lies on it at the head's own size.
            size = particle.size;
            at.y = 0.0f;
        }
        trail[trailNext].init(particle.active, size, e, particle.angle, particle.aux, at.x, at.y,
                              at.z, particle.colour.red, particle.colour.green,
                              particle.colour.blue, particle.colour.alpha, EMBER_TEXTURE);
        trailNext += 1;
    }
}

void GlitterStar::move(const Wind* wind) {
    velocity += windVector(wind) * FRAME_SECONDS;
    velocity *= std::exp(-particle.drag * FRAME_SECONDS);
    velocity.y -= 1.29492f;  // four times the gravity step
    particle.position += velocity * FRAME_SECONDS;
}

void GlitterStar::draw(IDirect3DDevice9* device, BurstelPainter* painter) {
    drawTrail(device, painter);
}

// Pairs each ember with the next older one, from the newest back toward slot 0, and stops after
// total pairs. t falls from 1 to 1/total, so older pairs are dimmer and drawn at between full and
// about half scale.
void GlitterStar::drawTrail(IDirect3DDevice9* device, BurstelPainter* painter) {
    const float headSize = particle.size;
    if (trail == nullptr || trailLength < 1 || headSize <= 0.0f) {
        return;
    }
    int n = trailNext - 1;
    // A trailNext of 0 starts from the last slot; if nothing has been written there, the inactive
    // check below ends the walk.
    if (n < 0) {
        n = trailLength - 1;
    }
    // Truncated; if this is 0, the loop does not run and t never divides by zero.
    const int total = static_cast<int>(static_cast<float>(trailLength) * trailDensity);
    int remaining = total;
    while (n > 0 && remaining > 0) {
        const float t = static_cast<float>(remaining) / static_cast<float>(total);
        const TrailParticle& newer = trail[n];
        const TrailParticle& older = trail[n - 1];
        // Stops at the first pair whose older slot holds no ember.
        if (!older.active) {
            return;
        }
        const D3DXVECTOR3 p = newer.position;
        const D3DXVECTOR3 q = older.position;
        const D3DXVECTOR3 pq = q - p;
        // Sprites are spaced about 2.86 head sizes apart. A gap of 10 with head size 1 gives a
        // count of 3.5 and sprites at s 0, 0.286, 0.571 and 0.857.
        const float count = D3DXVec3Length(&pq) * 0.35f / headSize;
        const int m = static_cast<int>(count);
        // Embers at one place add no sprite between them.
        if (count > 0.0f) {
            const D3DXMATRIX world = scaled(newer.transform, (t + 1.0f) * 0.5f);
            for (int k = 0; k <= m; ++k) {
                const float s = static_cast<float>(k) / count;
                const Colour colour{blend(newer.colour.red, older.colour.red, s),
                                    blend(newer.colour.green, older.colour.green, s),
                                    blend(newer.colour.blue, older.colour.blue, s),
                                    blend(newer.colour.alpha, older.colour.alpha, s)};
                painter->drawSprite(
                    SpriteDraw{device, blend(newer.intensity, older.intensity, s) * t,
                               p * (1.0f - s) + q * s, colour, newer.texture, world});
            }
        }
        n -= 1;
        remaining -= 1;
    }
}

// update frees the ribbon every frame, so it is built at most once per update.
void GlitterStar::drawRibbon(IDirect3DDevice9* device, BurstelPainter* painter) {
    if (ribbonVertices == nullptr) {
        buildEmberRibbon();
    }
    submitRibbon(device, painter);
}

// Allocates room for two vertices per slot and walks the same chain as drawTrail. It skips pairs
// whose older ember lies below the ground and gives the first appended pair a brightness of 0.
void GlitterStar::buildEmberRibbon() {
    if (trail == nullptr || trailLength < 1) {
        return;
    }
    ribbonVertices = new (std::nothrow) RibbonVertex[static_cast<std::size_t>(trailLength) * 2];
    if (ribbonVertices == nullptr) {
        return;
    }
    ribbonVertexCount = 0;
    ribbonTexture = 0;
    int n = trailNext - 1;
    if (n < 0) {
        n = trailLength - 1;
    }
    while (n > 0) {
        const TrailParticle& element = trail[n];
        const TrailParticle& older = trail[n - 1];
        if (!older.active) {
            break;
        }
        if (older.position.y >= 0.0f) {
            const float brightness = ribbonVertexCount == 0 ? 0.0f : element.intensity;
            appendRibbonPair(element.position, older.position, packRibbonColour(element.colour),
                             element.size, brightness, 1.0f, 0.5f);
            // Each appended pair with a non-zero texture overwrites this, so the oldest such pair
            // decides the texture.
            if (element.texture != 0) {
                ribbonTexture = element.texture;
            }
        }
        n -= 1;
    }
    // n is now either 0 or the slot just before the walk met an empty slot.
    const TrailParticle& end = trail[n];
    if (ribbonVertexCount > 2 && end.active && end.position.y >= 0.0f) {
        appendRibbonCap(end.position, end.size, end.intensity, 1.0f);
    }
}

void GlitterStar::drawSmokeLight(IDirect3DDevice9* device, BurstelPainter* painter, int texture,
                                 float scale) {
    // Uses the same fade-in ramp as ember dropping. For example, intensity 0.5 at delay 10 gives
    // 0.333, a blink doubles it and a scale of 0.1 then yields 0.667.
    if (delay > GLITTER_FADE_IN || lifeLeft <= 0 || !particle.active) {
        return;
    }
    float value = particle.intensity;
    if (delay > 0) {
        value *= static_cast<float>(GLITTER_FADE_IN - delay) * 0.033333335f;
    }
    if (blinkOn) {
        value *= 2.0f;
    }
    value *= scale * 10.0f;
    painter->drawSmokeSprite(
        SpriteDraw{device, value, particle.position, particle.colour, texture, lightTransform});
}

void GlitterStar::drawReflection(IDirect3DDevice9*, BurstelPainter*) {}

// The ring alone decides, so the star lasts until every dropped ember has died.
bool GlitterStar::isFinished() {
    return ringIsDead();
}

}  // namespace kestravo
