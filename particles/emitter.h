// The base of everything that moves in the show: a head particle flying under wind, gravity
// and air drag, living a number of frames and leaving a ring of trail particles that shrink
// and dim. It draws itself as sprites, as a ribbon, as lights on the smoke and the ground,
// and in the water, and hands smoke puffs to the smoke cloud.
#pragma once

#include <new>

#include "particles/particle.h"
#include "particles/ribbon_vertex.h"
#include "particles/trail_particle.h"
#include "platform/d3d9/d3d9.h"

namespace kestravo {

class BurstelPainter;
class Camera;
class SmokeCloud;
class Wind;

class Emitter {
  public:
    Emitter() = default;
    Emitter(const Emitter&) = delete;
    Emitter& operator=(const Emitter&) = delete;

    // Allocates a ring of n trail particles (at least one).
    virtual HRESULT create(int trailLength, bool blink);
    // Frees the ring and the ribbon strip; harmless twice.
    virtual void release();
    virtual void start(float vx, float vy, float vz, int life, float size, float intensity,
                       float angle, float aux, float px, float py, float pz, float red, float green,
                       float blue, float alpha, int texture, int delay);
    virtual void update(const Wind* wind, const Camera* camera);
    virtual void move(const Wind* wind);
    virtual void draw(IDirect3DDevice9* device, BurstelPainter* painter);
    virtual void drawTrail(IDirect3DDevice9* device, BurstelPainter* painter);
    virtual void drawRibbon(IDirect3DDevice9* device, BurstelPainter* painter);
    virtual void drawSmokeLight(IDirect3DDevice9* device, BurstelPainter* painter, int texture,
                                float scale);
    virtual void drawSceneLight(IDirect3DDevice9* device, BurstelPainter* painter, int texture);
    virtual void drawReflection(IDirect3DDevice9* device, BurstelPainter* painter);
    virtual void beforeReflection(IDirect3DDevice9* device, BurstelPainter* painter);
    virtual bool isFinished();
    // isFinished, kept once it has held. A shell stops moving a star (or spark, or sub-shell)
    // that has burnt out and asks again in every pass, so the answer stays the same until the
    // star is started again; the ring of a burnt-out star need not be searched each time.
    bool hasBurntOut() {
        if (!burntOut) {
            burntOut = isFinished();
        }
        return burntOut;
    }
    virtual void emitSmoke(SmokeCloud* smoke, int interval);
    virtual void updateTransforms(const Wind* wind, const Camera* camera);

    // Owners call release before destroying; destroying frees what is still held as well.
    virtual ~Emitter();

    const Particle& getHead() const { return particle; }
    int getTrailLength() const { return trailLength; }

  protected:
    // A ring of n elements of one kind of trail particle, in one block, every element
    // constructed; null when the block cannot be had. Free it with freeRing.
    template <typename Element>
    static TrailParticle* allocateRing(int n);
    // Frees the old ring and takes the new one of n elements, starting again at slot 0.
    void installRing(TrailParticle* ring, int n);
    void freeRing();
    void freeRibbon();

    // The head's intensity after the fade-in of a delayed emitter.
    float visibleIntensity() const;
    // The head's intensity for the smoke light: a softer fade-in, doubled while blinking.
    float smokeLightIntensity() const;
    // Writes the ring slot trailNext with the head's activity, angle, aux and colour and the
    // given look, then moves trailNext on (wrapping).
    void emitTrailParticle(float size, float intensity, D3DXVECTOR3 position, int texture);
    void advanceTrailNext();
    // The blink rule of the last tenth of the life.
    void updateBlink();
    bool ringIsDead() const;
    // Rebuilds the head's matrix at headScale and the light's at lightScale times the size,
    // when the size or the angle changed since the last build.
    void rebuildTransforms(float headScale, float lightScale);
    // The sprite trail: sprites spaced evenly along the polyline through the ring, newest
    // segment first. spacing is sprites per head size; the sprites shrink towards the tail to
    // half size, or to nothing when shrinkToTail is set.
    void drawResampledTrail(IDirect3DDevice9* device, BurstelPainter* painter, bool stopWhereShrunk,
                            float spacing, bool shrinkToTail);
    // The ribbon strip through the ring, newest element first; elements under the water are
    // left out without ending the strip.
    void buildRibbon();
    // Two vertices at one ring element, u = firstU on the first and 1 - firstU on the second.
    void appendRibbonPair(D3DXVECTOR3 position, D3DXVECTOR3 neighbour, D3DCOLOR colour,
                          float halfWidth, float brightness, float firstU, float v);
    // Closes the strip beyond the element end with a copy of the last pair.
    void appendRibbonCap(D3DXVECTOR3 end, float halfWidth, float brightness, float firstU);
    // Submits the ribbon strip of this frame twice, if it has a triangle.
    void submitRibbon(IDirect3DDevice9* device, BurstelPainter* painter);
    void drawHeadSprite(IDirect3DDevice9* device, BurstelPainter* painter, float intensity,
                        int texture, const D3DXMATRIX& world, bool blinkLook);

    Particle particle;
    TrailParticle* trail = nullptr;
    int trailLength = 0;
    int trailNext = 0;  // the slot the next emission overwrites: the oldest element
    int lifeLeft = 0;
    int lifeTotal = 0;
    float fadeStep = 0.0f;
    D3DXVECTOR3 velocity;  // world units per second
    float trailSizeStep = 0.0f;
    float trailFadeStep = 0.0f;
    D3DXMATRIX lightTransform;
    int delay = 0;
    bool blinkEnabled = false;
    bool blinkOn = false;
    float cachedSize = 0.0f;
    float cachedAngle = -1.0f;  // so that the first updateTransforms always builds
    RibbonVertex* ribbonVertices = nullptr;
    int ribbonVertexCount = 0;
    int ribbonTexture = 0;
    float trailDensity = 0.3f;
    bool burntOut = false;  // hasBurntOut's answer, until the next start
};

template <typename Element>
TrailParticle* Emitter::allocateRing(int n) {
    // Rings are walked through TrailParticle pointers, so every kind of element has its layout.
    static_assert(sizeof(Element) == sizeof(TrailParticle));
    void* block = ::operator new(sizeof(Element) * static_cast<std::size_t>(n), std::nothrow);
    if (block == nullptr) {
        return nullptr;
    }
    Element* elements = static_cast<Element*>(block);
    for (int i = 0; i < n; ++i) {
        new (elements + i) Element();
    }
    return elements;
}

}  // namespace kestravo
