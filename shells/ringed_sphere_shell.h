// A sphere of colour-shifting stars in the star colour, girdled by a randomly tilted, faster
// ring of plain stars in one random palette colour.
#pragma once

#include "particles/shell.h"
#include "shells/star_layers.h"

namespace kestravo {

class RingedSphereShell : public Shell {
  public:
    // The ring's stars first, then the sphere's.
    HRESULT build(int sizeClass, int trailClass, bool blinkStars, bool flash) override;
    void burst(const Wind* wind, const Camera* camera) override;

    int getRingCount() const { return ringCount; }

  protected:
    // The burst directions of a ring and a sphere, the ring made first: 6 × sizeClass + 2 ring
    // directions leant 45 to 134 degrees about x and turned at random about y, each 1.5 long so
    // that the ring outruns the sphere, and makeSphereDirections(sphereFineness), whose size
    // comes back through sphereSize. The ring's directions come first or last as ringFirst
    // says; ringCount is their number. E_FAIL when out of memory.
    HRESULT makeRingedDirections(int sizeClass, float sphereFineness, bool ringFirst,
                                 int* sphereSize);
    // The burst point, look and switches that every star of this shell's burst shares.
    BurstSource burstSource(const Wind* wind, const Camera* camera) const;

    int ringCount = 0;
};

}  // namespace kestravo
