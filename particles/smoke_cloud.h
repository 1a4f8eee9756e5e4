// The drifting smoke that the stars leave behind: an ordered list of puffs, oldest first,
// updated once per frame and drawn in the smoke pass.
#pragma once

#include <vector>

#include "particles/smoke_puff.h"

namespace kestravo {

class BurstelPainter;
class Wind;

class SmokeCloud {
  public:
    SmokeCloud() = default;
    ~SmokeCloud();
    SmokeCloud(const SmokeCloud&) = delete;
    SmokeCloud& operator=(const SmokeCloud&) = delete;

    void setLifeBase(int frames) { lifeBase = frames; }
    // One puff near the particle. Divisor 0 gives a random share of the full smoke life,
    // any other divisor that fraction of it.
    void addPuff(const Particle& source, int lifeDivisor);
    void update(const Wind* wind);
    void draw(IDirect3DDevice9* device, BurstelPainter* painter, float dimming);
    void clear();

    int getLifeBase() const { return lifeBase; }
    const std::vector<SmokePuff*>& getPuffs() const { return puffs; }

  private:
    int lifeBase = 0;
    std::vector<SmokePuff*> puffs;  // oldest first
};

}  // namespace kestravo
