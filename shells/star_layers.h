// Layered bursts: several spheres of stars thrown along one set of directions, each layer with
// its own speed, brightness and colour, some of its stars left dark, and its own timing when
// the shell is launched with its variant switch. The shells that burst this way describe their
// layers in a table and start them with the functions here.
#pragma once

#include <new>
#include <span>

#include "painter/colour.h"
#include "particles/emitter.h"
#include "platform/d3dx/d3dx_math.h"

namespace kestravo {

// How a layer's stars are timed under the variant switch, from the life L each star draws.
enum class VariantTiming {
    unchanged,  // no delay, life L
    waiting,    // held back trunc(fraction × L) frames, then burns for L frames
    shortened,  // no delay, life trunc(fraction × L)
};

// Which stars of a layer are started dark (life 0, so that they never show), by direction i.
enum class DarkStars {
    none,
    multiples,     // i % period == 0
    nonMultiples,  // i % period != 0: only every period-th star shows
};

struct StarLayer {
    float speed;      // times the burst speed
    float intensity;  // times the star scale
    VariantTiming timing;
    float fraction;
    DarkStars dark;
    int period;
};

struct StarTiming {
    int life;
    int delay;
};

// The life and delay of the star along direction i of a layer that drew life L.
StarTiming timeStar(const StarLayer& layer, int life, int i, bool variant);

// What every star of one burst shares.
struct BurstSource {
    Emitter* const* stars;
    const D3DXVECTOR3* directions;
    float burstSpeed;
    float starScale;
    float headSize;
    D3DXVECTOR3 position;
    bool variant;
    const Wind* wind;
    const Camera* camera;
};

// Starts one star from the burst point with the common look of a burst (size starScale × the
// head's size, texture 0) and moves it at once, so that it travels in the burst frame.
void startBurstStar(const BurstSource& source, Emitter* star, D3DXVECTOR3 velocity, int life,
                    float intensity, const Colour& colour, int delay);

// Starts stars[firstSlot + i] along directions[i] for i = 0 .. count - 1, one rand() each.
void startLayer(const BurstSource& source, const StarLayer& layer, int firstSlot, int count,
                const Colour& colour);

// Starts the layers one after another over directions 0 .. count - 1, layer p in slots
// p × count onwards: the first in outerColour, each further one in a palette colour drawn as
// the layer begins.
void startLayers(const BurstSource& source, std::span<const StarLayer> layers, int count,
                 const Colour& outerColour);

// The core: stars[firstSlot + k] along directions[firstDirection + k] at speed times the burst
// speed, with the star scale as intensity, no delay, and a life that the variant switch
// doubles.
void startCore(const BurstSource& source, float speed, int firstSlot, int firstDirection, int count,
               const Colour& colour);

// Constructs a star of the given class into its slot and creates its ring; E_FAIL when either
// fails.
template <typename StarClass>
HRESULT makeStar(Emitter*& slot, int trailLength, bool blink) {
    slot = new (std::nothrow) StarClass();
    if (slot == nullptr) {
        return E_FAIL;
    }
    return slot->create(trailLength, blink) < 0 ? E_FAIL : S_OK;
}

}  // namespace kestravo
