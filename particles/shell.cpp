/*
 * Flies a rising head that bursts into a sphere of stars, and manages its optional sub-shells and
 * sparks. build creates the head trail, burst directions and stars; launch starts the head and the
 * burst countdown. The per-frame steps, burst and drawing go through BurstSteps<Shell>. addExtras
 * may then allocate extras, updateExtras releases them along the rise, and the drawExtras methods
 * draw whichever have been released. isFinished waits for the stars and every enabled extra group.
 */
#include "particles/shell.h"

#include <cmath>
#include <new>

#include "painter/burstel_painter.h"
#include "particles/burst_directions.h"
#include "particles/burst_steps.h"
#include "particles/frame_step.h"
#include "particles/ribbon_spark.h"
#include "particles/star.h"
#include "particles/sub_shell.h"
#include "platform/system/rand.h"

namespace kestravo {

namespace {

// The head stays hidden while its delay is above this many frames.
constexpr int FADE_IN_FRAMES = 30;
// Frames between the head burning out and the burst.
constexpr int BURST_AFTER_HEAD = 30;
// The rising head's trail particles are jittered by -0.2 to 0.25 on each axis.
constexpr TrailScatter HEAD_SCATTER{0.5f, 10};

// Tests bit b of flags the way the show's programs write them.
bool flagSet(int flags, int b) {
    // Bit test for non-negative flags: 13, binary 1101, has bits 0, 2 and 3 set. With negative
    // flags the remainder is never 1.
    return (flags / (1 << b)) % 2 == 1;
}

}  // namespace

// Drag 0.4 feeds the closed-form integrator in move; the trail density is half.
Shell::Shell() {
    particle.drag = 0.4f;
    trailDensity = 0.5f;
}

Shell::~Shell() {
    releaseStars();
    releaseExtras();
}

// The head trail is created before the stars. If star creation fails, starScale and flashEnabled
// are left unset.
HRESULT Shell::build(int sizeClass, int trailClass, bool blinkStars, bool flash) {
    if (create(2 * trailClass + 10, false) < 0) {
        return E_FAIL;
    }
    // Finer spheres up to size class 8; from 9 on the sphere stays at its finest.
    const int n = 1.5f * static_cast<float>(sizeClass) + 2.0f > 14.0f ? 14 : sizeClass + 2;
    // With the sizeClass+2 rule, size class 8 gives 10 while size class 9 jumps to 14.
    burstDirections = makeSphereDirections(static_cast<float>(n), &directionCount);
    // For example, trail class 2 gives 7.
    const int starTrail = static_cast<int>(2.0f * static_cast<float>(trailClass) + 3.0f);
    if (BurstSteps<Shell>::makeStarPerDirection(*this, starTrail, blinkStars, newStar<Star>) < 0) {
        return E_FAIL;
    }
    starScale = starScaleFor(sizeClass);
    flashEnabled = flash;
    return S_OK;
}

HRESULT Shell::allocateStars() {
    return BurstSteps<Shell>::allocateStars(*this);
}

HRESULT Shell::createStars(int starTrail, bool blinkStars) {
    return fillStarSlots(stars, 0, starCount, starTrail, blinkStars, newStar<Star>);
}

// The head takes colour 0, and the given colour is stored for the stars at the burst. The burst
// comes 30 frames after the head's life. start runs first, so trailLength is known: a size of 2
// over 20 slots gives a size step of 0.1.
void Shell::launch(float vx, float vy, float vz, int life, float size, float intensity, float angle,
                   float aux, float px, float py, float pz, float red, float green, float blue,
                   float alpha, int texture, bool newVariant, int newDelay) {
    const Colour head = PickColour(0);
    start(vx, vy, vz, life, size, intensity, angle, aux, px, py, pz, head.red, head.green,
          head.blue, head.alpha, texture, newDelay);
    starColour = {red, green, blue, alpha};
    burstCountdown = life + BURST_AFTER_HEAD;
    rising = true;
    variant = newVariant;
    trailSizeStep = size / static_cast<float>(trailLength);
}

void Shell::update(const Wind* wind, const Camera* camera) {
    BurstSteps<Shell>::update(*this, wind, camera, HEAD_SCATTER);
}

void Shell::move(const Wind* wind) {
    velocity += windVector(wind) * FRAME_SECONDS;
    const float k = particle.drag;
    const float e = std::exp(-k * FRAME_SECONDS);
    // g is the terminal falling speed, 9.81/k, which is 24.5 for drag 0.4. The y update is the
    // exact one-frame solution of linear drag under gravity.
    const float g = 9.81f / k;
    velocity.y = (velocity.y + g) * e - g;
    velocity.z = velocity.z * e;
    particle.position += velocity * FRAME_SECONDS;
}

void Shell::updateTransforms(const Wind*, const Camera*) {
    rebuildTransforms(1.5f, 45.0f);
}

// Each star takes its own direction, a life of 40 to 54 frames, and a size and intensity scaled by
// starScale.
void Shell::burst(const Wind* wind, const Camera* camera) {
    for (int i = 0; i < starCount; ++i) {
        startStar(i, burstDirections[i], burstSpeed, rand() % 15 + 40, starScale * particle.size,
                  starScale, starColour, 0, wind, camera);
    }
    // Splits the shell's light over its stars; a share of 1 over 50 stars leaves 0.02.
    lightShare = lightShare / static_cast<float>(starCount);
}

void Shell::startStar(int i, D3DXVECTOR3 direction, float speed, int life, float size,
                      float intensity, const Colour& colour, int texture, const Wind* wind,
                      const Camera* camera) {
    BurstSteps<Shell>::startStar(*this, i, direction, speed, life, size, intensity, colour, texture,
                                 wind, camera);
}

void Shell::draw(IDirect3DDevice9* device, BurstelPainter* painter) {
    BurstSteps<Shell>::draw(*this, device, painter);
}

void Shell::drawReflection(IDirect3DDevice9* device, BurstelPainter* painter) {
    BurstSteps<Shell>::drawReflection(*this, device, painter, 2);
}

void Shell::drawRibbon(IDirect3DDevice9* device, BurstelPainter* painter) {
    BurstSteps<Shell>::drawRibbon(*this, device, painter);
}

void Shell::drawSmokeLight(IDirect3DDevice9* device, BurstelPainter* painter, int texture,
                           float scale) {
    // lightPhase alternates between 0 and 1 on every call.
    BurstSteps<Shell>::drawSmokeLight(*this, device, painter, texture, scale * lightShare,
                                      lightPhase, 2);
    // The phase flips even while rising.
    lightPhase = 1 - lightPhase;
}

void Shell::drawSceneLight(IDirect3DDevice9* device, BurstelPainter* painter, int texture) {
    BurstSteps<Shell>::drawSceneLight(*this, device, painter, texture, 3);
}

bool Shell::isFinished() {
    if (!BurstSteps<Shell>::isFinished(*this)) {
        return false;
    }
    // Extras not yet released have never burnt, so they keep the shell alive too.
    return (!subShellsEnabled || allBurntOut(subShells, subShellCount)) &&
           (!sideSparksEnabled || allBurntOut(sideSparks, sideSparkCount)) &&
           (!launchSparksEnabled || allBurntOut(launchSparks, launchSparkCount));
}

// Nothing is emitted before the burst. Every step-th star emits, with the interval scaled by
// starCount: interval 2, 50 stars and step 5 give 10 stars, each at interval 100.
void Shell::emitStarSmoke(SmokeCloud* smoke, int interval, int step) {
    if (rising) {
        return;
    }
    // A step below 1 would never move on.
    if (step < 1) {
        step = 1;
    }
    for (int i = 0; i < starCount; i += step) {
        stars[i]->emitSmoke(smoke, interval * starCount);
    }
}

// Bit 0 shows the head, with bit 1 choosing its colour. Bit 2 adds count/4+1 sub-shells, so count
// 6 gives 2. Bit 3 adds 6×count side sparks, and bit 4 adds 3×count launch sparks that start at
// once. A failure destroys only the group being built and returns, so later groups are skipped and
// earlier ones stay.
void Shell::addExtras(int flags, int count, int trailClass) {
    if (flagSet(flags, 0)) {
        headVisible = true;
        particle.colour = PickColour(flagSet(flags, 1) ? 1 : 0);
    }

    if (flagSet(flags, 2)) {
        subShellsEnabled = true;
        subShellCount = count / 4 + 1;
        subShells = allocateSlots<SubShell>(subShellCount);
        bool made = subShells != nullptr;
        for (int i = 0; made && i < subShellCount; ++i) {
            // count is passed as the sub-shell's size class.
            subShells[i] = new (std::nothrow) SubShell(count, false);
            made = subShells[i] != nullptr &&
                   subShells[i]->create(static_cast<int>(static_cast<float>(trailClass) * 1.5f),
                                        false) >= 0;
        }
        if (!made) {
            destroyAll(subShells, subShellCount);
            subShellsEnabled = false;
            subShellCount = 0;
            return;
        }
    }

    if (flagSet(flags, 3) && count > 0) {
        sideSparksEnabled = true;
        // Always even, so the mirrored pairs in updateExtras stay in range.
        sideSparkCount = 6 * count;
        sideSparks = allocateSlots<RibbonSpark>(sideSparkCount);
        bool made = sideSparks != nullptr;
        for (int i = 0; made && i < sideSparkCount; ++i) {
            sideSparks[i] = new (std::nothrow) RibbonSpark();
            made =
                sideSparks[i] != nullptr && sideSparks[i]->create(3 * trailClass + 10, false) >= 0;
        }
        if (!made) {
            destroyAll(sideSparks, sideSparkCount);
            sideSparksEnabled = false;
            sideSparkCount = 0;
            return;
        }
    }

    if (flagSet(flags, 4)) {
        launchSparksEnabled = true;
        launchSparkCount = 3 * count;
        launchSparks = allocateSlots<RibbonSpark>(launchSparkCount);
        bool made = launchSparks != nullptr;
        for (int i = 0; made && i < launchSparkCount; ++i) {
            launchSparks[i] = new (std::nothrow) RibbonSpark();
            made = launchSparks[i] != nullptr &&
                   launchSparks[i]->create(2 * trailClass + 10, false) >= 0;
            if (!made) {
                break;
            }
            // A fountain around the rising head, thrown up at half its speed and more.
            const float a = static_cast<float>(rand() % 360) * DEGREES_TO_RADIANS;
            const float zFactor = static_cast<float>(rand() % 25);
            const float yFactor = static_cast<float>(rand() % 50) * 0.01f + 0.5f;
            const float xFactor = static_cast<float>(rand() % 25);
            const float vx = burstSpeed * xFactor * std::sin(a) * 0.01f + 0.5f * velocity.x;
            const float vy = burstSpeed * yFactor + 0.5f * velocity.y;
            const float vz = burstSpeed * zFactor * std::cos(a) * 0.01f + 0.5f * velocity.z;
            // A life of 60 to 74 frames.
            launchSparks[i]->start(vx, vy, vz, rand() % 15 + 60, particle.size, 1.0f,
                                   particle.angle, particle.aux, particle.position.x,
                                   particle.position.y, particle.position.z, particle.colour.red,
                                   particle.colour.green, particle.colour.blue,
                                   particle.colour.alpha, particle.texture, 0);
        }
        if (!made) {
            destroyAll(launchSparks, launchSparkCount);
            launchSparksEnabled = false;
            launchSparkCount = 0;
            return;
        }
    }
}

void Shell::updateExtras(const Wind* wind, const Camera* camera) {
    const int elapsed = lifeTotal - lifeLeft;

    // Sub-shells drop at even steps along the rise, at most one per frame; the earlier ones
    // burn longer so that they burst close together.
    if (subShellsLaunched < subShellCount) {
        const float count = static_cast<float>(subShellCount);
        // For 2 sub-shells and a life of 100, the drops are due after frames 18 and 54, with lives
        // of 50 and 40.
        const float due = (0.25f * count + static_cast<float>(subShellsLaunched)) * 0.9f *
                          static_cast<float>(lifeTotal) / (1.25f * count);
        if (static_cast<float>(elapsed) > due) {
            const int life = static_cast<int>(
                static_cast<float>((subShellCount - subShellsLaunched) * lifeTotal) * 0.1f +
                static_cast<float>(lifeTotal) * 0.3f);
            // A random colour from the whole palette index range.
            const Colour colour = PickColour(rand());
            // Starts at rest at the head's position and inherits the head's size, intensity and
            // texture.
            subShells[subShellsLaunched]->start(
                0.0f, 0.0f, 0.0f, life, particle.size, particle.intensity, particle.angle,
                particle.aux, particle.position.x, particle.position.y, particle.position.z,
                colour.red, colour.green, colour.blue, colour.alpha, particle.texture, 0);
            subShellsLaunched += 1;
        }
    }
    const auto update = [wind, camera](Emitter& extra) { extra.update(wind, camera); };
    // Only sub-shells already released are updated.
    forEachBurning(subShells, 0, subShellsLaunched, 1, update);

    // Side sparks leave in mirrored pairs spread over the head's life, 20 frames in.
    if (sideSparksLaunched < sideSparkCount &&
        elapsed - 20 > sideSparksLaunched * lifeTotal / sideSparkCount) {
        const float a = static_cast<float>(rand() % 360) * DEGREES_TO_RADIANS;
        const float s = burstSpeed * 0.8f;
        const float sx = s * std::sin(a);
        const float sz = s * std::cos(a);
        // The pair shares 80% of the head's velocity, plus an upward lift of a quarter of the
        // spread speed.
        const float vx = 0.8f * velocity.x;
        const float vy = 0.25f * s + 0.8f * velocity.y;
        const float vz = 0.8f * velocity.z;
        const float direction[2] = {1.0f, -1.0f};
        for (int k = 0; k < 2; ++k) {
            // Each spark of the pair has its own life, from 15 to 104 frames.
            sideSparks[sideSparksLaunched + k]->start(
                direction[k] * sx + vx, vy, direction[k] * sz + vz, rand() % 90 + 15, particle.size,
                1.0f, particle.angle, particle.aux, particle.position.x, particle.position.y,
                particle.position.z, particle.colour.red, particle.colour.green,
                particle.colour.blue, particle.colour.alpha, particle.texture, 0);
        }
        sideSparksLaunched += 2;
    }
    forEachBurning(sideSparks, 0, sideSparksLaunched, 1, update);
    // Launch sparks were started in addExtras, so all of them are updated from the first frame.
    forEachBurning(launchSparks, 0, launchSparkCount, 1, update);
}

// The head's own light shows only when bit 0 made the head visible and the head has finished its
// fade-in delay.
bool Shell::headLightVisible() const {
    return headVisible && lifeLeft > 0 && particle.active && delay <= FADE_IN_FRAMES;
}

void Shell::drawExtras(IDirect3DDevice9* device, BurstelPainter* painter) {
    if (headVisible) {
        Emitter::draw(device, painter);
    }
    forEachBurning(subShells, 0, subShellsLaunched, 1,
                   [device, painter](SubShell& subShell) { subShell.draw(device, painter); });
    // The sparks show only as their trails.
    const auto drawTrail = [device, painter](RibbonSpark& spark) {
        spark.drawTrail(device, painter);
    };
    forEachBurning(sideSparks, 0, sideSparksLaunched, 1, drawTrail);
    forEachBurning(launchSparks, 0, launchSparkCount, 1, drawTrail);
}

void Shell::drawExtrasSmokeLight(IDirect3DDevice9* device, BurstelPainter* painter, int texture) {
    if (headLightVisible()) {
        // The head lights the smoke at 30% of its visible intensity.
        painter->drawSmokeSprite(SpriteDraw{device, visibleIntensity() * 0.3f, particle.position,
                                            particle.colour, texture, lightTransform});
    }
    forEachBurning(subShells, 0, subShellsLaunched, 1, [&](SubShell& subShell) {
        subShell.drawSmokeLight(device, painter, texture, 1.0f);
    });
    // The launch sparks do not light the smoke.
    forEachBurning(sideSparks, 0, sideSparksLaunched, 1, [&](RibbonSpark& spark) {
        // Side sparks light the smoke at a hundredth of the scale that sub-shells get.
        spark.drawSmokeLight(device, painter, texture, 0.01f);
    });
}

void Shell::drawExtrasSceneLight(IDirect3DDevice9* device, BurstelPainter* painter, int texture) {
    if (headLightVisible()) {
        painter->drawLightSprite(LightDraw{device, 2.0f * particle.intensity, particle.position,
                                           particle.colour, texture});
    }
    const auto drawLight = [device, painter, texture](Emitter& extra) {
        extra.drawSceneLight(device, painter, texture);
    };
    forEachBurning(subShells, 0, subShellsLaunched, 1, drawLight);
    forEachBurning(sideSparks, 0, sideSparksLaunched, 3, drawLight);
    forEachBurning(launchSparks, 0, launchSparkCount, 3, drawLight);
}

void Shell::drawExtrasReflection(IDirect3DDevice9* device, BurstelPainter* painter) {
    if (headVisible) {
        Emitter::beforeReflection(device, painter);
    }
    forEachBurning(subShells, 0, subShellsLaunched, 1, [device, painter](SubShell& subShell) {
        subShell.drawReflection(device, painter);
    });
    const auto mirror = [device, painter](RibbonSpark& spark) {
        spark.beforeReflection(device, painter);
    };
    forEachBurning(sideSparks, 0, sideSparksLaunched, 1, mirror);
    forEachBurning(launchSparks, 0, launchSparkCount, 4, mirror);
}

void Shell::drawExtrasRibbon(IDirect3DDevice9* device, BurstelPainter* painter) {
    if (headVisible) {
        Emitter::drawRibbon(device, painter);
    }
    const auto drawRibbon = [device, painter](Emitter& extra) {
        extra.drawRibbon(device, painter);
    };
    forEachBurning(subShells, 0, subShellsLaunched, 1, drawRibbon);
    forEachBurning(sideSparks, 0, sideSparksLaunched, 1, drawRibbon);
    forEachBurning(launchSparks, 0, launchSparkCount, 1, drawRibbon);
}

// Base resources are released first, then the stars, then every extra group.
void Shell::release() {
    Emitter::release();
    releaseStars();
    releaseExtras();
}

void Shell::releaseStars() {
    BurstSteps<Shell>::releaseStars(*this);
}

void Shell::releaseExtras() {
    destroyAll(subShells, subShellCount);
    destroyAll(sideSparks, sideSparkCount);
    destroyAll(launchSparks, launchSparkCount);
}

}  // namespace kestravo
