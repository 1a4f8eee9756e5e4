// Sprite-sized quads per second through the GL device, headless at 1280 x 720: the way the
// painter draws (one shared quad, a world matrix per sprite, one draw each) and quads drawn
// from memory with the fixed-function stages. Each batch ends with a read-back, so GL's work
// is counted, not only its queue.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

#include "bench/headless_bench_device.h"

namespace kestravo {
namespace {

// Sets the size of the headless GL device and the range the from-memory quads are placed in.
constexpr int WIDTH = 1280, HEIGHT = 720;
// Each benchmark iteration draws this many quads and then waits once in finish(), so the
// items-processed count is iterations times 2000.
constexpr int QUADS_PER_BATCH = 2000;

// Holds a headless GL device with a sprite texture, a shared quad and a sprite program, which both
// benchmarks draw with. When the device is null, nothing is created and callers skip.
class Scene {
  public:
    Scene() {
        if (device != nullptr) {
            makeSprite();
        }
    }
    // The body releases the three resources before the member `gl` is destroyed, because members
    // are destroyed after the destructor body runs.
    ~Scene() {
        safeRelease(sprite);
        safeRelease(quad);
        safeRelease(program);
    }

    void finish() { gl.finish(); }

    // Gives colour = source × source alpha + destination, so overlapping sprites add up. Culling
    // is off, so either winding of the quads is drawn.
    void additiveBlend() {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }

    // Must stay declared before `device`, which copies `gl.device` during member initialisation.
    HeadlessBenchDevice gl{WIDTH, HEIGHT, false};
    IDirect3DDevice9* device = gl.device;
    IDirect3DTexture9* sprite = nullptr;
    IDirect3DVertexBuffer9* quad = nullptr;
    IShaderProgram* program = nullptr;
    // These stay -1 until makeSprite looks the uniforms up.
    int worldLocation = -1, viewProjLocation = -1, colourLocation = -1;

  private:
    // A 32 x 32 round glow, the painter's shared quad and a sprite program like its own.
    void makeSprite() {
        // A level count of 0 asks for the full chain, 32 x 32 down to 1 x 1, and the loop fills
        // every level.
        device->CreateTexture(32, 32, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &sprite, nullptr);
        for (DWORD level = 0; level < sprite->GetLevelCount(); ++level) {
            D3DSURFACE_DESC desc;
            sprite->GetLevelDesc(level, &desc);
            D3DLOCKED_RECT locked;
            sprite->LockRect(level, &locked, nullptr, 0);
            for (UINT y = 0; y < desc.Height; ++y) {
                // Rows are stepped by Pitch rather than Width, since a locked row may be longer
                // than its texels.
                auto row = reinterpret_cast<D3DCOLOR*>(static_cast<char*>(locked.pBits) +
                                                       y * locked.Pitch);
                for (UINT x = 0; x < desc.Width; ++x) {
                    float dx = (x + 0.5f) / desc.Width - 0.5f, dy = (y + 0.5f) / desc.Height - 0.5f;
                    // The value is 255·max(0, 1 − 4r²), with r measured from the texel centres.
                    // For example, r = 0.25 gives 191, and anything at r ≥ 0.5, such as the
                    // corners, is 0.
                    int v = int(255.0f * std::max(0.0f, 1.0f - 2.0f * (dx * dx + dy * dy) * 2.0f));
                    // Alpha equals the brightness, so under SRCALPHA the glow fades out in both
                    // colour and weight.
                    row[x] = D3DCOLOR_ARGB(v, v, v, v);
                }
            }
            sprite->UnlockRect(level);
        }
        struct Vertex {
            float x, y, z, u, v;
        };
        // The corners are in strip order: top left, top right, bottom left, bottom right. u grows
        // down the quad and v grows across it.
        const Vertex vertices[4] = {
            {-1, 1, 0, 0, 0}, {1, 1, 0, 0, 1}, {-1, -1, 0, 1, 0}, {1, -1, 0, 1, 1}};
        // Five floats make a 20-byte stride, matching SetStreamSource below.
        device->CreateVertexBuffer(sizeof vertices, 0, D3DFVF_XYZ | D3DFVF_TEX1, D3DPOOL_DEFAULT,
                                   &quad, nullptr);
        void* data = nullptr;
        quad->Lock(0, 0, &data, 0);
        std::memcpy(data, vertices, sizeof vertices);
        quad->Unlock();
        const char* vertex = R"(
            uniform mat4 world_matrix;
            uniform mat4 view_proj_matrix;
            out vec2 uv;
            void main() {
                uv = inTexCoord0;
                gl_Position = kvToClip(view_proj_matrix * (world_matrix * vec4(inPosition.xyz, 1.0)));
            })";
        const char* fragment = R"(
            uniform sampler2D Corona;
            uniform vec4 colour;
            in vec2 uv;
            void main() { kvEmit(texture(Corona, uv) * colour); })";
        device->CreateShaderProgram(vertex, fragment, &program, nullptr);
        worldLocation = program->GetUniformLocation("world_matrix");
        viewProjLocation = program->GetUniformLocation("view_proj_matrix");
        colourLocation = program->GetUniformLocation("colour");
        // The sampler binding is made with the program current, and the program is unset again
        // afterwards.
        device->SetShaderProgram(program);
        device->SetShaderSampler(program->GetUniformLocation("Corona"), 0);
        device->SetShaderProgram(nullptr);
    }
};

void BM_PainterSprites(benchmark::State& state) {
    Scene scene;
    if (scene.device == nullptr) {
        state.SkipWithError("no GL device");
        return;
    }
    IDirect3DDevice9* device = scene.device;
    scene.additiveBlend();
    device->SetTexture(0, scene.sprite);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetShaderProgram(scene.program);
    // With an identity view-projection, each world matrix maps the quad straight into clip space.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    device->SetShaderFloats(scene.viewProjLocation, identity, 16);
    const float colour[4] = {1.0f, 0.6f, 0.3f, 0.5f};
    // i keeps counting across iterations, so positions keep moving between batches.
    int i = 0;
    for (auto _ : state) {
        for (int n = 0; n < QUADS_PER_BATCH; ++n, ++i) {
            // About 24 x 24 pixels somewhere on the screen.
            float world[16] = {0.02f,
                               0,
                               0,
                               0,
                               0,
                               0.033f,
                               0,
                               0,
                               0,
                               0,
                               1,
                               0,
                               float(i % 97) / 48.5f - 1.0f,
                               float(i % 89) / 44.5f - 1.0f,
                               0.5f,
                               1};
            // The translation sits in elements 12 and 13. The scales 0.02 and 0.033 give about
            // 0.02 × 1280 = 25.6 by 0.033 × 720 ≈ 24 pixels. The uniforms, stream and FVF are set
            // again for every sprite, as the painter does.
            device->SetShaderFloats(scene.worldLocation, world, 16);
            device->SetShaderFloats(scene.colourLocation, colour, 4);
            device->SetStreamSource(0, scene.quad, 0, 20);
            device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
            // Four strip vertices make two triangles.
            device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        }
        scene.finish();
    }
    device->SetShaderProgram(nullptr);
    state.SetItemsProcessed(state.iterations() * QUADS_PER_BATCH);
}
// Real time is used so the wait in finish() for GL's work is counted.
BENCHMARK(BM_PainterSprites)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScreenQuadsFromMemory(benchmark::State& state) {
    Scene scene;
    if (scene.device == nullptr) {
        state.SkipWithError("no GL device");
        return;
    }
    IDirect3DDevice9* device = scene.device;
    scene.additiveBlend();
    device->SetTexture(0, scene.sprite);
    // Pretransformed pixel positions with no program set go through the fixed-function stages.
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR colour;
        float u, v;
    };
    int i = 0;
    for (auto _ : state) {
        for (int n = 0; n < QUADS_PER_BATCH; ++n, ++i) {
            // The modulus keeps the 24-pixel quad inside the screen. For example, i = 40 gives x =
            // 1480 % 1256 = 224.
            float x = float(i * 37 % (WIDTH - 24)), y = float(i * 53 % (HEIGHT - 24));
            const Vertex quad[4] = {{x, y, 0.5f, 1, 0xFFFFA060u, 0, 0},
                                    {x + 24, y, 0.5f, 1, 0xFFFFA060u, 1, 0},
                                    {x + 24, y + 24, 0.5f, 1, 0xFFFFA060u, 1, 1},
                                    {x, y + 24, 0.5f, 1, 0xFFFFA060u, 0, 1}};
            // The four vertices are passed from memory on every draw, as a fan of two triangles.
            device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Vertex));
        }
        scene.finish();
    }
    state.SetItemsProcessed(state.iterations() * QUADS_PER_BATCH);
}
BENCHMARK(BM_ScreenQuadsFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kestravo
