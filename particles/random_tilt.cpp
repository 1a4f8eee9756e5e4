/*
 * Builds random orientation matrices and applies them to vectors, discarding the homogeneous w.
 */
#include "particles/random_tilt.h"

#include "particles/frame_step.h"
#include "platform/system/rand.h"

namespace kestravo {

D3DXMATRIX randomTilt(int leanFrom, int leanRange) {
    // leanRange must be non-zero for the modulo.
    const float lean = static_cast<float>(rand() % leanRange + leanFrom) * DEGREES_TO_RADIANS;
    const float turn = static_cast<float>(rand() % 360) * DEGREES_TO_RADIANS;
    D3DXMATRIX rotationX;
    D3DXMATRIX rotationY;
    D3DXMATRIX tilt;
    D3DXMatrixRotationX(&rotationX, lean);
    D3DXMatrixRotationY(&rotationY, turn);
    D3DXMatrixMultiply(&tilt, &rotationX, &rotationY);
    return tilt;
}

D3DXVECTOR3 transformed(D3DXVECTOR3 v, const D3DXMATRIX& m) {
    D3DXVECTOR4 out;
    // D3DXVec3Transform treats v as a point with w 1, so the matrix's translation row is applied
    // too.
    D3DXVec3Transform(&out, &v, &m);
    return {out.x, out.y, out.z};
}

}  // namespace kestravo
