// The CPU device's full-screen passes through its rasteriser on one thread, over a 1280 x 720
// screen: the ground disc (a wide plane in perspective drawn by the disc's program: three
// bilinear samples a pixel, fogged) and the smoke layer (three tinted screen quads, blue at
// full size, green and red a little larger, magnifying a 512 x 512 picture, one channel each,
// added together by the tinted runs), and the smoke layer's dim copy of the cloud (a 512 x 512
// picture tinted in all three channels over a 512 x 512 target, a texel a pixel).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "platform/cpu/band_pool.h"
#include "platform/cpu/fixed_function.h"
#include "platform/cpu/rasteriser.h"

namespace kestravo {
namespace {

constexpr int WIDTH = 1280, HEIGHT = 720, TEXELS = 512;

// A screen's picture and a rasteriser drawing into it on the caller's thread alone.
struct Screen {
    explicit Screen(int width = WIDTH, int height = HEIGHT)
        : width(width), height(height), picture(std::size_t(width) * std::size_t(height)) {
        CpuTarget target;
        target.colour = picture.data();
        target.width = width;
        target.height = height;
        rasteriser.setTarget(target);
    }

    int width, height;
    std::vector<std::uint32_t> picture;
    BandPool pool{1};
    CpuRasteriser rasteriser{&pool};
};

// A smoke picture of TEXELS x TEXELS, its channels below 128.
std::vector<std::uint32_t> smokePicture() {
    std::vector<std::uint32_t> smoke(TEXELS * TEXELS);
    unsigned seed = 5;
    for (std::uint32_t& texel : smoke) {
        seed = seed * 1103515245u + 12345u;
        texel = (seed ^ (seed >> 13)) & 0xff7f7f7fu;
    }
    return smoke;
}

// A tinted screen quad's shading (the texture times the diffuse colour, added by SRCALPHA and
// ONE), bilinear and clamped.
CpuShading tintedQuadShading(const CpuLevel& level) {
    SamplerStates sampler = defaultSamplerStates();
    sampler[D3DSAMP_MAGFILTER] = sampler[D3DSAMP_MINFILTER] = D3DTEXF_LINEAR;
    sampler[D3DSAMP_ADDRESSU] = sampler[D3DSAMP_ADDRESSV] = D3DTADDRESS_CLAMP;
    CpuShading shading;
    shading.run = fixedFunctionFragmentProgram().run;
    shading.varyings = 6;
    shading.samplers[0].bind(&level, 1, true, sampler);
    shading.states.blend = true;
    shading.states.srcBlend = D3DBLEND_SRCALPHA;
    shading.states.destBlend = D3DBLEND_ONE;
    shading.tintedTexture = true;
    return shading;
}

// Queues a screen quad from -grown of the screen to (1 + grown) of it less a pixel, the whole
// texture over it, tinted by red, green, blue.
void queueTintedQuad(Screen& screen, const CpuShading& shading, float grown, const float tint[3]) {
    CpuRasteriser& rasteriser = screen.rasteriser;
    const float w = float(screen.width), h = float(screen.height);
    rasteriser.beginDraw(shading);
    std::uint32_t first = 0;
    CpuVertexOut* v = rasteriser.addVertices(4, &first);
    const float left = -grown * w, top = -grown * h;
    const float right = (1.0f + grown) * w - 1.0f;
    const float bottom = (1.0f + grown) * h - 1.0f;
    const float x[4] = {left, right, right, left};
    const float y[4] = {top, top, bottom, bottom};
    const float u[4] = {0, 1, 1, 0};
    const float t[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        v[i] = CpuVertexOut{};
        v[i].position[0] = x[i] * 2.0f / w - 1.0f;
        v[i].position[1] = 1.0f - y[i] * 2.0f / h;
        v[i].position[3] = 1.0f;
        std::copy(tint, tint + 3, v[i].varyings);
        v[i].varyings[3] = 1.0f;
        v[i].varyings[4] = u[i];
        v[i].varyings[5] = t[i];
    }
    rasteriser.addTriangle(first, first + 1, first + 2);
    rasteriser.addTriangle(first, first + 2, first + 3);
}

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

    Screen screen;
    CpuRasteriser& rasteriser = screen.rasteriser;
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
        benchmark::DoNotOptimize(screen.picture.data());
    }
    state.counters["pixels"] = double(rasteriser.pixelsWritten()) / double(state.iterations());
}

void BM_SmokeLayerQuads(benchmark::State& state) {
    const std::vector<std::uint32_t> smoke = smokePicture();
    const CpuLevel level{TEXELS, TEXELS, smoke.data()};
    const CpuShading shading = tintedQuadShading(level);
    Screen screen;
    // Each quad's grown share of the screen and its lit channel: blue, green, red.
    const float grown[3] = {0.0f, 0.004f, 0.008f};
    const float tints[3][3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    for (auto _ : state) {
        for (int k = 0; k < 3; ++k) {
            queueTintedQuad(screen, shading, grown[k], tints[k]);
        }
        screen.rasteriser.finish();
        benchmark::DoNotOptimize(screen.picture.data());
    }
}

void BM_SmokeCloudCopy(benchmark::State& state) {
    const std::vector<std::uint32_t> smoke = smokePicture();
    const CpuLevel level{TEXELS, TEXELS, smoke.data()};
    const CpuShading shading = tintedQuadShading(level);
    Screen screen(TEXELS, TEXELS);
    const float tint[3] = {30.0f / 255.0f, 30.0f / 255.0f, 35.0f / 255.0f};
    for (auto _ : state) {
        queueTintedQuad(screen, shading, 0.0f, tint);
        screen.rasteriser.finish();
        benchmark::DoNotOptimize(screen.picture.data());
    }
}

}  // namespace
}  // namespace kestravo

BENCHMARK(kestravo::BM_GroundDiscPixels)->Unit(benchmark::kMillisecond);
BENCHMARK(kestravo::BM_SmokeLayerQuads)->Unit(benchmark::kMillisecond);
BENCHMARK(kestravo::BM_SmokeCloudCopy)->Unit(benchmark::kMillisecond);
