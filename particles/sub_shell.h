// A small shell started like a star: it falls from where it is released, stays invisible
// while its fuse burns (leaving only smoke), then bursts into its own sphere of stars with an
// optional flash.
#pragma once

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
    void update(const Wind* wind, const Camera* camera) override;
    void draw(IDirect3DDevice9* device, BurstelPainter* painter) override;
    void drawRibbon(IDirect3DDevice9* device, BurstelPainter* painter) override;
    void drawSmokeLight(IDirect3DDevice9* device, BurstelPainter* painter, int texture,
                        float scale) override;
    void drawSceneLight(IDirect3DDevice9* device, BurstelPainter* painter, int texture) override;
    void drawReflection(IDirect3DDevice9* device, BurstelPainter* painter) override;
    bool isFinished() override;
    void emitSmoke(SmokeCloud* smoke, int interval) override;
    void updateTransforms(const Wind* wind, const Camera* camera) override;
    virtual void burst(const Wind* wind, const Camera* camera);

    ~SubShell() override;

  protected:
    // Allocates the star array for starCount stars, every entry null.
    HRESULT allocateStars();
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
};

}  // namespace kestravo
