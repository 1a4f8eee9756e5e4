// A firework shell: the rising head is an emitter with a trail; a while after it burns out the
// shell bursts with a flash into a sphere of stars. Optional extras decorate the rise: a
// visible head, sub-shells dropped along the path, pairs of sparks thrown sideways and a
// fountain of sparks at the start. This class is the plain shell; every other kind of shell
// derives from it and changes how the stars are built and started.
#pragma once

#include "painter/colour.h"
#include "particles/emitter.h"

namespace kestravo {

class RibbonSpark;
class SubShell;
template <typename Bursting>
class BurstSteps;

class Shell : public Emitter {
  public:
    Shell();

    // Frees the stars, the directions and every extra as well.
    void release() override;
    // The rise and the burst countdown; after the burst, the stars.
    void update(const Wind* wind, const Camera* camera) override;
    // Falling with linear drag, solved exactly for one step; the wind is not damped sideways.
    void move(const Wind* wind) override;
    // The flash and the stars after the burst (the flash fades here).
    void draw(IDirect3DDevice9* device, BurstelPainter* painter) override;
    void drawRibbon(IDirect3DDevice9* device, BurstelPainter* painter) override;
    // Half of the stars each frame, alternating; the phase flips even while rising.
    void drawSmokeLight(IDirect3DDevice9* device, BurstelPainter* painter, int texture,
                        float scale) override;
    // Every third star.
    void drawSceneLight(IDirect3DDevice9* device, BurstelPainter* painter, int texture) override;
    // The mirrored flash and every second star.
    void drawReflection(IDirect3DDevice9* device, BurstelPainter* painter) override;
    // True once the head, its ring, every star and every extra have burnt out.
    bool isFinished() override;
    void updateTransforms(const Wind* wind, const Camera* camera) override;

    // Makes the shell's own ring, the burst directions and the stars.
    virtual HRESULT build(int sizeClass, int trailClass, bool blinkStars, bool flash);
    // Starts the head; the colour is the stars' colour, the head burns in palette colour 0.
    // The burst comes 30 frames after the head has burnt out.
    virtual void launch(float vx, float vy, float vz, int life, float size, float intensity,
                        float angle, float aux, float px, float py, float pz, float red,
                        float green, float blue, float alpha, int texture, bool variant, int delay);
    // Starts every star from the burst point.
    virtual void burst(const Wind* wind, const Camera* camera);
    // Smoke from every step-th star after the burst.
    virtual void emitStarSmoke(SmokeCloud* smoke, int interval, int step);
    // flags: bit 0 visible head (bit 1 picks its colour), bit 2 sub-shells, bit 3 side
    // sparks, bit 4 launch sparks.
    virtual void addExtras(int flags, int count, int trailClass);
    virtual void updateExtras(const Wind* wind, const Camera* camera);
    virtual void drawExtras(IDirect3DDevice9* device, BurstelPainter* painter);
    virtual void drawExtrasSmokeLight(IDirect3DDevice9* device, BurstelPainter* painter,
                                      int texture);
    virtual void drawExtrasSceneLight(IDirect3DDevice9* device, BurstelPainter* painter,
                                      int texture);
    virtual void drawExtrasReflection(IDirect3DDevice9* device, BurstelPainter* painter);
    virtual void drawExtrasRibbon(IDirect3DDevice9* device, BurstelPainter* painter);

    ~Shell() override;

    int getStarCount() const { return starCount; }
    Emitter* getStar(int i) const { return stars[i]; }
    bool isRising() const { return rising; }
    int getSubShellCount() const { return subShellCount; }
    int getSubShellsLaunched() const { return subShellsLaunched; }
    int getSideSparkCount() const { return sideSparkCount; }
    int getSideSparksLaunched() const { return sideSparksLaunched; }
    int getLaunchSparkCount() const { return launchSparkCount; }
    bool isHeadVisible() const { return headVisible; }
    float getStarScale() const { return starScale; }
    float getLightShare() const { return lightShare; }

  protected:
    // Allocates the star array for starCount stars, every entry null.
    HRESULT allocateStars();
    // Constructs and creates one Star per entry of the star array: each with a ring of
    // starTrail and the given blinking. E_FAIL at the first failure.
    HRESULT createStars(int starTrail, bool blinkStars);
    // Starts star i along direction at speed, with the common look of a burst, and moves it
    // at once so that it travels in the burst frame.
    void startStar(int i, D3DXVECTOR3 direction, float speed, int life, float size, float intensity,
                   const Colour& colour, int texture, const Wind* wind, const Camera* camera);
    // True while the head is drawn as a light (visible extras head, alive, not held back).
    bool headLightVisible() const;
    void releaseStars();
    void releaseExtras();

    D3DXVECTOR3* burstDirections = nullptr;
    Emitter** stars = nullptr;
    int starCount = 0;
    float starScale = 1.0f;
    float burstSpeed = 70.0f;
    int burstCountdown = 0;
    bool rising = false;
    Colour starColour;
    bool flashEnabled = false;
    float flashIntensity = 1.0f;
    float flashSize = 100.0f;
    D3DXVECTOR3 flashPosition;
    int lightPhase = 0;
    int directionCount = 0;
    bool variant = false;
    bool headVisible = false;
    bool subShellsEnabled = false;
    SubShell** subShells = nullptr;
    int subShellCount = 0;
    int subShellsLaunched = 0;
    bool sideSparksEnabled = false;
    RibbonSpark** sideSparks = nullptr;
    int sideSparkCount = 0;
    int sideSparksLaunched = 0;
    bool launchSparksEnabled = false;
    RibbonSpark** launchSparks = nullptr;
    int launchSparkCount = 0;
    float lightShare = 1.0f;

  private:
    // The steps the shell shares with the sub-shell work on the fields above.
    friend class BurstSteps<Shell>;
};

}  // namespace kestravo
