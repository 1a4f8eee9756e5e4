// Reads the protected state of shells and of the stars they make, and owns a shell for a test.
#pragma once

#include <memory>

#include "particles/emitter.h"
#include "particles/shell.h"

namespace kestravo {

// Never constructed: only names the protected members of every emitter.
struct StarPeek : Emitter {
    static int lifeTotalOf(const Emitter& star) { return star.*(&StarPeek::lifeTotal); }
    static int delayOf(const Emitter& star) { return star.*(&StarPeek::delay); }
    static bool blinksOf(const Emitter& star) { return star.*(&StarPeek::blinkEnabled); }
    static D3DXVECTOR3 velocityOf(const Emitter& star) { return star.*(&StarPeek::velocity); }
};

struct ShellPeek : Shell {
    static const D3DXVECTOR3* directionsOf(const Shell& shell) {
        return shell.*(&ShellPeek::burstDirections);
    }
    static int directionCountOf(const Shell& shell) { return shell.*(&ShellPeek::directionCount); }
};

// Shells are torn down by release, then destroyed.
struct ReleaseShell {
    void operator()(Shell* shell) const {
        shell->release();
        delete shell;
    }
};
using ShellPtr = std::unique_ptr<Shell, ReleaseShell>;
using MakeShell = Shell* (*)();

// Launches a built shell 300 units up in white and bursts it at once.
inline void launchAndBurst(Shell& shell, bool variant) {
    shell.launch(0.0f, 0.0f, 0.0f, 10, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 300.0f, 0.0f, 255.0f, 255.0f,
                 255.0f, 255.0f, 0, variant, 0);
    shell.burst(nullptr, nullptr);
}

}  // namespace kestravo
