// Arrays of owned emitters, as shells keep their stars, sub-shells and sparks: allocating the
// slots, filling a range of them with one class of star, visiting those that still burn, and
// destroying them all.
#pragma once

#include <cstddef>
#include <new>

#include "particles/emitter.h"
#include "platform/d3d9/d3d9.h"

namespace kestravo {

// An array of count null pointers (none for a count below 1); null when out of memory.
template <typename T>
T** allocateSlots(int count) {
    return new (std::nothrow) T*[static_cast<std::size_t>(count > 0 ? count : 0)]();
}

// Releases and destroys every object in the array, then frees the array; the pointer becomes
// null. Harmless on a null array and on empty slots.
template <typename T>
void destroyAll(T**& objects, int count) {
    if (objects != nullptr) {
        for (int i = 0; i < count; ++i) {
            if (objects[i] != nullptr) {
                objects[i]->release();
                delete objects[i];
            }
        }
    }
    delete[] objects;
    objects = nullptr;
}

// A new star of the given class, or null when out of memory: the plainest make() for
// fillStarSlots.
template <typename StarClass>
Emitter* newStar() {
    return new (std::nothrow) StarClass();
}

// Fills stars[first .. end - 1] with the objects make() returns (null when out of memory) and
// gives each a ring of starTrail elements and the blinking. E_FAIL at the first failure; what
// was made stays in the array for the shell's release.
template <typename Make>
HRESULT fillStarSlots(Emitter** stars, int first, int end, int starTrail, bool blinkStars,
                      Make make) {
    for (int i = first; i < end; ++i) {
        stars[i] = make();
        if (stars[i] == nullptr || stars[i]->create(starTrail, blinkStars) < 0) {
            return E_FAIL;
        }
    }
    return S_OK;
}

// Calls visit(*objects[i]) for i = first, first + step, ... below end, for each object that
// has not burnt out.
template <typename T, typename Visit>
void forEachBurning(T* const* objects, int first, int end, int step, Visit visit) {
    for (int i = first; i < end; i += step) {
        if (!objects[i]->hasBurntOut()) {
            visit(*objects[i]);
        }
    }
}

// True when every one of objects[0 .. count - 1] has burnt out.
template <typename T>
bool allBurntOut(T* const* objects, int count) {
    for (int i = 0; i < count; ++i) {
        if (!objects[i]->hasBurntOut()) {
            return false;
        }
    }
    return true;
}

}  // namespace kestravo
