// Sprites per second through the firework painter: BurstelPainter with the firework effect on
// the headless GL device at 1280 x 720, a pass of sprites of all seven textures in front of the
// camera, with the device merging draws (1) and drawing one GL draw per sprite (0). Each pass
// ends with a read-back, so GL's work is counted, not only its queue.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/headless_bench_device.h"
#include "painter/burstel_painter.h"
#include "particles/particle.h"
#include "platform/d3d9/gl_draw_merging.h"
#include "world/camera.h"

namespace kestravo {
namespace {

constexpr int WIDTH = 1280, HEIGHT = 720;
constexpr int SPRITES_PER_PASS = 20000;

class PainterScene {
  public:
    PainterScene() {
        if (device == nullptr) {
            return;
        }
        Settings settings;
        settings.displayWidth = WIDTH;
        settings.displayHeight = HEIGHT;
        camera.setProjection(settings);
        camera.update();
        ready = SUCCEEDED(painter.create(device, &settings));
        makeSprites();
    }
    ~PainterScene() { painter.release(); }

    void drawPass() {
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        painter.beginSprites(camera);
        for (const SpriteDraw& sprite : sprites) {
            painter.drawSprite(sprite);
        }
        painter.endBatch();
        device->EndScene();
        gl.finish();
    }

    HeadlessBenchDevice gl{WIDTH, HEIGHT, true};
    IDirect3DDevice9* device = gl.device;
    bool ready = false;

  private:
    // Sprites of a few pixels to a few tens across, spread over the view.
    void makeSprites() {
        std::uint32_t state = 1u;
        auto next = [&](float low, float high) {
            state = state * 1664525u + 1013904223u;
            return low + (high - low) * float(state >> 8) / float(1u << 24);
        };
        D3DXVECTOR3 target = camera.getTarget();
        D3DXVECTOR3 reach = camera.getEye() - target;
        float distance = D3DXVec3Length(&reach);
        float r = distance * 0.3f;
        for (int i = 0; i < SPRITES_PER_PASS; ++i) {
            float size = distance * next(0.001f, 0.006f);
            SpriteDraw sprite;
            sprite.device = device;
            sprite.coronaExp = next(0.2f, 1.0f);
            sprite.position = {target.x + next(-r, r), std::max(1.0f, target.y + next(-r, r)),
                               target.z + next(-r, r)};
            sprite.colour = {next(0, 255), next(0, 255), next(0, 255), 255.0f};
            sprite.textureIndex = i % SPRITE_TEXTURE_COUNT;
            sprite.world = makeBillboardTransform(size, size, next(0.0f, 6.28f));
            sprites.push_back(sprite);
        }
    }

    Camera camera;
    BurstelPainter painter;
    std::vector<SpriteDraw> sprites;
};

void BM_BurstelPainterSprites(benchmark::State& state) {
    PainterScene scene;
    if (scene.device == nullptr || !scene.ready) {
        state.SkipWithError("no GL device or no painter");
        return;
    }
    setDrawMerging(scene.device, state.range(0) != 0);
    for (auto _ : state) {
        scene.drawPass();
    }
    state.SetItemsProcessed(state.iterations() * SPRITES_PER_PASS);
}
BENCHMARK(BM_BurstelPainterSprites)
    ->ArgName("merged")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace kestravo
