/*
 * Drives a head particle through its life and keeps a ring of trail particles behind it. start
 * sets the life, the per-frame fade steps and the delay. Each update moves and dims the head,
 * writes the oldest ring slot and fades the whole ring. The draw methods read the same ring:
 * drawResampledTrail walks it newest to oldest, placing evenly spaced sprites, and buildRibbon
 * turns it into a triangle strip. delay hides the head while it is above FADE_IN_FRAMES and ramps
 * its brightness over the last FADE_IN_FRAMES frames.
 */
#include "particles/emitter.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <typeinfo>

#include "painter/burstel_painter.h"
#include "particles/frame_step.h"
#include "particles/smoke_cloud.h"
#include "platform/system/rand.h"

namespace kestravo {

// freeRing hands the block straight to ::operator delete, so no element destructor can run.
static_assert(std::is_trivially_destructible_v<TrailParticle>,
              "rings are freed as raw blocks without running element destructors");

namespace {

// Delayed emitters stay hidden while more than this many frames are left, and fade in over them.
constexpr int FADE_IN_FRAMES = 30;

// Linear mix: s = 0 gives a, s = 1 gives b, and s = 0.25 gives three quarters of a plus a quarter
// of b. The overloads below apply it per channel and per matrix entry.
D3DXVECTOR3 blend(D3DXVECTOR3 a, D3DXVECTOR3 b, float s) {
    return a * (1.0f - s) + b * s;
}

float blend(float a, float b, float s) {
    return a * (1.0f - s) + b * s;
}

Colour blend(const Colour& a, const Colour& b, float s) {
    return {blend(a.red, b.red, s), blend(a.green, b.green, s), blend(a.blue, b.blue, s),
            blend(a.alpha, b.alpha, s)};
}

D3DXMATRIX blend(const D3DXMATRIX& a, const D3DXMATRIX& b, float s) {
    D3DXMATRIX m;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            m.m[row][column] = blend(a.m[row][column], b.m[row][column], s);
        }
    }
    return m;
}

// Multiplies every entry, the last row and column included. drawResampledTrail uses it to shrink
// trail sprites.
D3DXMATRIX scaled(const D3DXMATRIX& a, float factor) {
    D3DXMATRIX m;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            m.m[row][column] = a.m[row][column] * factor;
        }
    }
    return m;
}

// A ring holds one kind of element throughout. Plain trail particles, by far the most common,
// are faded with a direct call that the compiler can inline, instead of through the table.
void fadeElement(TrailParticle& element, bool plainRing, float sizeStep, float intensityStep,
                 float cap) {
    if (plainRing) {
        // The qualified call skips virtual dispatch. It is right only because update set plainRing
        // from the ring's dynamic type.
        element.TrailParticle::fade(sizeStep, intensityStep, cap);
    } else {
        element.fade(sizeStep, intensityStep, cap);
    }
}

float distance(D3DXVECTOR3 a, D3DXVECTOR3 b) {
    D3DXVECTOR3 d = b - a;
    return D3DXVec3Length(&d);
}

}  // namespace

Emitter::~Emitter() {
    // During destruction a virtual call would resolve to Emitter anyway. Both pointers are nulled
    // after freeing, so an owner's earlier release leaves nothing to free twice.
    Emitter::release();
}

HRESULT Emitter::create(int n, bool blink) {
    // A ring made by create has at least one slot: create(0, ...) builds a one-element ring.
    if (n < 1) {
        n = 1;
    }
    TrailParticle* ring = allocateRing<TrailParticle>(n);
    if (ring == nullptr) {
        // installRing is not reached, so any previous ring stays installed.
        return E_FAIL;
    }
    installRing(ring, n);
    blinkEnabled = blink;
    return S_OK;
}

void Emitter::release() {
    freeRing();
    freeRibbon();
}

void Emitter::start(float vx, float vy, float vz, int life, float size, float intensity,
                    float angle, float aux, float px, float py, float pz, float red, float green,
                    float blue, float alpha, int texture, int newDelay) {
    // Clearing the latch makes hasBurntOut consult isFinished again for the new flight.
    burntOut = false;
    velocity = {vx, vy, vz};
    lifeLeft = life;
    lifeTotal = life;
    // The head dims by the same amount each update and reaches zero when lifeLeft does: intensity
    // 1.0 over life 50 gives 0.02 per frame.
    fadeStep = intensity / static_cast<float>(life);
    particle.init(true, size, intensity, angle, aux, px, py, pz, red, green, blue, alpha, texture);
    delay = newDelay;
    // Trail elements shrink and dim to zero over trailLength fades: size 2 with a 10-slot ring
    // loses 0.2 per frame.
    trailSizeStep = size * (1.0f / static_cast<float>(trailLength));
    trailFadeStep = intensity * (1.0f / static_cast<float>(trailLength));
    // A long delay emits nothing here; update starts emitting once delay is down to
    // FADE_IN_FRAMES.
    if (delay > FADE_IN_FRAMES) {
        return;
    }
    // Only this first element takes the head's texture; the ones update emits use texture 0.
    emitTrailParticle(particle.size, visibleIntensity(), particle.position, particle.texture);
}

void Emitter::update(const Wind* wind, const Camera* camera) {
    // Last frame's strip is dropped first, so the next drawRibbon rebuilds it from the ring as
    // this update leaves it.
    freeRibbon();
    move(wind);
    updateTransforms(wind, camera);
    particle.intensity -= fadeStep;
    lifeLeft -= 1;

    // Taken before delay counts down, so the new element and the fade-in branch below share one
    // value.
    const float fadeInIntensity = visibleIntensity();
    if (delay <= FADE_IN_FRAMES) {
        // Each emission overwrites the oldest slot and moves trailNext on, so afterwards trailNext
        // again names the oldest element.
        emitTrailParticle(particle.size, fadeInIntensity, particle.position, 0);
    }
    if (delay > 0) {
        delay -= 1;
    }

    if (trail != nullptr) {
        // The ring holds a single kind, so one type check picks the call for all its elements.
        const bool plainRing = typeid(*trail) == typeid(TrailParticle);
        if (delay <= 0) {
            // Oldest to newest: the trail dims linearly towards its tail.
            const float intensity = particle.intensity;
            // Starting at trailNext walks oldest to newest. With 4 slots and head intensity 0.8,
            // the caps are 0, 0.2, 0.4 and 0.6.
            int slot = trailNext;
            for (int i = 0; i < trailLength; ++i) {
                const float cap =
                    static_cast<float>(i) * intensity / static_cast<float>(trailLength);
                fadeElement(trail[slot], plainRing, trailSizeStep, trailFadeStep, cap);
                if (++slot >= trailLength) {
                    slot = 0;
                }
            }
        } else {
            // Still fading in: the whole ring carries the ramped brightness.
            for (int i = 0; i < trailLength; ++i) {
                // There is no intensity step and one shared cap, so slot order does not matter
                // here.
                fadeElement(trail[i], plainRing, trailSizeStep, 0.0f, fadeInIntensity);
            }
        }
    }
    // Runs after the delay count, so blinking can begin on the frame delay reaches zero.
    updateBlink();
}

void Emitter::move(const Wind* wind) {
    // Velocity is in units per second and changes first. The position then moves with the new
    // velocity.
    velocity += windVector(wind) * FRAME_SECONDS;
    velocity.y -= GRAVITY_STEP;
    // Drag 3 keeps exp(-3 × 0.033) ≈ 0.906 of the speed each frame.
    velocity *= std::exp(-particle.drag * FRAME_SECONDS);
    particle.position += velocity * FRAME_SECONDS;
}

void Emitter::draw(IDirect3DDevice9* device, BurstelPainter* painter) {
    // The trail is drawn even while the head is hidden or inactive, so it can outlast the head.
    drawTrail(device, painter);
    if (delay > FADE_IN_FRAMES || !particle.active) {
        return;
    }
    // While blinking, the head is drawn at a fixed 0.5 with a lightened colour rather than at its
    // faded intensity.
    const bool blinkLook = blinkOn && lifeLeft > 0;
    drawHeadSprite(device, painter, blinkLook ? 0.5f : visibleIntensity(), particle.texture,
                   particle.transform, blinkLook);
}

void Emitter::drawTrail(IDirect3DDevice9* device, BurstelPainter* painter) {
    drawResampledTrail(device, painter, true, 2.5f, false);
}

void Emitter::drawRibbon(IDirect3DDevice9* device, BurstelPainter* painter) {
    // update frees the strip each frame, so the first draw of a frame builds it and later ones
    // reuse it. If allocation fails it stays null and submitRibbon does nothing.
    if (ribbonVertices == nullptr) {
        buildRibbon();
    }
    submitRibbon(device, painter);
}

void Emitter::drawSmokeLight(IDirect3DDevice9* device, BurstelPainter* painter, int texture,
                             float scale) {
    if (delay > FADE_IN_FRAMES || lifeLeft <= 0 || !particle.active) {
        return;
    }
    // r runs from 1 toward 0, so 1 - r² grows toward 1: scale 1 at half life gives 1 + sqrt(0.75)
    // ≈ 1.87 times the light intensity.
    const float r = static_cast<float>(lifeLeft) / static_cast<float>(lifeTotal);
    const float value = (scale + std::sqrt((1.0f - r * r) * scale)) * smokeLightIntensity();
    painter->drawSmokeSprite(
        SpriteDraw{device, value, particle.position, particle.colour, texture, lightTransform});
}

void Emitter::drawSceneLight(IDirect3DDevice9* device, BurstelPainter* painter, int texture) {
    if (delay > FADE_IN_FRAMES || lifeLeft <= 0 || !particle.active) {
        return;
    }
    float value = visibleIntensity();
    if (blinkOn) {
        value *= 2.0f;
    }
    painter->drawLightSprite(LightDraw{device, value, particle.position, particle.colour, texture});
}

void Emitter::drawReflection(IDirect3DDevice9* device, BurstelPainter* painter) {
    // The hook runs before the visibility checks, so subclasses get it even on frames with nothing
    // to reflect.
    beforeReflection(device, painter);
    if (delay > FADE_IN_FRAMES || lifeLeft <= 0 || !particle.active) {
        return;
    }
    // Reflections get twice the head's brightness; a blinking head gives 2 × 0.5 = 1.
    const float intensity = blinkOn ? 0.5f : visibleIntensity();
    drawHeadSprite(device, painter, 2.0f * intensity, particle.texture, particle.transform,
                   blinkOn);
}

void Emitter::beforeReflection(IDirect3DDevice9*, BurstelPainter*) {}

bool Emitter::isFinished() {
    // A fading trail keeps the emitter unfinished after the head is dead.
    return particle.isDead() && ringIsDead();
}

void Emitter::emitSmoke(SmokeCloud* smoke, int interval) {
    // interval 0 is refused here before it can reach the modulo below.
    if (lifeLeft <= 0 || particle.intensity <= 0.0f || interval == 0) {
        return;
    }
    // With life 100 and interval 10, lifeLeft 50 adds the puff with 0, and 95, 85, …, 5 add puffs
    // with 24.
    if (lifeLeft == lifeTotal / 2) {
        smoke->addPuff(particle, 0);
    } else if (lifeLeft % interval == interval / 2) {
        smoke->addPuff(particle, 24);
    }
}

void Emitter::updateTransforms(const Wind*, const Camera*) {
    // The head matrix is built at 1× the particle size and the light matrix at 70×. Wind and
    // camera are not read here.
    rebuildTransforms(1.0f, 70.0f);
}

void Emitter::installRing(TrailParticle* ring, int n) {
    freeRing();
    trail = ring;
    trailLength = n;
    // Indexes into the old ring mean nothing in the new one.
    trailNext = 0;
}

void Emitter::freeRing() {
    ::operator delete(trail);
    trail = nullptr;
}

void Emitter::freeRibbon() {
    delete[] ribbonVertices;
    ribbonVertices = nullptr;
}

float Emitter::visibleIntensity() const {
    // 0.033333335 is 1/30: delay 20 gives 10/30, a third of the intensity, and delay 0 gives all
    // of it. Above FADE_IN_FRAMES the full value comes back, and the draw methods hide the head
    // there themselves.
    if (delay > 0 && delay <= FADE_IN_FRAMES) {
        return static_cast<float>(FADE_IN_FRAMES - delay) * particle.intensity * 0.033333335f;
    }
    return particle.intensity;
}

float Emitter::smokeLightIntensity() const {
    float intensity = particle.intensity;
    if (delay > 0 && delay <= FADE_IN_FRAMES) {
        // The base runs from 0.5 at delay 30 to about 0.98 at delay 1. The smoke light therefore
        // starts near 0.84 of full rather than at zero.
        intensity =
            particle.intensity *
            std::pow(static_cast<float>(FADE_IN_FRAMES - delay) * 0.016666668f + 0.5f, 0.25f);
    }
    if (blinkOn) {
        intensity *= 2.0f;
    }
    return intensity;
}

void Emitter::emitTrailParticle(float size, float intensity, D3DXVECTOR3 position, int texture) {
    if (trail == nullptr || trailLength < 1) {
        return;
    }
    trail[trailNext].init(particle.active, size, intensity, particle.angle, particle.aux,
                          position.x, position.y, position.z, particle.colour.red,
                          particle.colour.green, particle.colour.blue, particle.colour.alpha,
                          texture);
    advanceTrailNext();
}

void Emitter::advanceTrailNext() {
    trailNext += 1;
    // Wraps at the ring's end, and also resets a negative index to slot 0.
    if (trailNext >= trailLength || trailNext < 0) {
        trailNext = 0;
    }
}

void Emitter::updateBlink() {
    // Delayed or non-blinking emitters leave blinkOn as it was.
    if (delay > 0 || !blinkEnabled) {
        return;
    }
    if (lifeLeft <= static_cast<int>(static_cast<float>(lifeTotal) * 0.1f)) {
        // With life 100 this starts at lifeLeft 10. A lit head stays lit with chance 25 in 100, so
        // three in four lit runs last one frame; a dark head lights with chance 50 in 100.
        blinkOn = blinkOn ? (rand() % 100 < 25) : (rand() % 100 < 50);
    }
}

bool Emitter::ringIsDead() const {
    // Without a ring, isFinished depends on the head alone.
    if (trail == nullptr) {
        return true;
    }
    for (int i = 0; i < trailLength; ++i) {
        if (!trail[i].isDead()) {
            return false;
        }
    }
    return true;
}

void Emitter::rebuildTransforms(float headScale, float lightScale) {
    // The floats are compared exactly: any change of size or angle rebuilds both matrices.
    if (particle.size == cachedSize && particle.angle == cachedAngle) {
        return;
    }
    cachedSize = particle.size;
    cachedAngle = particle.angle;
    particle.transform = makeBillboardTransform(headScale * particle.size,
                                                headScale * particle.size, particle.angle);
    lightTransform =
        makeBillboardTransform(lightScale * particle.size, lightScale * particle.size, 0.0f);
}

void Emitter::drawResampledTrail(IDirect3DDevice9* device, BurstelPainter* painter,
                                 bool stopWhereShrunk, float spacing, bool shrinkToTail) {
    const float headSize = particle.size;
    // headSize also divides the sprite count below, so it must be positive.
    if (trail == nullptr || trailLength < 1 || headSize <= 0.0f) {
        return;
    }
    // b starts at the newest element, the slot just before trailNext.
    int b = trailNext - 1;
    if (b < 0) {
        b = trailLength - 1;
    }
    // The count is truncated: at trailDensity 0.3, a 20-slot ring draws up to 6 segments and a
    // ring under 4 slots draws none.
    const int total = static_cast<int>(static_cast<float>(trailLength) * trailDensity);
    int remaining = total;
    float carry = 0.0f;
    for (;;) {
        int f = b - 1;
        if (f < 0) {
            f = trailLength - 1;
        }
        const TrailParticle& newer = trail[b];
        const TrailParticle& older = trail[f];
        // The walk stops before the segment into the oldest slot, at an inactive older element,
        // after total segments, or, when asked, where a newer element has shrunk away.
        if (f == trailNext || remaining < 1 || !older.active ||
            (stopWhereShrunk && newer.size <= 0.0f)) {
            return;
        }
        // t falls from 1 on the newest segment to 1/total on the last, scaling intensity and,
        // through shrink, size.
        const float t = static_cast<float>(remaining) / static_cast<float>(total);

        D3DXVECTOR3 startPosition = newer.position;
        float startIntensity = newer.intensity;
        Colour startColour = newer.colour;
        D3DXMATRIX startTransform = newer.transform;
        float dist = distance(startPosition, older.position);

        if (carry > 0.0f) {
            // The last sprite of the previous segment fell past its end: start that far in.
            const float u = carry / dist;
            // A leftover longer than the whole segment skips it without drawing or counting it. A
            // zero-length segment lands here too, since u is infinite.
            if (u >= 1.0f) {
                carry -= dist;
                b = f;
                continue;
            }
            startPosition = blend(newer.position, older.position, u);
            startIntensity = blend(newer.intensity, older.intensity, u);
            startColour = blend(newer.colour, older.colour, u);
            startTransform = blend(newer.transform, older.transform, u);
            dist = distance(startPosition, older.position);
        }

        // Spacing 2.5 with head size 1 puts one sprite every 0.4 units.
        const float count = dist * spacing / headSize;
        const int n = static_cast<int>(count);
        carry = 0.0f;
        if (count > 0.0f) {
            const float shrink = shrinkToTail ? t : 0.5f * (1.0f + t);
            // k stops at n, so s stays at or below 1.
            for (int k = 0; k <= n; ++k) {
                const float s = static_cast<float>(k) / count;
                const float intensity = blend(startIntensity, older.intensity, s);
                painter->drawSprite(
                    SpriteDraw{device, intensity * t, blend(startPosition, older.position, s),
                               blend(startColour, older.colour, s), newer.texture,
                               scaled(blend(startTransform, older.transform, s), shrink)});
            }
            // m steps reach the first point at or past the end, and carry is how far past. At dist
            // 1.76 and count 4.4, sprites come every 0.4, so the next segment starts 0.24 in.
            const int m = (count == static_cast<float>(n)) ? n : n + 1;
            carry = dist * (static_cast<float>(m) / count) - dist;
        }
        b = f;
        remaining -= 1;
    }
}

void Emitter::buildRibbon() {
    if (trail == nullptr || trailLength < 1) {
        return;
    }
    // Room for every pair the walk can write: at most trailLength - 1 pairs plus the cap.
    ribbonVertices = new (std::nothrow) RibbonVertex[static_cast<std::size_t>(trailLength) * 2];
    if (ribbonVertices == nullptr) {
        return;
    }
    ribbonVertexCount = 0;
    ribbonTexture = 0;

    int a = trailNext - 1;
    if (a < 0) {
        a = trailLength - 1;
    }
    for (;;) {
        int p = a - 1;
        if (p < 0) {
            p = trailLength - 1;
        }
        // Stops before the oldest slot, at an inactive older neighbour, or at a newer element that
        // has shrunk away.
        if (p == trailNext || !trail[p].active || trail[a].size <= 0.0f) {
            break;
        }
        const TrailParticle& element = trail[a];
        if (element.position.y >= 0.0f) {
            // Below the water an element is left out, but the strip goes on.
            const float fade =
                1.0f - static_cast<float>(ribbonVertexCount) / static_cast<float>(2 * trailLength);
            const float brightness = std::min(element.intensity * 0.5f, fade);
            const float v = ribbonVertexCount == 0 ? 0.0f : 0.5f;
            appendRibbonPair(element.position, trail[p].position, packRibbonColour(element.colour),
                             element.size, brightness, 0.0f, v);
            // The whole strip draws with one texture: the oldest nonzero one among the appended
            // elements.
            if (element.texture != 0) {
                ribbonTexture = element.texture;
            }
        }
        a = p;
    }

    // a is where the walk stopped; that element's own pair was not written.
    const TrailParticle& end = trail[a];
    if (ribbonVertexCount > 2 && (end.active || end.size <= 0.0f) && end.position.y >= 0.0f) {
        appendRibbonCap(end.position, 0.0f, 0.0f, 0.0f);
    }
}

void Emitter::appendRibbonPair(D3DXVECTOR3 position, D3DXVECTOR3 neighbour, D3DCOLOR colour,
                               float halfWidth, float brightness, float firstU, float v) {
    RibbonVertex* pair = ribbonVertices + ribbonVertexCount;
    pair[0] = RibbonVertex{position, neighbour, colour, firstU, v, halfWidth, brightness};
    pair[1] = RibbonVertex{position, neighbour, colour, 1.0f - firstU, v, -halfWidth, brightness};
    ribbonVertexCount += 2;
}

void Emitter::appendRibbonCap(D3DXVECTOR3 end, float halfWidth, float brightness, float firstU) {
    RibbonVertex* pair = ribbonVertices + ribbonVertexCount;
    const D3DXVECTOR3 last = pair[-2].position;
    // The cap continues the last step: a last pair at x 0 and an end at x 1 give x 2, with
    // neighbour x 3.
    const D3DXVECTOR3 position = end * 2.0f - last;
    const D3DXVECTOR3 neighbour = end * 3.0f - last * 2.0f;
    // The copy keeps the last pair's colour, and the fields below overwrite the rest.
    pair[0] = pair[-2];
    pair[1] = pair[-1];
    for (int i = 0; i < 2; ++i) {
        pair[i].position = position;
        pair[i].neighbour = neighbour;
        pair[i].brightness = brightness;
        pair[i].v = 0.5f;
    }
    pair[0].halfWidth = halfWidth;
    pair[1].halfWidth = -halfWidth;
    pair[0].u = firstU;
    pair[1].u = 1.0f - firstU;
    ribbonVertexCount += 2;
}

void Emitter::submitRibbon(IDirect3DDevice9* device, BurstelPainter* painter) {
    if (ribbonVertices == nullptr || ribbonVertexCount <= 2) {
        return;
    }
    painter->selectSpriteTexture(ribbonTexture);
    device->SetFVF(RIBBON_FVF);
    for (int i = 0; i < 2; ++i) {
        // A strip of N vertices holds N - 2 triangles.
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, static_cast<UINT>(ribbonVertexCount - 2),
                                ribbonVertices, RIBBON_STRIDE);
    }
}

void Emitter::drawHeadSprite(IDirect3DDevice9* device, BurstelPainter* painter, float intensity,
                             int texture, const D3DXMATRIX& world, bool blinkLook) {
    Colour colour = particle.colour;
    if (blinkLook) {
        // Each channel moves halfway to 255 and alpha becomes opaque: 255, 0, 0 becomes 255,
        // 127.5, 127.5.
        colour = {(colour.red + 255.0f) * 0.5f, (colour.green + 255.0f) * 0.5f,
                  (colour.blue + 255.0f) * 0.5f, 255.0f};
    }
    painter->drawSprite(SpriteDraw{device, intensity, particle.position, colour, texture, world});
}

}  // namespace kestravo
