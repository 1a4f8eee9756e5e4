#include "particles/ring_sub_shell.h"

#include <cmath>
#include <new>

#include "particles/burst_directions.h"
#include "particles/frame_step.h"
#include "particles/star.h"
#include "platform/system/rand.h"

namespace kestravo {

RingSubShell::RingSubShell(int newSizeClass, bool flash) : SubShell(newSizeClass, flash) {
    burstSpeed *= 2.0f;
}

HRESULT RingSubShell::create(int trailClass, bool blinkStars) {
    if (Emitter::create(2 * trailClass + 10, false) < 0) {
        return E_FAIL;
    }
    burstDirections = makeRingDirections(static_cast<float>(6 * sizeClass + 5), &directionCount);
    if (burstDirections == nullptr) {
        return E_FAIL;
    }
    // Lean the ring 15 to 104 degrees from upright and face it a random way.
    const float lean = static_cast<float>(rand() % 90 + 15) * DEGREES_TO_RADIANS;
    const float turn = static_cast<float>(rand() % 360) * DEGREES_TO_RADIANS;
    D3DXMATRIX rotationX;
    D3DXMATRIX rotationY;
    D3DXMATRIX tilt;
    D3DXMatrixRotationX(&rotationX, lean);
    D3DXMatrixRotationY(&rotationY, turn);
    D3DXMatrixMultiply(&tilt, &rotationX, &rotationY);
    for (int i = 0; i < directionCount; ++i) {
        D3DXVECTOR4 out;
        D3DXVec3Transform(&out, &burstDirections[i], &tilt);
        burstDirections[i] = {out.x, out.y, out.z};
    }
    starCount = directionCount;
    if (allocateStars() < 0) {
        return E_FAIL;
    }
    for (int i = 0; i < starCount; ++i) {
        stars[i] = new (std::nothrow) Star();
        if (stars[i] == nullptr || stars[i]->create(2 * trailClass + 3, blinkStars) < 0) {
            return E_FAIL;
        }
    }
    starScale = std::pow(static_cast<float>(13 - sizeClass), 0.1f);
    return S_OK;
}

}  // namespace kestravo
