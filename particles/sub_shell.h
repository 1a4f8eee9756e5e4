// A small shell started like a star: it falls from where it is released, stays invisible
// while its fuse burns (leaving only smoke), then bursts into its own sphere of stars with an
// optional flash.
#pragma once

#include "particles/burst_steps.h"
#include "particles/emitter.h"

namespace kestravo {

class SubShell : public Emitter {
  public:
    SubShell(int sizeClass, bool flash);

    // Builds the whole sub-shell: its own ring, the burst directions and the stars.
    HRESULT create(int trailClass, bool blinkStars) override;
    // Frees the stars and directions as well.
    void release() override;
    // The colour arguments are the stars' colour; the fuse burns for the given life.
    void start(float vx, float vy, float vz, int life, float size, float intensity, float angle,
               float aux, float px, float py, float pz, float red, float green, float blue,
               float alpha, int texture, int delay) override;
    // The fall and the fuse; after the burst, the stars. The fuse's trail scatters widely.
    void update(const Wind* wind, const Camera* camera) override;
    // After the burst: the flash (fading here) and the stars; the head itself never shows.
    void draw(IDirect3DDevice9* device, BurstelPainter* painter) override;
    void drawRibbon(IDirect3DDevice9* device, BurstelPainter* painter) override;
    // Every third star, with a light that grows only slowly with scale.
    void drawSmokeLight(IDirect3DDevice9* device, BurstelPainter* painter, int texture,
                        float scale) override;
    // Every fifth star.
    void drawSceneLight(IDirect3DDevice9* device, BurstelPainter* painter, int texture) override;
    // The mirrored flash and every sixth star.
    void drawReflection(IDirect3DDevice9* device, BurstelPainter* painter) override;
    // True once burst and the head, its ring and every star have burnt out.
    bool isFinished() override;
    // Puffs along the fall until the last fifth of the fuse; after the burst, from every fifth
    // star.
    void emitSmoke(SmokeCloud* smoke, int interval) override;
    void updateTransforms(const Wind* wind, const Camera* camera) override;
    // Starts every star from the burst point.
    virtual void burst(const Wind* wind, const Camera* camera);

    ~SubShell() override;

  protected:
    // One star per burst direction, each made by make() and given a ring of starTrail elements
    // and the blinking, and the star scale of the size class. E_FAIL when the directions are
    // missing or at the first failure.
    template <typename Make>
    HRESULT makeStars(int starTrail, bool blinkStars, Make make);
    void releaseStars();

    D3DXVECTOR3* burstDirections = nullptr;
    Emitter** stars = nullptr;
    int starCount = 0;
    float starScale = 1.0f;
    float burstSpeed = 60.0f;
    int burstCountdown = 0;
    bool rising = false;
    Colour starColour;
    bool flashEnabled;
    float flashIntensity = 1.0f;
    float flashSize = 50.0f;
    D3DXVECTOR3 flashPosition;
    int directionCount = 0;
    int sizeClass;
    float lightShare = 1.0f;

  private:
    // The steps the sub-shell shares with the shell work on the fields above.
    friend class BurstSteps<SubShell>;
};

template <typename Make>
HRESULT SubShell::makeStars(int starTrail, bool blinkStars, Make make) {
    if (BurstSteps<SubShell>::makeStarPerDirection(*this, starTrail, blinkStars, make) < 0) {
        return E_FAIL;
    }
    starScale = starScaleFor(sizeClass);
    return S_OK;
}

}  // namespace kestravo
