// The CPU device's sprite passes through its rasteriser on one thread, into a 512 x 512 target
// as the smoke cloud is drawn: turned sprites of a 128 x 128 picture with its smaller levels,
// minified (most of their spans between the first two or three levels), added to or taken away
// from the target in 8-bit levels by the sprite program's integer form.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "platform/cpu/band_pool.h"
#include "platform/cpu/rasteriser.h"

namespace kestravo {
namespace {

constexpr int TARGET = 512, TEXELS = 128, LEVELS = 8, PUFFS = 160;

void BM_TurnedSmokePuffs(benchmark::State& state) {
    // A soft round picture (the puffs') and its levels down to 1 x 1, each a box filter of the
    // one before.
    std::vector<std::uint32_t> pictures[LEVELS];
    CpuLevel levels[LEVELS];
    pictures[0].resize(TEXELS * TEXELS);
    for (int y = 0; y < TEXELS; ++y) {
        for (int x = 0; x < TEXELS; ++x) {
            const float dx = float(x) - 63.5f, dy = float(y) - 63.5f;
            const float fade = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy) / 64.0f);
            const auto grey = std::uint32_t(255.0f * fade * fade);
            pictures[0][std::size_t(y) * TEXELS + std::size_t(x)] =
                0xff000000u | grey << 16 | grey << 8 | grey;
        }
    }
    for (int l = 1; l < LEVELS; ++l) {
        const int size = TEXELS >> l;
        pictures[l].resize(std::size_t(size) * size);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const std::uint32_t* from =
                    pictures[l - 1].data() + std::size_t(2 * y) * std::size_t(2 * size) + 2 * x;
                pictures[l][std::size_t(y) * std::size_t(size) + std::size_t(x)] =
                    ((from[0] & 0xfefefefeu) >> 1) + ((from[2 * size + 1] & 0xfefefefeu) >> 1);
            }
        }
    }
    for (int l = 0; l < LEVELS; ++l) {
        levels[l] = CpuLevel{TEXELS >> l, TEXELS >> l, pictures[l].data()};
    }
    SamplerStates sampler = defaultSamplerStates();
    sampler[D3DSAMP_MAGFILTER] = sampler[D3DSAMP_MINFILTER] = D3DTEXF_LINEAR;
    sampler[D3DSAMP_MIPFILTER] = D3DTEXF_LINEAR;
    sampler[D3DSAMP_ADDRESSU] = sampler[D3DSAMP_ADDRESSV] = D3DTADDRESS_CLAMP;
    const CpuFragmentProgram* program = findCpuFragmentProgram("SpriteConstants, SpritePS");
    CpuShading shading;
    shading.run = program->run;
    shading.levels = program->levels;
    const float uniforms[5] = {0.3f, 0.8f, 0.8f, 0.85f, 1.0f};  // coronaExp, lightColor
    std::copy(std::begin(uniforms), std::end(uniforms), shading.uniforms.begin());
    shading.offsets[1] = 1;
    shading.samplers[0].bind(levels, LEVELS, true, sampler);
    shading.varyings = 2;
    shading.states.blend = true;
    shading.states.srcBlend = shading.states.destBlend = D3DBLEND_ONE;

    std::vector<std::uint32_t> picture(std::size_t(TARGET) * TARGET, 0xff404040u);
    BandPool pool{1};
    CpuRasteriser rasteriser{&pool};
    CpuTarget target;
    target.colour = picture.data();
    target.width = TARGET;
    target.height = TARGET;
    rasteriser.setTarget(target);
    for (auto _ : state) {
        for (int p = 0; p < PUFFS; ++p) {
            // Every third puff darkens; each is turned its own way, 40 to 100 pixels wide.
            shading.states.blendOp = p % 3 == 0 ? D3DBLENDOP_REVSUBTRACT : D3DBLENDOP_ADD;
            rasteriser.beginDraw(shading);
            const float angle = 0.37f * float(p), half = 20.0f + float(p * 7 % 31);
            const float cx = float(p * 97 % 440 + 36), cy = float(p * 61 % 440 + 36);
            const float c = std::cos(angle) * half, s = std::sin(angle) * half;
            const float corners[4][4] = {{cx - c + s, cy - s - c, 0.0f, 0.0f},
                                         {cx + c + s, cy + s - c, 1.0f, 0.0f},
                                         {cx - c - s, cy - s + c, 0.0f, 1.0f},
                                         {cx + c - s, cy + s + c, 1.0f, 1.0f}};
            std::uint32_t first = 0;
            CpuVertexOut* v = rasteriser.addVertices(4, &first);
            for (int i = 0; i < 4; ++i) {
                v[i] = CpuVertexOut{};
                v[i].position[0] = corners[i][0] * 2.0f / TARGET - 1.0f;
                v[i].position[1] = 1.0f - corners[i][1] * 2.0f / TARGET;
                v[i].position[3] = 1.0f;
                v[i].varyings[0] = corners[i][2];
                v[i].varyings[1] = corners[i][3];
            }
            rasteriser.addTriangle(first, first + 1, first + 2);
            rasteriser.addTriangle(first + 2, first + 1, first + 3);
        }
        rasteriser.finish();
        benchmark::DoNotOptimize(picture.data());
    }
    state.counters["pixels"] = double(rasteriser.pixelsWritten()) / double(state.iterations());
}

}  // namespace
}  // namespace kestravo

BENCHMARK(kestravo::BM_TurnedSmokePuffs)->Unit(benchmark::kMillisecond);
