// Opens the protected state of a shell class to the tests, launches it at a fixed place and
// watches its stars: their speeds right after the burst and the frame their own burst comes.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "painter/colour.h"
#include "particles/shell.h"
#include "platform/d3d9/recording_device.h"
#include "tests/particles/probe.h"
#include "tests/particles/recording_painter.h"

namespace kestravo {

// Far from the colours of the palette, so a star in the shell's colour is told apart.
const Colour SHELL_COLOUR{10.0f, 20.0f, 30.0f, 255.0f};
const D3DXVECTOR3 LAUNCH_POINT{0.0f, 600.0f, 0.0f};

template <typename ShellClass>
class ShellClassProbe : public Probe<ShellClass> {
  public:
    using Probe<ShellClass>::Probe;
    using ShellClass::burstDirections;
    using ShellClass::burstSpeed;
    using ShellClass::directionCount;
    using ShellClass::flashEnabled;
    using ShellClass::lightShare;
    using ShellClass::starScale;

    // Launches at LAUNCH_POINT without speed; the shell drops a little until it bursts.
    void launchStill(int life = 10, bool variant = false) {
        this->launch(0.0f, 0.0f, 0.0f, life, 1.0f, 1.0f, 0.0f, 1.0f, LAUNCH_POINT.x, LAUNCH_POINT.y,
                     LAUNCH_POINT.z, SHELL_COLOUR.red, SHELL_COLOUR.green, SHELL_COLOUR.blue,
                     SHELL_COLOUR.alpha, 1, variant, 0);
    }

    // Runs updates until the shell has burst; the burst is the last update run.
    void runUntilBurst() {
        for (int frame = 0; frame < 1000 && this->isRising(); ++frame) {
            this->update(nullptr, nullptr);
        }
        ASSERT_FALSE(this->isRising());
    }

    // How far star i has moved from the burst point, per second: its speed in the burst
    // frame (drag and gravity take a few percent off). Valid until the shell's next update,
    // since the head still marks the burst point.
    float speedAfterBurst(int i) const { return lengthOf(displacement(i)) / 0.033f; }
    D3DXVECTOR3 displacement(int i) const {
        return this->getStar(i)->getHead().getPosition() - this->getHead().getPosition();
    }

    // For stars first .. end - 1 that are sub-shells with the flash on: the star update at
    // which each bursts, counting the shell's burst frame as 1; 0 if it has not burst within
    // maxFrames. The shell must have just burst.
    std::vector<int> subShellBurstFrames(int first, int end, int maxFrames) {
        std::vector<int> frames(static_cast<std::size_t>(end - first), 0);
        RecordingDevice device{D3DPRESENT_PARAMETERS{}};
        for (int frame = 1; frame <= maxFrames; ++frame) {
            if (frame > 1) {
                this->update(nullptr, nullptr);
            }
            for (int i = first; i < end; ++i) {
                int& seen = frames[static_cast<std::size_t>(i - first)];
                if (seen == 0 && showsFlash(&device, i)) {
                    seen = frame;
                }
            }
        }
        return frames;
    }

    // The colour the stars of sub-shell i show once it has burst.
    Colour subShellStarColour(int i) const {
        RecordingDevice device{D3DPRESENT_PARAMETERS{}};
        RecordingPainter painter;
        this->getStar(i)->draw(&device, &painter);
        for (const SpriteDraw& sprite : painter.sprites) {
            if (sprite.textureIndex != 6) {
                return sprite.colour;
            }
        }
        ADD_FAILURE() << "sub-shell " << i << " shows no star";
        return {};
    }

    static float lengthOf(D3DXVECTOR3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

  private:
    bool showsFlash(RecordingDevice* device, int i) const {
        RecordingPainter painter;
        this->getStar(i)->draw(device, &painter);
        for (const SpriteDraw& sprite : painter.sprites) {
            if (sprite.textureIndex == 6) {
                return true;
            }
        }
        return false;
    }
};

inline bool sameColour(const Colour& a, const Colour& b) {
    return std::fabs(a.red - b.red) < 1e-3f && std::fabs(a.green - b.green) < 1e-3f &&
           std::fabs(a.blue - b.blue) < 1e-3f && std::fabs(a.alpha - b.alpha) < 1e-3f;
}

}  // namespace kestravo
