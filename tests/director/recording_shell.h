// A shell that writes what the launch director asks of it into a shared log, and otherwise
// behaves as a plain shell.
#pragma once

#include <vector>

#include "director/shell_kind.h"
#include "painter/colour.h"
#include "particles/shell.h"

namespace kestravo {

// One entry per requested shell. Fields left at their defaults (-1, false, zeros) show calls that
// never came: a failed build leaves place, life and flags untouched, and flags stays -1 when
// addExtras was not called.
struct LaunchRecord {
    int frame = 0;
    ShellKind kind = ShellKind::ColourChangePeony;
    int argument = 0;
    int sizeClass = -1;
    int trailClass = -1;
    bool blinkStars = false;
    bool flash = false;
    D3DXVECTOR3 velocity;
    int life = 0;
    float size = 0.0f;
    float intensity = 0.0f;
    float aux = 0.0f;
    D3DXVECTOR3 place;
    Colour colour;
    bool variant = false;
    int delay = -1;
    int flags = -1;
    int count = -1;
    int extrasTrailClass = -1;
};

// Each override writes its arguments into the entry at index and then forwards to Shell, so the
// shell still flies and draws like any other.
class RecordingShell : public Shell {
  public:
    RecordingShell(std::vector<LaunchRecord>* newLog, std::size_t newIndex, bool newFailBuild)
        : log(newLog), index(newIndex), failBuild(newFailBuild) {}

    HRESULT build(int sizeClass, int trailClass, bool blinkStars, bool flash) override {
        // The entry is looked up again on every call, since the vector may have grown and moved
        // since the shell was made.
        LaunchRecord& r = (*log)[index];
        r.sizeClass = sizeClass;
        r.trailClass = trailClass;
        r.blinkStars = blinkStars;
        r.flash = flash;
        // The classes are logged before the failure, and E_FAIL returns without calling
        // Shell::build.
        if (failBuild) {
            return E_FAIL;
        }
        return Shell::build(sizeClass, trailClass, blinkStars, flash);
    }
    void launch(float vx, float vy, float vz, int life, float size, float intensity, float angle,
                float aux, float px, float py, float pz, float red, float green, float blue,
                float alpha, int texture, bool variant, int delay) override {
        LaunchRecord& r = (*log)[index];
        r.velocity = {vx, vy, vz};
        r.life = life;
        r.size = size;
        r.intensity = intensity;
        r.aux = aux;
        r.place = {px, py, pz};
        r.colour = {red, green, blue, alpha};
        r.variant = variant;
        r.delay = delay;
        Shell::launch(vx, vy, vz, life, size, intensity, angle, aux, px, py, pz, red, green, blue,
                      alpha, texture, variant, delay);
    }
    void addExtras(int flags, int count, int trailClass) override {
        LaunchRecord& r = (*log)[index];
        r.flags = flags;
        r.count = count;
        r.extrasTrailClass = trailClass;
        Shell::addExtras(flags, count, trailClass);
    }

  private:
    // Not owned; the vector must outlive the shell.
    std::vector<LaunchRecord>* log;
    std::size_t index;
    bool failBuild;
};

}  // namespace kestravo
