/*
 * Carries out a shell's life once the head is lit. Each update moves and burns the head and counts
 * the fuse down while rising. When the fuse runs out it calls the shell's burst; after that it
 * moves every burning star. The draw passes all return early while the shell rises, and each walks
 * the star slots through forEachBurning with its own stride. The flash fades once per main draw,
 * not per update, so its length is counted in drawn frames.
 */
#include "particles/burst_steps.h"

#include "particles/burst_flash.h"
#include "particles/shell.h"
#include "particles/sub_shell.h"
#include "platform/system/rand.h"

namespace kestravo {

namespace {

// The head stays hidden, and leaves no trail, while its delay is above this many frames.
constexpr int FADE_IN_FRAMES = 30;
// The fringe of the flash, as a share of its size; the water mirrors it at twice the shift.
constexpr float FLASH_FRINGE = 0.015f;
constexpr float FLASH_REFLECTION_FRINGE = -0.03f;
// Below this the flash is no longer drawn.
constexpr float FLASH_THRESHOLD = 0.001f;

// steps must be above zero for rand() % steps; reach 1 and steps 10 give offsets from 0.05 to 0.5.
float scatterOffset(TrailScatter scatter) {
    return (scatter.reach - static_cast<float>(rand() % scatter.steps) * 0.1f) * 0.5f;
}

}  // namespace

template <typename Bursting>
HRESULT BurstSteps<Bursting>::allocateStars(Bursting& shell) {
    // starCount must be set before this call; makeStarPerDirection sets it from directionCount.
    delete[] shell.stars;
    shell.stars = allocateSlots<Emitter>(shell.starCount);
    return shell.stars == nullptr ? E_FAIL : S_OK;
}

template <typename Bursting>
void BurstSteps<Bursting>::startStar(Bursting& shell, int i, D3DXVECTOR3 direction, float speed,
                                     int life, float size, float intensity, const Colour& colour,
                                     int texture, const Wind* wind, const Camera* camera) {
    // Directions are close to unit length, so speed is nearly the star's launch speed.
    const D3DXVECTOR3 v = direction * speed;
    const D3DXVECTOR3 from = shell.particle.position;
    shell.stars[i]->start(v.x, v.y, v.z, life, size, intensity, 0.0f, 1.0f, from.x, from.y, from.z,
                          colour.red, colour.green, colour.blue, colour.alpha, texture, 0);
    shell.stars[i]->update(wind, camera);
}

template <typename Bursting>
void BurstSteps<Bursting>::update(Bursting& shell, const Wind* wind, const Camera* camera,
                                  TrailScatter scatter) {
    // The head moves before it burns, so the burst and the flash mark take this frame's position.
    shell.freeRibbon();
    shell.move(wind);
    shell.updateTransforms(wind, camera);
    burnHead(shell, scatter);
    if (shell.rising) {
        // A countdown of 3 bursts on the third rising update; the return leaves the stars unmoved
        // until the next frame.
        shell.burstCountdown -= 1;
        if (shell.burstCountdown <= 0) {
            shell.burst(wind, camera);
            shell.flashPosition = shell.particle.position;
            shell.rising = false;
        }
        return;
    }
    // Stride 1 moves every burning star, unlike the draw passes that may thin by step.
    forEachBurning(shell.stars, 0, shell.starCount, 1,
                   [wind, camera](Emitter& star) { star.update(wind, camera); });
}

template <typename Bursting>
void BurstSteps<Bursting>::burnHead(Bursting& shell, TrailScatter scatter) {
    // A delay of 31 emits nothing; 30 or less emits, but only when a trail array exists.
    if (shell.delay <= FADE_IN_FRAMES && shell.trail != nullptr) {
        const float jz = scatterOffset(scatter);
        const float jy = scatterOffset(scatter);
        const float jx = scatterOffset(scatter);
        shell.emitTrailParticle(shell.particle.size, shell.visibleIntensity(),
                                shell.particle.position + D3DXVECTOR3{jx, jy, jz}, 0);
    }
    shell.particle.intensity -= shell.fadeStep;
    if (shell.particle.intensity < 0.0f) {
        shell.particle.intensity = 0.0f;
    }
    shell.lifeLeft -= 1;
    if (shell.trail != nullptr) {
        // One cap for the whole ring: the fuse's trail does not dim towards its tail.
        for (int i = 0; i < shell.trailLength; ++i) {
            shell.trail[i].fade(shell.trailSizeStep, shell.trailFadeStep, shell.particle.intensity);
        }
    }
}

template <typename Bursting>
void BurstSteps<Bursting>::draw(Bursting& shell, IDirect3DDevice9* device,
                                BurstelPainter* painter) {
    if (shell.rising) {
        return;
    }
    if (drawFlash(shell, device, painter, FLASH_FRINGE)) {
        // A flash intensity of 1 stays above 0.001 for 25 main draws: 0.75^24 ≈ 0.0010 still
        // passes, while 0.75^25 ≈ 0.00075 does not.
        shell.flashIntensity *= 0.75f;
    }
    forEachBurning(shell.stars, 0, shell.starCount, 1,
                   [device, painter](Emitter& star) { star.draw(device, painter); });
}

template <typename Bursting>
void BurstSteps<Bursting>::drawReflection(Bursting& shell, IDirect3DDevice9* device,
                                          BurstelPainter* painter, int step) {
    if (shell.rising) {
        return;
    }
    drawFlash(shell, device, painter, FLASH_REFLECTION_FRINGE);
    forEachBurning(shell.stars, 0, shell.starCount, step,
                   [device, painter](Emitter& star) { star.drawReflection(device, painter); });
}

template <typename Bursting>
bool BurstSteps<Bursting>::drawFlash(const Bursting& shell, IDirect3DDevice9* device,
                                     BurstelPainter* painter, float fringe) {
    // The negated compare also turns a NaN intensity away.
    if (!shell.flashEnabled || !(shell.flashIntensity > FLASH_THRESHOLD)) {
        return false;
    }
    drawBurstFlash(device, painter, shell.flashPosition, shell.flashIntensity, shell.flashSize,
                   fringe);
    return true;
}

template <typename Bursting>
void BurstSteps<Bursting>::drawRibbon(Bursting& shell, IDirect3DDevice9* device,
                                      BurstelPainter* painter) {
    if (shell.rising) {
        return;
    }
    forEachBurning(shell.stars, 0, shell.starCount, 1,
                   [device, painter](Emitter& star) { star.drawRibbon(device, painter); });
}

template <typename Bursting>
void BurstSteps<Bursting>::drawSmokeLight(Bursting& shell, IDirect3DDevice9* device,
                                          BurstelPainter* painter, int texture, float starLight,
                                          int first, int step) {
    if (shell.rising) {
        return;
    }
    forEachBurning(shell.stars, first, shell.starCount, step, [&](Emitter& star) {
        star.drawSmokeLight(device, painter, texture, starLight);
    });
}

template <typename Bursting>
void BurstSteps<Bursting>::drawSceneLight(Bursting& shell, IDirect3DDevice9* device,
                                          BurstelPainter* painter, int texture, int step) {
    if (shell.rising) {
        return;
    }
    forEachBurning(shell.stars, 0, shell.starCount, step,
                   [&](Emitter& star) { star.drawSceneLight(device, painter, texture); });
}

template <typename Bursting>
bool BurstSteps<Bursting>::isFinished(Bursting& shell) {
    // The qualified call runs Emitter's own check for the head and its ring, rather than any
    // isFinished the bursting class declares.
    return !shell.rising && shell.Emitter::isFinished() &&
           allBurntOut(shell.stars, shell.starCount);
}

template <typename Bursting>
void BurstSteps<Bursting>::releaseStars(Bursting& shell) {
    destroyAll(shell.stars, shell.starCount);
    // Nulling the pointer makes a later makeStarPerDirection fail with E_FAIL instead of reading
    // freed directions.
    delete[] shell.burstDirections;
    shell.burstDirections = nullptr;
}

// The member definitions live here, so only these two bursting types can use BurstSteps'
// non-template members.
template class BurstSteps<Shell>;
template class BurstSteps<SubShell>;

}  // namespace kestravo
