// The smoke layer on the CPU device: three tinted screen quads (blue at full size, green and
// red a little larger) magnifying a 512 x 512 picture over a 1280 x 720 screen, one channel
// each, added together by the rasteriser's tinted runs on one thread.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/cpu/band_pool.h"
#include "platform/cpu/fixed_function.h"
#include "platform/cpu/rasteriser.h"

namespace kestravo {
namespace {

constexpr int WIDTH = 1280, HEIGHT = 720, TEXELS = 512;

void BM_SmokeLayerQuads(benchmark::State& state) {
    std::vector<std::uint32_t> smoke(TEXELS * TEXELS);
    unsigned seed = 5;
    for (std::uint32_t& texel : smoke) {
        seed = seed * 1103515245u + 12345u;
        texel = (seed ^ (seed >> 13)) & 0xff7f7f7fu;
    }
    const CpuLevel level{TEXELS, TEXELS, smoke.data()};
    SamplerStates sampler = defaultSamplerStates();
    sampler[D3DSAMP_MAGFILTER] = sampler[D3DSAMP_MINFILTER] = D3DTEXF_LINEAR;
    sampler[D3DSAMP_ADDRESSU] = sampler[D3DSAMP_ADDRESSV] = D3DTADDRESS_CLAMP;
    CpuShading shading;
    shading.run = fixedFunctionFragmentProgram().run;
    shading.varyings = 6;
    shading.samplers[0].bind(&level, 1, true, sampler);
    // Source alpha and one as the blend factors make each quad add its texels, scaled by their
    // alpha, onto what is already on screen, so the three single-channel layers sum instead of
    // covering one another.
    shading.states.blend = true;
    shading.states.srcBlend = D3DBLEND_SRCALPHA;
    shading.states.destBlend = D3DBLEND_ONE;
    shading.tintedTexture = true;

    std::vector<std::uint32_t> picture(std::size_t(WIDTH) * HEIGHT);
    BandPool pool(1);
    CpuRasteriser rasteriser(&pool);
    CpuTarget target;
    target.colour = picture.data();
    target.width = WIDTH;
    target.height = HEIGHT;
    rasteriser.setTarget(target);
    // Each quad's grown share of the screen and its lit channel.
    const float grown[3] = {0.0f, 0.004f, 0.008f};
    const int channel[3] = {2, 1, 0};
    for (auto _ : state) {
        for (int k = 0; k < 3; ++k) {
            rasteriser.beginDraw(shading);
            std::uint32_t first = 0;
            CpuVertexOut* v = rasteriser.addVertices(4, &first);
            // For the red quad (grown 0.008) this gives left -10.24, top -5.76, right 1289.24 and
            // bottom 724.76, a little past every screen edge.
            const float left = -grown[k] * WIDTH, top = -grown[k] * HEIGHT;
            const float right = (1.0f + grown[k]) * WIDTH - 1.0f;
            const float bottom = (1.0f + grown[k]) * HEIGHT - 1.0f;
            const float x[4] = {left, right, right, left};
            const float y[4] = {top, top, bottom, bottom};
            const float u[4] = {0, 1, 1, 0};
            const float t[4] = {0, 0, 1, 1};
            for (int i = 0; i < 4; ++i) {
                // The reset zeroes every varying, so only the one channel set below is lit and the
                // depth stays 0.
                v[i] = CpuVertexOut{};
                // Pixel to clip space with y flipped: x 0 maps to -1 and x 1280 to 1, while y 0
                // maps to 1 and y 720 to -1.
                v[i].position[0] = x[i] * 2.0f / WIDTH - 1.0f;
                v[i].position[1] = 1.0f - y[i] * 2.0f / HEIGHT;
                v[i].position[3] = 1.0f;
                v[i].varyings[channel[k]] = 1.0f;
                // Varyings 4 and 5 carry the texture coordinates, which run from 0 to 1 across the
                // quad whatever its grown size.
                v[i].varyings[3] = 1.0f;
                v[i].varyings[4] = u[i];
                v[i].varyings[5] = t[i];
            }
            rasteriser.addTriangle(first, first + 1, first + 2);
            rasteriser.addTriangle(first, first + 2, first + 3);
        }
        // All three quads are queued first and then drawn together on the pool's single band
        // thread.
        rasteriser.finish();
        benchmark::DoNotOptimize(picture.data());
    }
}

}  // namespace
}  // namespace kestravo

BENCHMARK(kestravo::BM_SmokeLayerQuads)->Unit(benchmark::kMillisecond);
