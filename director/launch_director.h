// The show logic: a chain of short programs, each launching shells of its own choosing from
// its own places at its own pace, then drawing the next program from its list. The counters
// live in the firework manager; step runs once per frame before the manager's update.
#pragma once

#include <functional>

#include "director/shell_kind.h"
#include "platform/d3dx/d3dx_math.h"

namespace kestravo {

class Camera;
class FireworkManager;
class Shell;

// Asks the camera to start its next move when the current one is over.
void requestNextCameraMove(Camera* camera);

class LaunchDirector {
  public:
    using ShellMaker = std::function<Shell*(ShellKind kind, int argument)>;
    using MoveRequest = std::function<void(Camera* camera)>;

    // The show's own shells and camera.
    explicit LaunchDirector(FireworkManager& manager);
    // Tests and benchmarks stand in their own shell maker and camera request.
    LaunchDirector(FireworkManager& manager, ShellMaker makeShell, MoveRequest requestMove);

    // One frame: counts down the delay, or runs one step of the current program.
    void step(Camera* camera);

    int getPreviousProgram() const { return previousProgram; }

  private:
    // What a step launches: a kind and its constructor argument, or nothing.
    struct ShellChoice {
        bool launches = false;
        ShellKind kind = ShellKind::ColourChangePeony;
        int argument = 0;
    };
    // Where and how a shell rises.
    struct LaunchValues {
        D3DXVECTOR3 place;
        D3DXVECTOR3 velocity;
        int life = 0;
        bool variant = false;
        float aux = 0.0f;
        int colourIndex = 0;
    };

    int stepDelay(int program, int launch);
    ShellChoice chooseShell(int program, int launch);
    LaunchValues chooseLaunch(int program, int launch, float circleAngle);
    int extrasFlags(int program, int launch, const ShellChoice& choice);
    int extrasCount(int program) const;
    bool programEnds(int program) const;
    void drawNextProgram(int program);

    FireworkManager& manager;
    ShellMaker makeShell;
    MoveRequest requestMove;
    int previousProgram = 0;
};

}  // namespace kestravo
