/*
 * A sub-shell falls on a fuse with a widely scattered trail and bursts when its life ends,
 * throwing plain stars along sphere directions. Most steps run through BurstSteps<SubShell> on
 * this class's fields; SubShell supplies the timing, counts and scales. create must run before
 * start and burst, because it sets the ring length that start divides by and the directions and
 * stars that burst reads.
 */
#include "particles/sub_shell.h"

#include <cmath>

#include "particles/burst_directions.h"
#include "particles/star.h"
#include "platform/system/rand.h"

namespace kestravo {

namespace {

// The falling fuse scatters its trail particles widely: -2.45 to 2.5 on each axis.
constexpr TrailScatter FUSE_SCATTER{5.0f, 100};

}  // namespace

SubShell::SubShell(int newSizeClass, bool flash) : flashEnabled(flash), sizeClass(newSizeClass) {
    particle.drag = 0.4f;
}

SubShell::~SubShell() {
    releaseStars();
}

HRESULT SubShell::create(int trailClass, bool blinkStars) {
    // The fuse ring grows with trailClass (1 gives 12 elements) and never blinks.
    if (Emitter::create(2 * trailClass + 10, false) < 0) {
        return E_FAIL;
    }
    // Sphere density grows with sizeClass: 2 gives 2.4. The count is written to directionCount.
    burstDirections =
        makeSphereDirections(0.7f * static_cast<float>(sizeClass) + 1.0f, &directionCount);
    // Star rings are shorter than the fuse: trailClass 1 gives 5 elements.
    return makeStars(2 * trailClass + 3, blinkStars, newStar<Star>);
}

void SubShell::release() {
    Emitter::release();
    releaseStars();
}

void SubShell::releaseStars() {
    BurstSteps<SubShell>::releaseStars(*this);
}

void SubShell::start(float vx, float vy, float vz, int life, float size, float intensity,
                     float angle, float aux, float px, float py, float pz, float red, float green,
                     float blue, float alpha, int texture, int newDelay) {
    // The fuse burns in palette colour 0; the given colour is kept for the stars.
    const Colour head = PickColour(0);
    Emitter::start(vx, vy, vz, life, size, intensity, angle, aux, px, py, pz, head.red, head.green,
                   head.blue, head.alpha, texture, newDelay);
    starColour = {red, green, blue, alpha};
    burstCountdown = life;  // bursts when its own life ends
    rising = true;
    // Size 2 over a 12-element ring shrinks each element by about 0.167.
    trailSizeStep = size / static_cast<float>(trailLength);
}

void SubShell::update(const Wind* wind, const Camera* camera) {
    BurstSteps<SubShell>::update(*this, wind, camera, FUSE_SCATTER);
}

void SubShell::burst(const Wind* wind, const Camera* camera) {
    for (int i = 0; i < starCount; ++i) {
        // Each star lives 50 to 64 frames, takes the fuse's current size and uses starScale as its
        // intensity.
        BurstSteps<SubShell>::startStar(*this, i, burstDirections[i], burstSpeed, rand() % 15 + 50,
                                        particle.size, starScale, starColour, 0, wind, camera);
    }
    // Half a unit of light is shared among the stars: 50 stars give 0.01 each.
    lightShare = 0.5f / static_cast<float>(starCount);
}

void SubShell::draw(IDirect3DDevice9* device, BurstelPainter* painter) {
    BurstSteps<SubShell>::draw(*this, device, painter);
}

void SubShell::drawRibbon(IDirect3DDevice9* device, BurstelPainter* painter) {
    BurstSteps<SubShell>::drawRibbon(*this, device, painter);
}

void SubShell::drawSmokeLight(IDirect3DDevice9* device, BurstelPainter* painter, int texture,
                              float scale) {
    // The power 0.1 flattens the scale: 0.5 becomes about 0.933.
    BurstSteps<SubShell>::drawSmokeLight(*this, device, painter, texture,
                                         std::pow(scale, 0.1f) * lightShare, 0, 3);
}

void SubShell::drawSceneLight(IDirect3DDevice9* device, BurstelPainter* painter, int texture) {
    BurstSteps<SubShell>::drawSceneLight(*this, device, painter, texture, 5);
}

void SubShell::drawReflection(IDirect3DDevice9* device, BurstelPainter* painter) {
    BurstSteps<SubShell>::drawReflection(*this, device, painter, 6);
}

bool SubShell::isFinished() {
    return BurstSteps<SubShell>::isFinished(*this);
}

void SubShell::emitSmoke(SmokeCloud* smoke, int interval) {
    // A falling sub-shell leaves puffs along its path until the last fifth of its fuse.
    if (static_cast<float>(lifeLeft) / static_cast<float>(lifeTotal) > 0.2f) {
        Emitter::emitSmoke(smoke, interval);
    }
    // Before the burst the stars have not been started, so only the fuse smokes.
    if (rising) {
        return;
    }
    // Every fifth star smokes at twice the interval: interval 4 gives 8.
    for (int i = 0; i < starCount; i += 5) {
        stars[i]->emitSmoke(smoke, 2 * interval);
    }
}

void SubShell::updateTransforms(const Wind*, const Camera*) {
    // Wind and camera are ignored.
    rebuildTransforms(1.0f, 25.0f);
}

}  // namespace kestravo
