/*
 * Runs the show's schedule one frame at a time and keeps its counters (countdown, current program,
 * steps taken) in the firework manager. Each step either spends one frame of countdown or sets the
 * next delay and picks a shell from the current program's tables. It then builds the shell,
 * chooses where and how it rises, adds extras and hands it to the manager. When the program has
 * launched enough shells, the next program is drawn from NEXT_PROGRAMS. Every choice comes from
 * rand(), so the order of the draws decides which value each one gets, and moving a draw changes
 * every later value of a seeded run.
 */
#include "director/launch_director.h"

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "director/firework_manager.h"
#include "painter/colour.h"
#include "particles/frame_step.h"
#include "particles/shell.h"
#include "platform/system/rand.h"

namespace kestravo {

namespace {

using K = ShellKind;

// The next programs of each program, for rand() % (length) = 0, 1, 2, ...
struct NextPrograms {
    int program;
    std::vector<int> next;
};

// Entry 97 leads only to 0. A program that is missing from this table passes to program 0 in
// drawNextProgram.
const NextPrograms NEXT_PROGRAMS[] = {
    {0, {1, 2, 4, 5, 12, 7, 11, 13}},
    {1, {2, 3, 14, 9, 8, 15}},
    {2, {4, 6, 8, 3, 12, 11}},
    {3, {5, 7, 8, 12, 10, 13}},
    {4, {1, 5, 10, 3, 6, 8}},
    {5, {1, 2, 8, 14, 13}},
    {6, {13, 3, 7, 9, 8, 12}},
    {7, {15, 2, 5, 11, 4}},
    {8, {12, 7, 13, 11, 10}},
    {9, {1, 2, 5, 4, 8, 12, 7}},
    {10, {1, 2, 5, 6, 7, 11, 13}},
    {11, {1, 12, 3, 4, 5, 6, 9}},
    {12, {15, 7, 10, 4}},
    {13, {2, 4, 15, 9, 1, 11}},
    {14, {12, 13, 11, 7}},
    {15, {11, 5, 6, 3}},
    {97, {0}},
};

// Launches after which a program ends; programs 15 and 97 end at their first launch from
// this many steps on, steps without a shell counted.
int launchesOf(int program) {
    // The count is compared with stepCount after step has raised it, so program 3 ends on its
    // eighth launch. Program 0 is never counted: programEnds ends it at every launch.
    switch (program) {
        case 0:
            return 1;
        case 1:
            return 20;
        case 2:
            return 30;
        case 3:
            return 8;
        case 4:
            return 11;
        case 5:
            return 30;
        case 6:
            return 30;
        case 7:
            return 4;
        case 8:
            return 20;
        case 9:
            return 5;
        case 10:
            return 5;
        case 11:
            return 18;
        case 12:
            return 30;
        case 13:
            return 15;
        case 14:
            return 1;
        case 15:
            return 10;
        case 97:
            return 15;
        default:
            return 1;
    }
}

// How a program's entry is constructed.
enum class Argument { None, Random, Zero, One };

// None leaves the constructor argument at 0; Random draws 0 or 1 once the shell has been chosen.
struct Entry {
    ShellKind kind;
    Argument argument = Argument::None;
};

// Program 3, in turn.
const Entry SPRAY_SEQUENCE[] = {
    {K::ShiftSpraySphereShell, Argument::Random},
    {K::SprayDoubleShell, Argument::Random},
    {K::GlitterSphereShell, Argument::Random},
    {K::GlitterDoubleShell, Argument::Random},
    {K::FourColourSprayShell},
    {K::SpraySphereShell, Argument::Random},
    {K::ShiftSpraySphereShell, Argument::Random},
    {K::SprayDoubleShell, Argument::Random},
};

// Program 4: ever larger shells ever further apart.
struct GrowingStep {
    ShellKind kind;
    int delay;
    int flags;
};

// delay is the countdown set at that launch and flags are its extras flags; entry n serves launch
// n + 1.
const GrowingStep GROWING_SEQUENCE[] = {
    {K::ColourShiftShell, 0, 0},  {K::ColourChangePeony, 0, 0}, {K::DoubleSphereShell, 8, 16},
    {K::TwoLayerShell, 14, 17},   {K::TwoTierPeony, 20, 19},    {K::TripleSphereShell, 20, 9},
    {K::ThreeLayerShell, 26, 22}, {K::ThreeTierPeony, 32, 20},  {K::QuadSphereShell, 32, 23},
    {K::FourLayerShell, 38, 28},  {K::FourTierPeony, 44, 29},
};

// Program 7, in turn, with its flags.
const Entry SPECIAL_SEQUENCE[] = {
    {K::ClusterShell, Argument::Zero},
    {K::ClusterShell, Argument::One},
    {K::FourColourSprayShell},
    {K::DoubleBurstShell},
};
// These are the extras flags for SPECIAL_SEQUENCE, entry for entry.
const int SPECIAL_FLAGS[] = {25, 27, 29, 0};

// Programs 8 and 11: the small shells.
const ShellKind SMALL_SHELLS[] = {K::ColourShiftShell, K::ColourChangePeony, K::RingShell,
                                  K::RingedSphereShell, K::ZigzagShell};

// Program 11: the large shells.
const Entry LARGE_SHELLS[] = {
    {K::DoubleSphereShell},
    {K::TwoLayerShell},
    {K::TwoTierPeony},
    {K::TripleSphereShell},
    {K::ThreeLayerShell},
    {K::ThreeTierPeony},
    {K::QuadSphereShell},
    {K::FourLayerShell},
    {K::FourTierPeony},
    {K::SpraySphereShell, Argument::Random},
    {K::ShiftSpraySphereShell, Argument::Random},
    {K::SprayDoubleShell, Argument::Random},
    {K::GlitterSphereShell, Argument::Random},
    {K::GlitterDoubleShell, Argument::Random},
    {K::FourColourSprayShell},
    {K::DoubleBurstShell},
    {K::RingedDoubleSphereShell},
    {K::ClusterShell, Argument::Random},
};

// Program 13: the multi-layer shells.
const ShellKind LAYERED_SHELLS[] = {
    K::DoubleSphereShell, K::TwoLayerShell,           K::TwoTierPeony,    K::TripleSphereShell,
    K::ThreeLayerShell,   K::ThreeTierPeony,          K::QuadSphereShell, K::FourLayerShell,
    K::FourTierPeony,     K::RingedDoubleSphereShell,
};

// Programs 15 and 97: the mixed list; entry 0 launches nothing.
const Entry MIXED_SHELLS[] = {
    {K::ColourChangePeony},  // never used: 0 means no shell
    {K::ColourShiftShell},
    {K::ColourChangePeony},
    {K::DoubleSphereShell},
    {K::TwoLayerShell},
    {K::TwoTierPeony},
    {K::TripleSphereShell},
    {K::ThreeLayerShell},
    {K::ThreeTierPeony},
    {K::QuadSphereShell},
    {K::FourLayerShell},
    {K::FourTierPeony},
    {K::SpraySphereShell, Argument::Random},
    {K::ShiftSpraySphereShell, Argument::Random},
    {K::SprayDoubleShell, Argument::Random},
    {K::GlitterSphereShell, Argument::Random},
    {K::GlitterDoubleShell, Argument::Random},
    {K::FourColourSprayShell},
    {K::DoubleBurstShell},
    {K::RingShell},
    {K::RingedSphereShell},
    {K::RingedDoubleSphereShell},
    {K::ClusterShell, Argument::Random},
    {K::ZigzagShell},
};

// Launch 1 takes entry 0, and launches below 1 take entry 0 too. Launches past N wrap, so launch 9
// of an 8-entry list takes entry 0.
template <typename T, std::size_t N>
const T& inTurn(const T (&items)[N], int launch) {
    const int i = launch - 1;
    return items[static_cast<std::size_t>(i < 0 ? 0 : i) % N];
}

// Callers pass whole degrees, as in the circle angle of 0, 10, ..., 350.
float degrees(int value) {
    return static_cast<float>(value) * DEGREES_TO_RADIANS;
}

// Returns base to base + spread - 1; for example drawSpread(130, 30) gives 130 to 159. spread must
// be positive.
int drawSpread(int base, int spread) {
    return base + rand() % spread;
}

// Anywhere within 100 units of the centre.
D3DXVECTOR3 scatterPlace() {
    // Each coordinate runs from -99 to 100, and z is drawn before x.
    const float z = static_cast<float>(100 - rand() % 200);
    const float x = static_cast<float>(100 - rand() % 200);
    return {x, 0.0f, z};
}

// One of four squares around the centre, 50 to 100 units out on both axes. The narrow first
// draw of the mixed programs favours the square of positive x and z.
D3DXVECTOR3 cornersPlace(bool narrowFirst) {
    const int firstRange = narrowFirst ? 150 : 200;
    // a becomes z and b becomes x. With the narrow range the first pair runs from -49 to 100 and
    // passes only if both values are 50 or more. Any retry uses the full range of -99 to 100, so
    // both coordinates always end in -99..-50 or 50..100.
    int a = 100 - rand() % firstRange;
    int b = 100 - rand() % firstRange;
    while (std::abs(b) < 50 || std::abs(a) < 50) {
        a = 100 - rand() % 200;
        b = 100 - rand() % 200;
    }
    return {static_cast<float>(b), 0.0f, static_cast<float>(a)};
}

// One of four points 50 units out on the axes.
D3DXVECTOR3 axisPlace() {
    switch (rand() % 4) {
        case 0:
            return {50.0f, 0.0f, 0.0f};
        case 1:
            return {-50.0f, 0.0f, 0.0f};
        case 2:
            return {0.0f, 0.0f, -50.0f};
        default:
            return {0.0f, 0.0f, 50.0f};
    }
}

bool isCircleProgram(int program) {
    return program == 6 || program == 12;
}

bool isMixedProgram(int program) {
    return program == 15 || program == 97;
}

// These programs start only under an empty sky: step holds their first launch until no shell is
// live.
bool waitsForEmptySky(int program) {
    return program == 0 || program == 3 || program == 5;
}

}  // namespace

LaunchDirector::LaunchDirector(FireworkManager& newManager, ShellMaker newMakeShell,
                               MoveRequest newRequestMove)
    : manager(newManager),
      makeShell(std::move(newMakeShell)),
      requestMove(std::move(newRequestMove)) {}

void LaunchDirector::step(Camera* camera) {
    // While the countdown runs nothing else happens, not even the settings and empty-sky checks.
    if (manager.countdown > 0) {
        manager.countdown -= 1;
        return;
    }
    if (manager.settings == nullptr) {
        return;  // nothing to build shells with before the settings are known
    }
    const int program = manager.program;
    // Only the first step waits; later steps of the same program launch whatever is still in the
    // air.
    if (waitsForEmptySky(program) && manager.stepCount == 0 && !manager.fireworks.empty()) {
        return;
    }
    const int launch = manager.stepCount + 1;
    // The circle programs draw their angle first: it sets both the place and the velocity.
    float circleAngle = 0.0f;
    if (isCircleProgram(program)) {
        circleAngle = degrees((rand() % 36) * 10);
    }

    // The delay is set before the shell is made, so a step that launches nothing, or fails to
    // build, still waits out its delay.
    manager.countdown = stepDelay(program, launch);
    // True at the first step of each program and at every step of program 0, which never advances
    // stepCount.
    if (manager.stepCount == 0) {
        if (requestMove) {
            requestMove(camera);
        }
    }
    if (program != 0) {
        manager.stepCount += 1;
    }

    const ShellChoice choice = chooseShell(program, launch);
    // Returning here skips programEnds, so a program can end only on a step that launches; this is
    // how programs 15 and 97 can run past their count.
    if (!choice.launches) {
        return;
    }
    Shell* shell = makeShell(choice.kind, choice.argument);
    // A failed allocation skips the launch, but stepCount has already moved on.
    if (shell == nullptr) {
        return;
    }

    const Settings& settings = *manager.settings;
    // The circle programs halve the particle level for trails, rounding down, so 7 becomes 3.
    const int trailClass =
        isCircleProgram(program) ? settings.particleLevel / 2 : settings.particleLevel;
    const bool blinkStars = isMixedProgram(program) ? rand() % 2 == 1 : true;
    // A negative build result means the shell never reaches the manager, so it is released and
    // deleted here.
    if (shell->build(settings.showLevel, trailClass, blinkStars, settings.flash) < 0) {
        shell->release();
        delete shell;
        return;
    }

    const LaunchValues v = chooseLaunch(program, launch, circleAngle);
    const Colour colour = PickColour(v.colourIndex);
    shell->launch(v.velocity.x, v.velocity.y, v.velocity.z, v.life, manager.launchSize, 1.0f, 0.0f,
                  v.aux, v.place.x, v.place.y, v.place.z, colour.red, colour.green, colour.blue,
                  colour.alpha, 0, v.variant, 0);
    shell->addExtras(extrasFlags(program, launch, choice), extrasCount(program),
                     settings.particleLevel);

    // The check comes after stepCount's increment, so the launch that reaches the count is the
    // program's last. stepCount then returns to 0 for the new program.
    if (programEnds(program)) {
        drawNextProgram(program);
        manager.stepCount = 0;
    }
    manager.append(shell);

    // A rare quiet interlude, drawn once at each change of program.
    if (manager.program != previousProgram && manager.stepCount == 0 && rand() % 1000 == 0) {
        // rand() in the test above is reached only when the program has just changed and stepCount
        // is 0, so other steps spend no random number on it.
        manager.program = 97;
    }
    // Early returns skip this line, so previousProgram keeps the program of the last step that
    // launched.
    previousProgram = manager.program;
}

int LaunchDirector::stepDelay(int program, int launch) {
    switch (program) {
        case 0:
            return 350;
        case 1:
            // Program 1 pauses 100 frames after its tenth and twentieth launches, the ones where
            // chooseShell picks a ringed double sphere.
            return launch == 10 || launch == 20 ? 100 : 5;
        case 2:
            return 5;
        case 3:
            return 20;
        case 4:
            return inTurn(GROWING_SEQUENCE, launch).delay;
        case 5:
            return 5;
        case 6:
            return 3;
        case 7:
            return 40;
        case 8:
            return 10;
        case 9:
            return 50;
        case 10:
            return 50;
        case 11:
            // Program 11 pauses 90 frames after every third launch, the one that may be a large
            // shell.
            return launch % 3 == 0 ? 90 : 15;
        case 12:
            return 6;
        case 13:
            return 25;
        case 14:
            return 130;
        default: {
            // The mixed programs: 15, 16, 19, 24, 31, 40, 51 or 64 frames.
            const int r = rand() % 8;
            return 15 + r * r;
        }
    }
}

LaunchDirector::ShellChoice LaunchDirector::chooseShell(int program, int launch) {
    // Each listed program overwrites this default entry; unlisted programs return no launch.
    Entry entry{K::ColourChangePeony};
    switch (program) {
        case 0:
            entry = {K::CascadeShell, Argument::Random};
            break;
        case 1:
            entry = {launch == 10 || launch == 20 ? K::RingedDoubleSphereShell
                                                  : K::ColourChangePeony};
            break;
        case 2:
            // Program 2 launches rings, a ringed sphere on launches 5, 10, 15, 25 and 30, and a
            // ringed double sphere on launch 20.
            if (launch == 20) {
                entry = {K::RingedDoubleSphereShell};
            } else if (launch % 5 == 0) {
                entry = {K::RingedSphereShell};
            } else {
                entry = {K::RingShell};
            }
            break;
        case 3:
            entry = inTurn(SPRAY_SEQUENCE, launch);
            break;
        case 4:
            entry = {inTurn(GROWING_SEQUENCE, launch).kind};
            break;
        case 5:
            entry = {K::ColourShiftShell};
            break;
        case 6:
            entry = {launch == 1 || launch == 16 ? K::RingedDoubleSphereShell : K::RingShell};
            break;
        case 7:
            entry = inTurn(SPECIAL_SEQUENCE, launch);
            break;
        case 8:
            entry = {SMALL_SHELLS[rand() % 5]};
            break;
        case 9:
        case 10: {
            const Argument fixed = program == 9 ? Argument::One : Argument::Zero;
            // Draws 0 to 3 give a glitter sphere, 4 a glitter double and 5 a cluster, so spheres
            // come four times in six.
            const int r = rand() % 6;
            if (r <= 3) {
                entry = {K::GlitterSphereShell, fixed};
            } else if (r == 4) {
                entry = {K::GlitterDoubleShell, fixed};
            } else {
                entry = {K::ClusterShell, fixed};
            }
            break;
        }
        case 11:
            if (launch % 3 == 0) {
                // The divisors 18, 5 and 10 here and 24 below are the table lengths; a table that
                // changes size needs its divisor changed with it.
                entry = LARGE_SHELLS[rand() % 18];
            } else {
                entry = {SMALL_SHELLS[rand() % 5]};
            }
            break;
        case 12:
            entry = {K::ColourChangePeony};
            break;
        case 13:
            entry = {LAYERED_SHELLS[rand() % 10]};
            break;
        case 14:
            entry = {K::RingChainShell};
            break;
        case 15: {
            const int i = rand() % 24;
            if (i == 0) {
                // One draw in 24 launches nothing, and the empty choice ends the step.
                return {};
            }
            entry = MIXED_SHELLS[i];
            break;
        }
        case 97: {
            // The interlude launches only on 23 x i = 23: a zigzag on about one step in 24.
            const int i = 23 * (rand() % 24);
            // Draw 0 gives i = 0 and keeps the countdown. Draws 2 to 23 give i of 46 or more and
            // zero the countdown, so the next frame steps again.
            if (i != 23) {
                if (i > 23) {
                    manager.countdown = 0;
                }
                return {};
            }
            entry = MIXED_SHELLS[i];
            break;
        }
        default:
            return {};
    }

    ShellChoice choice{true, entry.kind, 0};
    // The Random argument is drawn only after the kind, and only for entries that ask for it.
    switch (entry.argument) {
        case Argument::None:
            break;
        case Argument::Random:
            choice.argument = rand() % 2;
            break;
        case Argument::Zero:
            choice.argument = 0;
            break;
        case Argument::One:
            choice.argument = 1;
            break;
    }
    return choice;
}

// After build: first the values that need more than one draw or a loop (the place, the
// angle of programs 14, 15 and 97 and those programs' upward speed), then the values of the
// launch call from its last argument to its first: variant, star colour, place coordinates
// drawn singly (z before x), life, upward speed.
LaunchDirector::LaunchValues LaunchDirector::chooseLaunch(int program, int launch,
                                                          float circleAngle) {
    LaunchValues v;
    switch (program) {
        // Program 0 always rises from the same point, 300 up, at 100 units upward.
        case 0:
            v.colourIndex = rand() % 9;
            v.place = {0.0f, 300.0f, 0.0f};
            v.velocity = {0.0f, 100.0f, 0.0f};
            v.life = 70;
            v.variant = true;
            break;
        case 1:
            v.colourIndex = rand() % 9;
            v.place = scatterPlace();
            v.life = drawSpread(130, 30);
            v.velocity = {0.0f, static_cast<float>(drawSpread(120, 120)), 0.0f};
            break;
        case 2:
        case 3:
        case 4:
        case 13: {
            v.place = cornersPlace(false);
            v.colourIndex = rand() % 9;
            v.life = program == 13 ? drawSpread(140, 30) : drawSpread(130, 30);
            const int speed = program == 2 ? drawSpread(130, 130) : drawSpread(150, 150);
            v.velocity = {0.0f, static_cast<float>(speed), 0.0f};
            v.variant = program == 13;
            break;
        }
        case 5:
            v.place = cornersPlace(false);
            v.colourIndex = rand() % 9;
            v.life = drawSpread(20, 10);
            v.velocity = {0.0f, 300.0f, 0.0f};
            break;
        case 6:
        case 12: {
            // The shell stands 60 units from the centre along the angle and drifts outward along
            // it at 40. At 90 degrees it starts at x = 60, z near 0, and moves along +x.
            v.place = {60.0f * std::sin(circleAngle), 0.0f, 60.0f * std::cos(circleAngle)};
            // Launches from the 23rd on use the variant.
            v.variant = launch >= 23;
            v.colourIndex = rand() % 9;
            v.life = program == 6 ? 100 : 70;
            const float speed = static_cast<float>(drawSpread(120, 150));
            v.velocity = {40.0f * std::sin(circleAngle), speed, 40.0f * std::cos(circleAngle)};
            break;
        }
        case 7:
        case 9:
        case 10:
        case 11:
            v.place = axisPlace();
            v.colourIndex = rand() % 9;
            v.life = drawSpread(40, 30);
            v.velocity = {0.0f, 250.0f, 0.0f};
            v.variant = program == 11;
            break;
        case 8:
            v.place = cornersPlace(false);
            v.variant = true;
            v.colourIndex = rand() % 9;
            v.life = drawSpread(40, 30);
            v.velocity = {0.0f, static_cast<float>(drawSpread(230, 20)), 0.0f};
            break;
        case 14: {
            const float theta = degrees(rand() % 360);
            // f runs from 0 to 0.99, so the upward speed runs from 216 to about 269.
            const float f = static_cast<float>(rand() % 100) / 100.0f;
            v.velocity = {22.5f * std::cos(theta), 270.0f * (0.8f + 0.2f * f),
                          22.5f * std::sin(theta)};
            v.colourIndex = rand() % 9;
            v.place = {0.0f, 0.0f, 0.0f};
            v.life = 60;
            break;
        }
        default: {
            const float theta = degrees(rand() % 360);
            v.place = cornersPlace(true);
            // Upward speed runs from 135 to 270 in steps of 15; only this case sets aux to 1.
            const float speed = static_cast<float>(135 + 15 * (rand() % 10));
            v.velocity = {37.5f * std::cos(theta), speed, 37.5f * std::sin(theta)};
            v.variant = rand() % 2 == 0;
            v.colourIndex = rand() % 9;
            v.life = drawSpread(110, 30);
            v.aux = 1.0f;
            break;
        }
    }
    return v;
}

int LaunchDirector::extrasFlags(int program, int launch, const ShellChoice& choice) {
    switch (program) {
        case 0:
            // Program 0's flag follows the cascade's argument: 1 for argument 0 and 3 for argument
            // 1.
            return 1 + 2 * choice.argument;
        case 1:
            return 1 + 2 * (rand() % 2);
        case 2:
        case 8:
        case 13:
            return 17 + 2 * (rand() % 2);
        case 3:
            // Odd launches take 16 and even ones take 8.
            return launch % 2 == 1 ? 16 : 8;
        case 4:
            return inTurn(GROWING_SEQUENCE, launch).flags;
        case 5:
            return 16;
        case 6:
        case 12:
            return 19;
        case 7:
            return inTurn(SPECIAL_FLAGS, launch);
        case 9:
            return choice.kind == K::ClusterShell ? 25 : 17;
        case 10:
            return choice.kind == K::ClusterShell ? 27 : 19;
        case 11: {
            const int flags[] = {27, 19, 5};
            // Launch 1 takes 27, launch 2 takes 19 and launch 3 takes 5, then the cycle repeats.
            // The 5 falls on the launches where chooseShell may pick a large shell.
            return flags[(launch - 1) % 3];
        }
        case 14:
            return 0;
        default:
            return rand();
    }
}

int LaunchDirector::extrasCount(int program) const {
    // Reads settings without a null test; step returns before any call while settings is null.
    const int showLevel = manager.settings->showLevel;
    switch (program) {
        case 2:
        case 5:
        case 6:
        case 8:
        case 12:
            // These programs get a third of the show level in extras, rounded down, so show level
            // 2 gives none.
            return showLevel / 3;
        default:
            return showLevel;
    }
}

bool LaunchDirector::programEnds(int program) const {
    // Program 0 ends after its single launch without consulting stepCount, which step never
    // advances for it.
    if (program == 0) {
        return true;
    }
    return manager.stepCount >= launchesOf(program);
}

void LaunchDirector::drawNextProgram(int program) {
    for (const NextPrograms& entry : NEXT_PROGRAMS) {
        if (entry.program == program) {
            // Each successor is equally likely, up to the bias of taking rand() modulo the list
            // length.
            manager.program = entry.next[static_cast<std::size_t>(rand()) % entry.next.size()];
            return;
        }
    }
    // Any program missing from the table falls back to program 0.
    manager.program = 0;
}

}  // namespace kestravo
