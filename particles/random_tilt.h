// A random orientation: a lean about the x axis by a whole number of degrees drawn from a range,
// followed by a turn about the vertical axis to any whole degree. Bursts use it to face each
// sphere or ring a different way, and the jittering star to kick itself about.
#pragma once

#include "platform/d3dx/d3dx_math.h"

namespace kestravo {

// Leans by (rand() % leanRange + leanFrom) degrees, then turns by rand() % 360 degrees; the lean
// is drawn first. Row vectors: the x rotation applies first.
D3DXMATRIX randomTilt(int leanFrom, int leanRange);

// v under m, keeping x, y and z.
D3DXVECTOR3 transformed(D3DXVECTOR3 v, const D3DXMATRIX& m);

}  // namespace kestravo
