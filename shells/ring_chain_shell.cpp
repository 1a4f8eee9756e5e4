#include "shells/ring_chain_shell.h"

#include "particles/burst_steps.h"
#include "particles/ring_sub_shell.h"
#include "platform/system/rand.h"

namespace kestravo {

namespace {

// The chain's fuses are spread over this many frames.
constexpr int CHAIN_FRAMES = 300;

}  // namespace

HRESULT RingChainShell::build(int sizeClass, int trailClass, bool blinkStars, bool flash) {
    // The directions only count the rings; the burst does not use them.
    return buildSubShellSphere<RingSubShell>(sizeClass, trailClass, blinkStars, flash,
                                             0.5f * static_cast<float>(sizeClass) + 2.0f);
}

void RingChainShell::burst(const Wind* wind, const Camera* camera) {
    const int step = CHAIN_FRAMES / starCount;
    for (int i = 0; i < starCount; ++i) {
        // Every ring keeps the shell's velocity, so the chain follows the shell's arc.
        startStar(i, velocity, 1.0f, i * step, starScale * particle.size, starScale,
                  PickColour(rand()), 0, wind, camera);
    }
    lightShare = lightShare / static_cast<float>(starCount);
}

void RingChainShell::drawSmokeLight(IDirect3DDevice9* device, BurstelPainter* painter, int texture,
                                    float scale) {
    BurstSteps<Shell>::drawSmokeLight(*this, device, painter, texture, scale, 0, 1);
    lightPhase = 1 - lightPhase;
}

}  // namespace kestravo
