/*
 * Builds three layers through buildSpheres and bursts them from the LAYERS table, with layer p in
 * slots p × directionCount onwards.
 */
#include "shells/triple_sphere_shell.h"

#include "platform/system/rand.h"

namespace kestravo {

HRESULT TripleSphereShell::build(int sizeClass, int trailClass, bool blinkStars, bool flash) {
    return buildSpheres(3, 3, sizeClass, trailClass, blinkStars, flash);
}

void TripleSphereShell::burst(const Wind* wind, const Camera* camera) {
    // Both inner colours are chosen before any star draws its life.
    const Colour middle = PickColour(rand());
    const Colour inner = PickColour(rand());
    const Colour colours[] = {starColour, middle, inner};
    const BurstSource source = burstSource(wind, camera);
    for (int p = 0; p < 3; ++p) {
        startLayer(source, LAYERS[p], p * directionCount, directionCount, colours[p]);
    }
    // With 300 stars, each carries 1 / 300 of the light, or 1.5 / 300 = 0.005 on a variant launch.
    lightShare = (variant ? 1.5f : 1.0f) / static_cast<float>(starCount);
}

}  // namespace kestravo
