// The CPU device's sprite passes through its rasteriser on one thread, into a 512 x 512 target,
// in 8-bit levels by the programs' integer forms: the smoke cloud's turned sprites of a
// 128 x 128 picture with its smaller levels, minified (most of their spans between the first
// two or three levels), added to or taken away from the target; the busiest show's many small
// firework sprites, a few pixels wide, their picture down the screen's rows; the smoke lights'
// large sprites, their picture magnified down the screen's rows, each lighting the cloud's
// picture at the same place on screen; and the ribbons' spans in perspective, sampled alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "platform/cpu/band_pool.h"
#include "platform/cpu/rasteriser.h"
#include "tests/support/linear_sampler_states.h"

namespace kestravo {
namespace {

constexpr int TARGET = 512, TEXELS = 128, LEVELS = 8;

// A soft round sprite picture (grey, as the show's are, brightest in the middle) and its levels
// down to 1 x 1, each a box filter of the one before.
struct SpritePicture {
    SpritePicture() {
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
    }

    std::vector<std::uint32_t> pictures[LEVELS];
    CpuLevel levels[LEVELS];
};

// A program of burstel.fx with its brightness and colour (coronaExp, lightColor), added by ONE
// and ONE; its samplers are bound by the caller.
CpuShading programShading(const char* name, const float (&uniforms)[5], int varyings) {
    const CpuFragmentProgram* program = findCpuFragmentProgram(name);
    CpuShading shading;
    shading.run = program->run;
    shading.levels = program->levels;
    std::copy(std::begin(uniforms), std::end(uniforms), shading.uniforms.begin());
    shading.offsets[1] = 1;
    shading.varyings = varyings;
    shading.states.blend = true;
    shading.states.srcBlend = shading.states.destBlend = D3DBLEND_ONE;
    return shading;
}

// The sprite program's shading: its picture through the "Corona" sampler (trilinear, clamped).
CpuShading spriteShading(const SpritePicture& picture) {
    CpuShading shading =
        programShading("SpriteConstants, SpritePS", {0.3f, 0.8f, 0.8f, 0.85f, 1.0f}, 2);
    shading.samplers[0].bind(picture.levels, LEVELS, true,
                             testing::linearSamplerStates(D3DTEXF_LINEAR, D3DTADDRESS_CLAMP), true);
    return shading;
}

// A 512 x 512 picture and a rasteriser drawing into it on the caller's thread alone.
struct SpriteTarget {
    explicit SpriteTarget(std::uint32_t colour) : picture(std::size_t(TARGET) * TARGET, colour) {
        CpuTarget target;
        target.colour = picture.data();
        target.width = TARGET;
        target.height = TARGET;
        rasteriser.setTarget(target);
    }

    // Queues a quad of the current draw: corners (x, y in pixels, then varyings) in the order
    // top left, top right, bottom left, bottom right of the sprite.
    void addQuad(const float (*corners)[6], int varyings) {
        std::uint32_t first = 0;
        CpuVertexOut* v = rasteriser.addVertices(4, &first);
        for (int i = 0; i < 4; ++i) {
            v[i] = CpuVertexOut{};
            v[i].position[0] = corners[i][0] * 2.0f / TARGET - 1.0f;
            v[i].position[1] = 1.0f - corners[i][1] * 2.0f / TARGET;
            v[i].position[3] = 1.0f;
            std::copy(corners[i] + 2, corners[i] + 2 + varyings, v[i].varyings);
        }
        rasteriser.addTriangle(first, first + 1, first + 2);
        rasteriser.addTriangle(first + 2, first + 1, first + 3);
    }

    // Each iteration of the benchmark queues sprites draws by draw(i), i < sprites, and draws
    // them.
    template <typename Draw>
    void run(benchmark::State& state, int sprites, Draw draw) {
        for (auto _ : state) {
            for (int i = 0; i < sprites; ++i) {
                draw(i);
            }
            rasteriser.finish();
            benchmark::DoNotOptimize(picture.data());
        }
        state.counters["pixels"] = double(rasteriser.pixelsWritten()) / double(state.iterations());
    }

    std::vector<std::uint32_t> picture;
    BandPool pool{1};
    CpuRasteriser rasteriser{&pool};
};

void BM_TurnedSmokePuffs(benchmark::State& state) {
    constexpr int PUFFS = 160;
    const SpritePicture picture;
    CpuShading shading = spriteShading(picture);
    SpriteTarget target(0xff404040u);
    target.run(state, PUFFS, [&](int p) {
        // Every third puff darkens; each is turned its own way, 40 to 100 pixels wide.
        shading.states.blendOp = p % 3 == 0 ? D3DBLENDOP_REVSUBTRACT : D3DBLENDOP_ADD;
        target.rasteriser.beginDraw(shading);
        const float angle = 0.37f * float(p), half = 20.0f + float(p * 7 % 31);
        const float cx = float(p * 97 % 440 + 36), cy = float(p * 61 % 440 + 36);
        const float c = std::cos(angle) * half, s = std::sin(angle) * half;
        const float corners[4][6] = {{cx - c + s, cy - s - c, 0.0f, 0.0f},
                                     {cx + c + s, cy + s - c, 1.0f, 0.0f},
                                     {cx - c - s, cy - s + c, 0.0f, 1.0f},
                                     {cx + c - s, cy + s + c, 1.0f, 1.0f}};
        target.addQuad(corners, 2);
    });
}

void BM_SmallFireworkSprites(benchmark::State& state) {
    constexpr int SPRITES = 6000;
    const SpritePicture picture;
    const CpuShading shading = spriteShading(picture);
    SpriteTarget target(0xff000000u);
    target.run(state, SPRITES, [&](int p) {
        target.rasteriser.beginDraw(shading);
        // 2 to 9 pixels wide, anywhere; the picture runs down the screen's rows.
        const float half = 1.0f + float(p * 7 % 36) * 0.1f;
        const float cx = float(p * 97 % 500) + 6.3f, cy = float(p * 61 % 500) + 6.7f;
        const float corners[4][6] = {{cx - half, cy - half, 0.0f, 0.0f},
                                     {cx + half, cy - half, 0.0f, 1.0f},
                                     {cx - half, cy + half, 1.0f, 0.0f},
                                     {cx + half, cy + half, 1.0f, 1.0f}};
        target.addQuad(corners, 2);
    });
}

void BM_SmokeLightSprites(benchmark::State& state) {
    constexpr int LIGHT = 64, LIGHTS = 24;
    // The cloud: soft blobs in each channel, dark between them; the light: a bright round spot.
    std::vector<std::uint32_t> cloud(std::size_t(TARGET) * TARGET), light(LIGHT * LIGHT);
    for (int y = 0; y < TARGET; ++y) {
        for (int x = 0; x < TARGET; ++x) {
            const float wave = std::sin(float(x) * 0.031f) * std::sin(float(y) * 0.027f);
            const auto level = std::uint32_t(std::max(0.0f, wave) * 200.0f);
            cloud[std::size_t(y) * TARGET + std::size_t(x)] =
                0xff000000u | level << 16 | (level * 3 / 4) << 8 | level / 2;
        }
    }
    for (int y = 0; y < LIGHT; ++y) {
        for (int x = 0; x < LIGHT; ++x) {
            const float dx = float(x) - 31.5f, dy = float(y) - 31.5f;
            const float fade = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy) / 32.0f);
            const auto grey = std::uint32_t(255.0f * fade);
            light[std::size_t(y) * LIGHT + std::size_t(x)] =
                0xff000000u | grey << 16 | grey << 8 | grey;
        }
    }
    const CpuLevel cloudLevel{TARGET, TARGET, cloud.data()}, lightLevel{LIGHT, LIGHT, light.data()};
    CpuShading shading =
        programShading("SpriteConstants, SmokePS", {0.6f, 1.0f, 0.7f, 0.4f, 1.0f}, 4);
    shading.samplers[0].bind(&lightLevel, 1, true,
                             testing::linearSamplerStates(D3DTEXF_NONE, D3DTADDRESS_CLAMP), true);
    shading.samplers[1].bind(&cloudLevel, 1, true,
                             testing::linearSamplerStates(D3DTEXF_NONE, D3DTADDRESS_MIRROR));

    SpriteTarget target(0xff000000u);
    target.run(state, LIGHTS, [&](int l) {
        target.rasteriser.beginDraw(shading);
        // 100 to 260 pixels wide; the light's picture runs down the screen's rows, the
        // cloud's is where the sprite is on screen.
        const float half = 50.0f + float(l * 37 % 80);
        const float cx = float(l * 97 % 400 + 56), cy = float(l * 61 % 400 + 56);
        const float left = cx - half, right = cx + half, top = cy - half, bottom = cy + half;
        const float corners[4][6] = {{left, top, 0.0f, 0.0f, left / TARGET, top / TARGET},
                                     {right, top, 0.0f, 1.0f, right / TARGET, top / TARGET},
                                     {left, bottom, 1.0f, 0.0f, left / TARGET, bottom / TARGET},
                                     {right, bottom, 1.0f, 1.0f, right / TARGET, bottom / TARGET}};
        target.addQuad(corners, 4);
    });
}

// The ribbons' samples: spans in perspective whose pixels each have their own footprint, on
// the sprite picture, changing level every few pixels (as a batch of short spans from many
// ribbons does), as floats.
void BM_RibbonFootprintSpans(benchmark::State& state) {
    constexpr int SPANS = 4000;
    const SpritePicture picture;
    CpuTextureUnit unit;
    unit.bind(picture.levels, LEVELS, false,
              testing::linearSamplerStates(D3DTEXF_LINEAR, D3DTADDRESS_CLAMP));
    float u[CPU_SPAN], v[CPU_SPAN], dudx[CPU_SPAN], dvdx[CPU_SPAN], dudy[CPU_SPAN], dvdy[CPU_SPAN];
    for (int i = 0; i < CPU_SPAN; ++i) {
        const float texels = 0.7f + float(i / 5 % 6) * 1.3f;
        u[i] = 0.05f + 0.013f * float(i);
        v[i] = 0.9f - 0.011f * float(i);
        dudx[i] = texels * 0.8f / TEXELS;
        dvdx[i] = texels * 0.6f / TEXELS;
        dudy[i] = -dvdx[i];
        dvdy[i] = dudx[i];
    }
    float rgba[4][CPU_SPAN];
    for (auto _ : state) {
        for (int s = 0; s < SPANS; ++s) {
            unit.sampleAtFootprints(u, v, CPU_SPAN, dudx, dvdx, dudy, dvdy, rgba, 0x7u);
            benchmark::DoNotOptimize(rgba);
        }
    }
}

}  // namespace
}  // namespace kestravo

BENCHMARK(kestravo::BM_TurnedSmokePuffs)->Unit(benchmark::kMillisecond);
BENCHMARK(kestravo::BM_SmallFireworkSprites)->Unit(benchmark::kMillisecond);
BENCHMARK(kestravo::BM_SmokeLightSprites)->Unit(benchmark::kMillisecond);
BENCHMARK(kestravo::BM_RibbonFootprintSpans)->Unit(benchmark::kMillisecond);
