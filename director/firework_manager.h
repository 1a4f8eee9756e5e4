// The live fireworks and their smoke: every shell launched and not yet burnt out, oldest
// first, updated once per frame and drawn pass by pass. The launch director appends shells;
// the manager alone destroys them. It also keeps the launch director's three counters.
#pragma once

#include <vector>

#include "particles/smoke_cloud.h"
#include "platform/d3d9/d3d9.h"
#include "settings/settings.h"

namespace kestravo {

class BurstelPainter;
class Camera;
class Shell;
class Wind;

class FireworkManager {
  public:
    FireworkManager() = default;
    // Destroys whatever is still live; the host normally calls release first.
    ~FireworkManager();
    FireworkManager(const FireworkManager&) = delete;
    FireworkManager& operator=(const FireworkManager&) = delete;

    void init(const Settings* newSettings);
    // Fills the sky with count x 30 puffs of old smoke so that the show does not start under
    // a clear sky.
    void primeSmoke(int count, const Wind* wind, const Camera* camera);
    // Every shell with its extras and smoke, then the smoke cloud; burnt-out shells go.
    void update(const Wind* wind, const Camera* camera);
    void drawMain(IDirect3DDevice9* device, BurstelPainter* painter);
    void drawRibbons(IDirect3DDevice9* device, BurstelPainter* painter);
    void drawMirrored(IDirect3DDevice9* device, BurstelPainter* painter);
    void drawSceneLights(IDirect3DDevice9* device, BurstelPainter* painter);
    void drawSmoke(IDirect3DDevice9* device, BurstelPainter* painter);
    void drawSmokeLights(IDirect3DDevice9* device, BurstelPainter* painter);
    void release();
    // Takes a built and launched shell; it is updated from this frame's update on.
    void append(Shell* shell);

    const std::vector<Shell*>& getFireworks() const { return fireworks; }
    const SmokeCloud& getSmoke() const { return smoke; }
    const Settings* getSettings() const { return settings; }
    float getLaunchSize() const { return launchSize; }
    int getCountdown() const { return countdown; }
    int getProgram() const { return program; }
    int getStepCount() const { return stepCount; }
    // Tests and the launch director set the director's counters here.
    void setDirectorState(int newProgram, int newStepCount, int newCountdown) {
        program = newProgram;
        stepCount = newStepCount;
        countdown = newCountdown;
    }

  private:
    friend class LaunchDirector;

    int countdown = 0;
    int program = 0;
    int stepCount = 0;
    const Settings* settings = nullptr;
    std::vector<Shell*> fireworks;  // oldest first
    SmokeCloud smoke;
    float launchSize = 2.0f;
};

}  // namespace kestravo
