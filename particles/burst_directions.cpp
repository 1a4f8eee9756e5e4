/*
 * Builds the direction arrays that bursts throw stars along. The sphere is laid out as latitude
 * rings between two poles. One pass sums the ring sizes to size the array, and a second pass fills
 * it using the same ring sizes, so the fill ends exactly one slot before the south pole. Ring
 * points are stretched per axis and turned by one shared random tilt. Ring sets are evenly spaced
 * circles, optionally tilted, and joinDirections concatenates any two sets.
 */
#include "particles/burst_directions.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "particles/frame_step.h"
#include "particles/random_tilt.h"
#include "platform/system/rand.h"

namespace kestravo {

namespace {

// Directions on the ring at latitude k. Single precision throughout: the counts of the
// rings depend on how these products round.
int sphereRingSize(int k, float step, float inverseStep) {
    const float theta = static_cast<float>(k) * step;
    const float perRadian = std::sin(theta) * inverseStep;
    return static_cast<int>(perRadian * 3.1415927f);
}

// Stretches each axis by 1 to 2 percent.
float jitterFactor() {
    return 1.0f + 0.0001f * static_cast<float>(200 - rand() % 100);
}

}  // namespace

D3DXVECTOR3* makeSphereDirections(float n, int* count) {
    // With n = 1, rings is 3 and the step is 60°; rings 1 and 2 each hold trunc(0.866 × 0.955 × π)
    // = 2 directions, so total is 6.
    const float rings = n + 2.0f;
    const float step = (180.0f / rings) * DEGREES_TO_RADIANS;
    const float inverseStep = 1.0f / step;

    int total = 2;
    for (int k = 1; static_cast<float>(k) < rings; ++k) {
        total += sphereRingSize(k, step, inverseStep);
    }
    D3DXVECTOR3* directions = new (std::nothrow) D3DXVECTOR3[total];
    if (directions == nullptr) {
        *count = 0;
        return nullptr;
    }
    directions[0] = {0.0f, 1.0f, 0.0f};

    const D3DXMATRIX tilt = randomTilt(45, 90);

    int next = 1;
    for (int k = 1; static_cast<float>(k) < rings; ++k) {
        const int m = sphereRingSize(k, step, inverseStep);
        if (m <= 0) {
            continue;
        }
        const float theta = static_cast<float>(k) * step;
        const float sinTheta = std::sin(theta);
        const float cosTheta = std::cos(theta);
        // Each ring starts at its own longitude so that neighbouring rings do not line up.
        const int longitudeStep = 360 / m;
        const float firstLongitude =
            static_cast<float>(360 * k) / rings + static_cast<float>((45 * k) % 360);
        for (int j = 0; j < m; ++j) {
            const float phi =
                (firstLongitude + static_cast<float>(j * longitudeStep)) * DEGREES_TO_RADIANS;
            const float j1 = jitterFactor();
            const float j2 = jitterFactor();
            const float j3 = jitterFactor();
            // Each axis gets its own stretch, so points sit slightly off unit length; j1 stretches
            // z, j2 y and j3 x.
            const D3DXVECTOR3 point{j3 * std::cos(phi) * sinTheta, j2 * cosTheta,
                                    j1 * std::sin(phi) * sinTheta};
            directions[next++] = transformed(point, tilt);
        }
    }
    // The poles are written without jitter or tilt.
    directions[total - 1] = {0.0f, -1.0f, 0.0f};
    *count = total;
    return directions;
}

D3DXVECTOR3* makeRingDirections(float n, int* count) {
    const int m = static_cast<int>(n + 2.0f);
    // An empty set has no negative length, so that callers can allocate by the count.
    const int size = std::max(m, 0);
    D3DXVECTOR3* directions = new (std::nothrow) D3DXVECTOR3[size];
    if (directions == nullptr) {
        *count = 0;
        return nullptr;
    }
    // Skipped when m is 0, where 360/m would be infinite; n = 3.7 gives m = 5 and a 72° step.
    if (size > 0) {
        const float step = (360.0f / static_cast<float>(m)) * DEGREES_TO_RADIANS;
        for (int i = 0; i < m; ++i) {
            const float a = static_cast<float>(i) * step;
            directions[i] = {std::cos(a), std::sin(a), 0.0f};
        }
    }
    *count = size;
    return directions;
}

D3DXVECTOR3* makeTiltedRingDirections(float n, int leanFrom, int* count) {
    D3DXVECTOR3* directions = makeRingDirections(n, count);
    if (directions == nullptr) {
        return nullptr;
    }
    const D3DXMATRIX tilt = randomTilt(leanFrom, 90);
    // One tilt for every point keeps the ring flat, only turned.
    for (int i = 0; i < *count; ++i) {
        directions[i] = transformed(directions[i], tilt);
    }
    return directions;
}

D3DXVECTOR3* joinDirections(int countA, const D3DXVECTOR3* setA, int countB,
                            const D3DXVECTOR3* setB, int* count) {
    // A count below zero is taken as an empty set.
    const int a = std::max(countA, 0);
    const int b = std::max(countB, 0);
    D3DXVECTOR3* directions = new (std::nothrow) D3DXVECTOR3[a + b];
    if (directions == nullptr) {
        *count = 0;
        return nullptr;
    }
    std::copy(setA, setA + a, directions);
    std::copy(setB, setB + b, directions + a);
    *count = a + b;
    return directions;
}

}  // namespace kestravo
