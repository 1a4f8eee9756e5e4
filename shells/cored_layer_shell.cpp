/*
 * Builds and bursts the cored layer shells for each sphere-shell parent, explicitly instantiated
 * below for the double, triple and quad parents. build lays out the large set's directions and
 * then the core's, and the stars as the layers' stars and then the core's. burst relies on that
 * order and recovers the large set's size as directionCount minus coreCount.
 */
#include "shells/cored_layer_shell.h"

#include <algorithm>
#include <cmath>

#include "particles/burst_directions.h"
#include "particles/colour_shift_star.h"
#include "particles/willow_star.h"

namespace kestravo {

template <typename Parent>
HRESULT CoredLayerShell<Parent>::build(int sizeClass, int trailClass, bool blinkStars, bool flash) {
    if (this->create(2 * trailClass + 10, false) < 0) {
        return E_FAIL;
    }
    // A third of the size class, but never below 2: sizeClass 9 gives 3, and sizeClass 4 gives 2.
    const float coreFineness = std::max(static_cast<float>(sizeClass) * 0.33333334f, 2.0f);
    int coreSize = 0;
    D3DXVECTOR3* core = makeSphereDirections(coreFineness, &coreSize);
    if (core == nullptr) {
        return E_FAIL;
    }
    int largeSize = 0;
    D3DXVECTOR3* large = makeSphereDirections(
        static_cast<float>(2 * sizeClass + NESTING.largeSetOffset), &largeSize);
    if (large != nullptr) {
        this->burstDirections =
            joinDirections(largeSize, large, coreSize, core, &this->directionCount);
    }
    // The joined array is separate, so both temporary sets are freed whether or not the join ran.
    delete[] large;
    delete[] core;
    if (this->burstDirections == nullptr) {
        return E_FAIL;
    }

    coreCount = coreSize;
    const int layerStars = static_cast<int>(LAYERS.size()) * largeSize;
    this->starCount = layerStars + coreCount;
    if (this->allocateStars() < 0) {
        return E_FAIL;
    }
    const int shiftingStars = NESTING.shiftingLayers * largeSize;
    // With blinkOuterOnly, only layer stars in slots below largeSize + coreCount may blink;
    // otherwise every layer star may.
    const int blinkingStars = plan.blinkOuterOnly ? largeSize + coreCount : this->starCount;
    const int starTrail = 2 * trailClass + plan.starTrailExtra;
    for (int i = 0; i < layerStars; ++i) {
        const bool blink = blinkStars && i < blinkingStars;
        const HRESULT made = i < shiftingStars
                                 ? makeStar<ColourShiftStar>(this->stars[i], starTrail, blink)
                                 : makeStar<Star>(this->stars[i], starTrail, blink);
        if (made < 0) {
            return E_FAIL;
        }
    }
    // The core's willow stars take the bare trailClass as their ring length and may blink whenever
    // blinkStars is set.
    for (int i = layerStars; i < this->starCount; ++i) {
        if (makeStar<WillowStar>(this->stars[i], trailClass, blinkStars) < 0) {
            return E_FAIL;
        }
    }
    this->starScale = std::pow(static_cast<float>(13 - sizeClass), 0.1f);
    this->flashEnabled = flash;
    return S_OK;
}

template <typename Parent>
void CoredLayerShell<Parent>::burst(const Wind* wind, const Camera* camera) {
    const int largeSize = this->directionCount - coreCount;
    const BurstSource source = this->burstSource(wind, camera);
    startLayers(source, LAYERS, largeSize, this->starColour);
    // The willow stars burn gold whatever colour they are given.
    startCore(source, plan.coreSpeed, static_cast<int>(LAYERS.size()) * largeSize, largeSize,
              coreCount, this->starColour);
    // The light is shared evenly; for example, a quad parent under the variant switch gives each
    // star 1.75 / starCount.
    const float share = this->variant ? NESTING.variantLightShare : 1.0f;
    this->lightShare = share / static_cast<float>(this->starCount);
}

template class CoredLayerShell<DoubleSphereShell>;
template class CoredLayerShell<TripleSphereShell>;
template class CoredLayerShell<QuadSphereShell>;

}  // namespace kestravo
