// A fixed show, frame by frame, reduced to one fingerprint: every sprite, light, smoke light,
// ribbon strip and blend operation the passes hand over, and at the end the state of every
// live firework, star and smoke puff and the position of the random sequence. Any change to
// the float arithmetic or to the order of the random draws of the particle core, the shells
// or the manager changes it. Rework of those parts for speed must keep it; a change of
// behaviour that is meant must give the new value here, with the reason in its commit.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "director/firework_manager.h"
#include "director/launch_director.h"
#include "director/shell_factory.h"
#include "particles/shell.h"
#include "platform/system/rand.h"
#include "tests/particles/recording_painter.h"
#include "tests/support/every_draw_pass.h"
#include "tests/support/null_device.h"

namespace kestravo {
namespace {

// A device that draws nothing and remembers what the show asked of it: the vertex formats,
// every user-pointer draw and the blend operations.
struct UserDraw {
    D3DPRIMITIVETYPE type;
    UINT primitiveCount;
    const void* vertices;
    UINT stride;
};

class FingerprintDevice : public NullDevice {
  public:
    std::vector<DWORD> formats;
    std::vector<UserDraw> userDraws;
    std::vector<DWORD> blendOps;

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        if (state == D3DRS_BLENDOP) {
            blendOps.push_back(value);
        }
        return S_OK;
    }
    HRESULT SetFVF(DWORD fvf) override {
        formats.push_back(fvf);
        return S_OK;
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                            UINT stride) override {
        userDraws.push_back({type, primitiveCount, vertices, stride});
        return S_OK;
    }
};

constexpr unsigned int SHOW_SEED = 77;
constexpr int SHOW_FRAMES = 300;
constexpr int LAUNCH_EVERY = 6;
constexpr std::uint64_t EXPECTED_FINGERPRINT = 0xa6b844c9c4e79812;

// FNV-1a over the exact bits of every value added, a 32-bit word at a time.
class Fingerprint {
  public:
    void add(std::uint32_t word) { value = (value ^ word) * 0x100000001b3ull; }
    // Whole records of 4-byte values without padding (the ribbon vertices).
    void addWords(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i + 4 <= size; i += 4) {
            std::uint32_t word;
            std::memcpy(&word, bytes + i, 4);
            add(word);
        }
    }
    void add(float f) { add(std::bit_cast<std::uint32_t>(f)); }
    void add(int i) { add(static_cast<std::uint32_t>(i)); }
    void add(bool b) { add(b ? 1 : 0); }
    void add(D3DXVECTOR3 v) {
        add(v.x);
        add(v.y);
        add(v.z);
    }
    void add(const Colour& c) {
        add(c.red);
        add(c.green);
        add(c.blue);
        add(c.alpha);
    }
    void add(const D3DXMATRIX& m) {
        for (const auto& row : m.m) {
            for (float entry : row) {
                add(entry);
            }
        }
    }
    void add(const SpriteDraw& sprite) {
        add(sprite.coronaExp);
        add(sprite.position);
        add(sprite.colour);
        add(sprite.textureIndex);
        add(sprite.world);
    }
    void add(const LightDraw& light) {
        add(light.coronaExp);
        add(light.position);
        add(light.colour);
        add(light.textureIndex);
    }
    void add(const Particle& p) {
        add(p.active);
        add(p.transform);
        add(p.size);
        add(p.intensity);
        add(p.angle);
        add(p.aux);
        add(p.position);
        add(p.colour);
        add(p.texture);
        add(p.drag);
    }

    std::uint64_t value = 0xcbf29ce484222325ull;
};

// Every launch of the director gets the next kind of shell in turn, so that a short show
// flies all of them.
class KindCycle {
  public:
    Shell* operator()(ShellKind, int) {
        const auto kind = static_cast<ShellKind>(launches % SHELL_KINDS);
        const int argument = takesArgument(kind) ? launches / SHELL_KINDS % 2 : 0;
        ++launches;
        return makeShell(kind, argument);
    }

    static constexpr int SHELL_KINDS = static_cast<int>(ShellKind::CascadeShell) + 1;
    int launches = 0;
};

struct ShowRun {
    Fingerprint fingerprint;
    int launches = 0;
    std::size_t mostFireworks = 0;
    long long sprites = 0;
    long long ribbonDraws = 0;
};

void addFrameDraws(Fingerprint& f, const RecordingPainter& painter,
                   const FingerprintDevice& device) {
    for (const SpriteDraw& sprite : painter.sprites) {
        f.add(sprite);
    }
    for (const SpriteDraw& sprite : painter.smokeSprites) {
        f.add(sprite);
    }
    for (const LightDraw& light : painter.lights) {
        f.add(light);
    }
    for (int texture : painter.selectedTextures) {
        f.add(texture);
    }
    for (DWORD format : device.formats) {
        f.add(static_cast<std::uint32_t>(format));
    }
    for (DWORD op : device.blendOps) {
        f.add(static_cast<std::uint32_t>(op));
    }
    // The strips are still owned by their emitters until the next update.
    for (const UserDraw& draw : device.userDraws) {
        f.add(static_cast<int>(draw.type));
        f.add(static_cast<std::uint32_t>(draw.primitiveCount));
        f.add(static_cast<std::uint32_t>(draw.stride));
        f.addWords(draw.vertices, (draw.primitiveCount + 2) * draw.stride);
    }
}

void addFinalState(Fingerprint& f, const FireworkManager& manager) {
    for (const Shell* shell : manager.getFireworks()) {
        f.add(shell->getHead());
        f.add(shell->isRising());
        f.add(shell->getStarCount());
        for (int i = 0; i < shell->getStarCount(); ++i) {
            f.add(shell->getStar(i)->getHead());
        }
    }
    for (const SmokePuff* puff : manager.getSmoke().getPuffs()) {
        f.add(static_cast<const Particle&>(*puff));
        f.add(puff->getLifeTotal());
        f.add(puff->getLifeLeft());
        f.add(puff->getDrawPhase());
        f.add(puff->isAdditive());
    }
    // Where the random sequence has got to: one more draw shows any change in their count.
    f.add(rand());
}

ShowRun runShow() {
    ShowRun run;
    srand(SHOW_SEED);
    Settings settings;
    settings.showLevel = 2;
    settings.particleLevel = 10;
    settings.flash = true;
    FireworkManager manager;
    manager.init(&settings);
    manager.primeSmoke(2, nullptr, nullptr);
    KindCycle kinds;
    LaunchDirector director(
        manager, [&kinds](ShellKind kind, int argument) { return kinds(kind, argument); },
        [](Camera*) {});
    RecordingPainter painter;
    FingerprintDevice device;

    for (int frame = 0; frame < SHOW_FRAMES; ++frame) {
        if (frame % LAUNCH_EVERY == 0) {
            // Cut the director's pause short: a busy sky in few frames.
            manager.setDirectorState(manager.getProgram(), manager.getStepCount(), 0);
        }
        director.step(nullptr);
        manager.update(nullptr, nullptr);
        drawEveryPass(manager, &device, &painter);

        addFrameDraws(run.fingerprint, painter, device);
        run.sprites += static_cast<long long>(painter.sprites.size());
        run.ribbonDraws += static_cast<long long>(device.userDraws.size());
        run.mostFireworks = std::max(run.mostFireworks, manager.getFireworks().size());
        painter.forget();
        device.formats.clear();
        device.blendOps.clear();
        device.userDraws.clear();
    }
    addFinalState(run.fingerprint, manager);
    run.launches = kinds.launches;
    manager.release();
    return run;
}

TEST(ShowFingerprint, FixedShowDrawsAndEndsExactlyAsBefore) {
    const ShowRun run = runShow();
    // The show must be busy enough for the fingerprint to mean something.
    EXPECT_GE(run.launches, KindCycle::SHELL_KINDS);
    EXPECT_GT(run.mostFireworks, 3u);
    EXPECT_GT(run.sprites, 100000);
    EXPECT_GT(run.ribbonDraws, 1000);
    // Computed by this show before any rework for speed.
    EXPECT_EQ(run.fingerprint.value, EXPECTED_FINGERPRINT)
        << std::hex << "fingerprint 0x" << run.fingerprint.value;
}

}  // namespace
}  // namespace kestravo
