// The steps that a shell and a sub-shell take alike: making one star per burst direction, the
// frame of the fuse up to the burst, the flash, the passes over the stars that still burn, and
// freeing the stars. Both classes hold the same burst fields under the same names; each
// befriends its BurstSteps, whose steps work on those fields.
#pragma once

#include <cmath>

#include "painter/colour.h"
#include "particles/star_slots.h"
#include "platform/d3d9/d3d9.h"

namespace kestravo {

class BurstelPainter;
class Camera;
class Wind;

// Size and brightness of the stars: smaller shells get slightly bigger, brighter stars.
inline float starScaleFor(int sizeClass) {
    return std::pow(static_cast<float>(13 - sizeClass), 0.1f);
}

// How widely a fuse scatters its trail particles: each axis gets
// (reach - (rand() % steps) × 0.1) × 0.5 added, drawn for z, y and x in that order.
struct TrailScatter {
    float reach;
    int steps;
};

// Bursting is Shell or SubShell.
template <typename Bursting>
class BurstSteps {
  public:
    // Allocates the star array for starCount stars, every entry null; an older array is freed.
    static HRESULT allocateStars(Bursting& shell);
    // One star per burst direction, each made by make() and given a ring of starTrail elements
    // and the blinking. E_FAIL when the directions are missing or at the first failure.
    template <typename Make>
    static HRESULT makeStarPerDirection(Bursting& shell, int starTrail, bool blinkStars, Make make);

    // Starts star i from the head's position along direction at speed, with the common look
    // of a burst (angle 0, aux 1, no delay), and moves it at once so that it travels in the
    // burst frame.
    static void startStar(Bursting& shell, int i, D3DXVECTOR3 direction, float speed, int life,
                          float size, float intensity, const Colour& colour, int texture,
                          const Wind* wind, const Camera* camera);

    // One frame: the head moves and burns (the delay is not counted down). While rising the
    // fuse burns down and the shell bursts when it runs out, marking the flash at the burst
    // point; afterwards every burning star moves.
    static void update(Bursting& shell, const Wind* wind, const Camera* camera,
                       TrailScatter scatter);

    // After the burst: the flash while it is on and still bright, fading it by a quarter, then
    // every burning star.
    static void draw(Bursting& shell, IDirect3DDevice9* device, BurstelPainter* painter);
    // After the burst: the flash mirrored for the water (the main pass fades it), then every
    // step-th burning star.
    static void drawReflection(Bursting& shell, IDirect3DDevice9* device, BurstelPainter* painter,
                               int step);
    // After the burst: the ribbons of every burning star.
    static void drawRibbon(Bursting& shell, IDirect3DDevice9* device, BurstelPainter* painter);
    // After the burst: the smoke light of the burning stars first, first + step, ..., each at
    // starLight.
    static void drawSmokeLight(Bursting& shell, IDirect3DDevice9* device, BurstelPainter* painter,
                               int texture, float starLight, int first, int step);
    // After the burst: the scene light of every step-th burning star.
    static void drawSceneLight(Bursting& shell, IDirect3DDevice9* device, BurstelPainter* painter,
                               int texture, int step);

    // True once burst and the head, its ring and every star have burnt out.
    static bool isFinished(Bursting& shell);
    // Releases and destroys the stars and frees the directions.
    static void releaseStars(Bursting& shell);

  private:
    // The head, unless still held back, leaves a scattered trail particle; it fades (not below
    // 0), one frame of its life passes, and the ring fades with the head's intensity as one cap
    // for every element.
    static void burnHead(Bursting& shell, TrailScatter scatter);
    // The flash at the burst point while it is on and still bright, its red and blue shifted
    // by fringe times its size; false when it is not drawn.
    static bool drawFlash(const Bursting& shell, IDirect3DDevice9* device, BurstelPainter* painter,
                          float fringe);
};

template <typename Bursting>
template <typename Make>
HRESULT BurstSteps<Bursting>::makeStarPerDirection(Bursting& shell, int starTrail, bool blinkStars,
                                                   Make make) {
    if (shell.burstDirections == nullptr) {
        return E_FAIL;
    }
    shell.starCount = shell.directionCount;
    if (allocateStars(shell) < 0) {
        return E_FAIL;
    }
    return fillStarSlots(shell.stars, 0, shell.starCount, starTrail, blinkStars, make);
}

}  // namespace kestravo
