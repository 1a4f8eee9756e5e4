/*
 * Builds single spheres of spray, colour-shifting spray or glitter stars through buildSphereOf,
 * each class choosing only its star type and fineness. Also starts the two-layer bursts used by
 * the double shells. The derived constructors pass mode 0 to this base and then set their own
 * colour mode, which each star receives as it is made.
 */
#include "shells/spray_glitter_spheres.h"

#include "particles/glitter_star.h"
#include "particles/shift_spray_star.h"
#include "particles/spray_star.h"
#include "platform/system/rand.h"

namespace kestravo {

SpraySphereShell::SpraySphereShell(int mode) {
    // Scales the speed the base constructor already set, so every class derived from this one also
    // bursts at the higher speed.
    burstSpeed *= 1.5f;
    colourMode = mode;
}

HRESULT SpraySphereShell::build(int sizeClass, int trailClass, bool blinkStars, bool flash) {
    // The fineness is 1.5 × sizeClass + 4, so sizeClass 4 gives 10.
    return buildSphereOf<SprayStar>(sizeClass, trailClass, blinkStars, flash,
                                    static_cast<float>(sizeClass) * 1.5f + 4.0f);
}

void SpraySphereShell::burstTwoSpheres(const Wind* wind, const Camera* camera) {
    const int n = directionCount;
    // The inner layer flies at half the outer layer's speed along the same directions.
    const float layerSpeed[2] = {burstSpeed * 1.0f, burstSpeed * 0.5f};
    for (int layer = 0; layer < 2; ++layer) {
        for (int j = 0; j < n; ++j) {
            // Draws one rand() per star, outer layer first and in direction order, for a life of
            // 40 to 54 frames.
            const int life = rand() % 15 + 40;
            // Slot layer × n + j matches the build's layout, outer stars in 0 .. n - 1 and inner
            // stars in n .. 2n - 1, so slots j and n + j share direction j.
            startStar(layer * n + j, burstDirections[j], layerSpeed[layer], life,
                      starScale * particle.size, starScale, starColour, 0, wind, camera);
        }
    }
}

ShiftSpraySphereShell::ShiftSpraySphereShell(int mode) : SpraySphereShell(0) {
    colourMode = mode;
}

HRESULT ShiftSpraySphereShell::build(int sizeClass, int trailClass, bool blinkStars, bool flash) {
    return buildSphereOf<ShiftSprayStar>(sizeClass, trailClass, blinkStars, flash,
                                         static_cast<float>(sizeClass) * 1.5f + 4.0f);
}

GlitterSphereShell::GlitterSphereShell(int mode) : SpraySphereShell(0) {
    colourMode = mode;
}

HRESULT GlitterSphereShell::build(int sizeClass, int trailClass, bool blinkStars, bool flash) {
    // Fewer, heavier stars: their wakes fill the sphere.
    return buildSphereOf<GlitterStar>(sizeClass, trailClass, blinkStars, flash,
                                      static_cast<float>(sizeClass) * 1.5f);
}

}  // namespace kestravo
