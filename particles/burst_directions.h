// The direction sets along which a burst throws its stars. Each function returns a new array
// (free it with delete[]) and its length through count, or null when it cannot be allocated.
// Directions are close to unit length; shells multiply them by a speed.
#pragma once

#include "platform/d3dx/d3dx_math.h"

namespace kestravo {

// A randomly tilted sphere of nearly even directions; n sets how fine it is.
D3DXVECTOR3* makeSphereDirections(float n, int* count);
// trunc(n + 2) directions evenly spaced on an upright circle in the x-y plane.
D3DXVECTOR3* makeRingDirections(float n, int* count);
// The upright ring of makeRingDirections leant (rand() % 90 + leanFrom) degrees about x and then
// turned to a random compass direction, so that every ring shows a different slanted ellipse.
D3DXVECTOR3* makeTiltedRingDirections(float n, int leanFrom, int* count);
// setA followed by setB; the inputs stay with the caller.
D3DXVECTOR3* joinDirections(int countA, const D3DXVECTOR3* setA, int countB,
                            const D3DXVECTOR3* setB, int* count);

}  // namespace kestravo
