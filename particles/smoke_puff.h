// One puff of the smoke cloud: a particle that drifts with the wind, grows, turns, brightens
// to mid-life and fades again. It is drawn on every second call, either brightening or
// darkening the smoke layer.
#pragma once

#include "particles/particle.h"

namespace kestravo {

class BurstelPainter;
class Wind;

class SmokePuff : public Particle {
  public:
    // Draws the drawing phase and the blend operation at random.
    SmokePuff();

    // Particle's init with a random angle in place of the given one.
    void init(bool isActive, float newSize, float newIntensity, float newAngle, float newAux,
              float x, float y, float z, float red, float green, float blue, float alpha,
              int newTexture);
    void setLife(int n);
    void update(const Wind* wind);
    void draw(IDirect3DDevice9* device, BurstelPainter* painter, float dimming);
    bool isDead() const { return lifeLeft <= 0; }

    int getLifeTotal() const { return lifeTotal; }
    int getLifeLeft() const { return lifeLeft; }
    bool getDrawPhase() const { return drawPhase; }
    bool isAdditive() const { return additive; }

  private:
    int lifeTotal = 0;
    int lifeLeft = 0;
    int halfLife = 0;
    float peakIntensity = 0.0f;  // the envelope's peak at mid-life
    bool drawPhase;              // drawn by the next draw call
    bool additive;               // brightens (true) or darkens the smoke layer
};

}  // namespace kestravo
