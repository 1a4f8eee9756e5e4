#include "shells/ring_shell.h"

#include "particles/burst_directions.h"
#include "particles/frame_step.h"
#include "platform/system/rand.h"
#include "shells/shell_steps.h"

namespace kestravo {

RingShell::RingShell() {
    lightShare = 2.0f;
}

HRESULT RingShell::build(int sizeClass, int trailClass, bool blinkStars, bool flash) {
    if (create(2 * trailClass + 10, false) < 0) {
        return E_FAIL;
    }
    burstDirections = makeRingDirections(static_cast<float>(6 * sizeClass), &directionCount);
    if (burstDirections == nullptr) {
        return E_FAIL;
    }
    const float lean = static_cast<float>(rand() % 90 + 45) * DEGREES_TO_RADIANS;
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
    if (createStars(2 * trailClass + 3, blinkStars) < 0) {
        return E_FAIL;
    }
    starScale = starScaleFor(sizeClass);
    flashEnabled = flash;
    return S_OK;
}

}  // namespace kestravo
