// The ground disc's pixels on the CPU device: a wide plane in perspective under a 1280 x 720
// screen, drawn by the disc's program (three bilinear samples a pixel, fogged) through the
// rasteriser on one thread.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/cpu/band_pool.h"
#include "platform/cpu/rasteriser.h"

namespace kestravo {
namespace {

constexpr int WIDTH = 1280, HEIGHT = 720, TEXELS = 512;

void BM_GroundDiscPixels(benchmark::State& state) {
    std::vector<std::uint32_t> noise(TEXELS * TEXELS), light(TEXELS * TEXELS, 0xff050505u);
    unsigned seed = 11;
    for (std::uint32_t& texel : noise) {
        seed = seed * 1103515245u + 12345u;
        texel = seed ^ (seed >> 13);
    }
    // A few lights on the dark map.
    for (int y = 200; y < 260; ++y) {
        for (int x = 230; x < 300; ++x) {
            light[std::size_t(y) * TEXELS + std::size_t(x)] = 0xff804020u + std::uint32_t(x - 230);
        }
    }
    const CpuLevel noiseLevel{TEXELS, TEXELS, noise.data()},
        lightLevel{TEXELS, TEXELS, light.data()};
    SamplerStates sampler = defaultSamplerStates();
    sampler[D3DSAMP_MAGFILTER] = sampler[D3DSAMP_MINFILTER] = D3DTEXF_LINEAR;
    const CpuFragmentProgram* program = findCpuFragmentProgram("GroundPixel, DiscPS");
    CpuShading shading;
    shading.run = program->run;
    shading.levels = program->levels;
    shading.varyings = 7;
    shading.samplers[0].bind(&noiseLevel, 1, false, sampler);
    sampler[D3DSAMP_ADDRESSU] = sampler[D3DSAMP_ADDRESSV] = D3DTADDRESS_CLAMP;
    shading.samplers[1].bind(&lightLevel, 1, true, sampler);
    const float fogColour[4] = {0.0f, 0.0f, 0.17647059f, 1.0f};
    for (int ch = 0; ch < 4; ++ch) {
        shading.uniforms[std::size_t(ch)] = fogColour[ch];
    }

    std::vector<std::uint32_t> picture(std::size_t(WIDTH) * HEIGHT);
    BandPool pool(1);
    CpuRasteriser rasteriser(&pool);
    CpuTarget target;
    target.colour = picture.data();
    target.width = WIDTH;
    target.height = HEIGHT;
    rasteriser.setTarget(target);
    // The plane's corners: near ones at the screen's bottom, far ones at its middle (w 1 near,
    // 8 far), the fog clear near and pure towards the far edge.
    const float x[4] = {-3.0f, 3.0f, 3.0f, -3.0f};
    const float y[4] = {-1.0f, -1.0f, 0.0f, 0.0f};
    const float w[4] = {1.0f, 1.0f, 8.0f, 8.0f};
    const float fog[4] = {1.0f, 1.0f, -0.5f, -0.5f};
    for (auto _ : state) {
        rasteriser.beginDraw(shading);
        std::uint32_t first = 0;
        CpuVertexOut* v = rasteriser.addVertices(4, &first);
        for (int i = 0; i < 4; ++i) {
            v[i] = CpuVertexOut{};
            v[i].position[0] = x[i];
            v[i].position[1] = y[i] * w[i];
            v[i].position[2] = 0.5f * w[i];
            v[i].position[3] = w[i];
            const float gx = x[i] * w[i], gz = w[i];
            v[i].varyings[0] = gx * 0.05f + 0.5f;
            v[i].varyings[1] = gz * 0.05f + 0.3f;
            v[i].varyings[2] = fog[i];
            v[i].varyings[3] = 15.0f * gx * 0.1f;
            v[i].varyings[4] = 15.0f * gz * 0.1f;
            v[i].varyings[5] = 20.0f * gx * 0.1f;
            v[i].varyings[6] = -20.0f * gz * 0.1f;
        }
        rasteriser.addTriangle(first, first + 1, first + 2);
        rasteriser.addTriangle(first, first + 2, first + 3);
        rasteriser.finish();
        benchmark::DoNotOptimize(picture.data());
    }
    state.counters["pixels"] = double(rasteriser.pixelsWritten()) / double(state.iterations());
}

}  // namespace
}  // namespace kestravo

BENCHMARK(kestravo::BM_GroundDiscPixels)->Unit(benchmark::kMillisecond);
