/*
 * Checks the D3DX-style math helpers against hand-worked numbers. Matrices act on row vectors, so
 * a point is transformed as v times M and translation sits in the last row. Each test builds a
 * matrix and then either compares it entry by entry with expectMatrixNear or transforms sample
 * points through the transformed helper. Together they cover multiply order and aliasing, the
 * left-handed look-at and perspective matrices, plane reflection and 2D transforms.
 */
#include "platform/d3dx/d3dx_math.h"

#include <gtest/gtest.h>

#include <array>

namespace kestravo {
namespace {

using Rows = std::array<std::array<float, 4>, 4>;

// Compares all 16 entries and reports the row and column of any mismatch; a tolerance of 0 demands
// exact equality.
void expectMatrixNear(const D3DXMATRIX& actual, const Rows& expected, float tolerance) {
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            EXPECT_NEAR(actual(row, column), expected[row][column], tolerance)
                << "row " << row << ", column " << column;
        }
    }
}

// Takes v by value so callers can pass braced literals. D3DXVec3Transform treats v as (x, y, z,
// 1), so translation applies.
D3DXVECTOR4 transformed(D3DXVECTOR3 v, const D3DXMATRIX& m) {
    D3DXVECTOR4 out;
    D3DXVec3Transform(&out, &v, &m);
    return out;
}

TEST(D3DXMath, BasicMatricesUseRowVectors) {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    expectMatrixNear(m, {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, 0.0f);

    // (1, 2, 3, 1) times a translation stored in the last row gives (1+5, 2+6, 3+7, 1).
    D3DXMatrixTranslation(&m, 5, 6, 7);
    D3DXVECTOR4 p = transformed({1, 2, 3}, m);
    EXPECT_EQ(p.x, 6.0f);
    EXPECT_EQ(p.y, 8.0f);
    EXPECT_EQ(p.z, 10.0f);
    EXPECT_EQ(p.w, 1.0f);

    const float s = 0.5f, c = 0.8660254f;  // 30 degrees
    D3DXMatrixRotationX(&m, 0.5235988f);
    // Each rotation is the transpose of its column-vector form, because points multiply from the
    // left.
    expectMatrixNear(m, {{{1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0, 0, 0, 1}}}, 1e-6f);
    D3DXMatrixRotationY(&m, 0.5235988f);
    expectMatrixNear(m, {{{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}}}, 1e-6f);
    D3DXMatrixRotationZ(&m, 0.5235988f);
    expectMatrixNear(m, {{{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, 1e-6f);
}

TEST(D3DXMath, MultiplyAppliesTheLeftMatrixFirstAndMayAlias) {
    D3DXMATRIX scale, move, m;
    D3DXMatrixScaling(&scale, 2, 3, 4);
    D3DXMatrixTranslation(&move, 1, 1, 1);
    // m scales first, then moves: (1, 1, 1) scales to (2, 3, 4) and moves to (3, 4, 5). The
    // reverse order would give (4, 6, 8).
    D3DXMatrixMultiply(&m, &scale, &move);
    D3DXVECTOR4 p = transformed({1, 1, 1}, m);
    EXPECT_EQ(p.x, 3.0f);
    EXPECT_EQ(p.y, 4.0f);
    EXPECT_EQ(p.z, 5.0f);

    D3DXMATRIX turn;
    D3DXMatrixRotationZ(&m, 0.25f);
    D3DXMatrixRotationZ(&turn, 0.5f);
    D3DXMatrixMultiply(&m, &m, &turn);  // out aliases the left operand
    D3DXMatrixMultiply(&m, &turn, &m);  // and the right one
    D3DXMATRIX expected;
    // Rotations about Z add up: 0.25 + 0.5 gives 0.75, and another 0.5 gives 1.25. That holds only
    // if writing into an aliased output did not spoil an operand mid-product.
    D3DXMatrixRotationZ(&expected, 1.25f);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            EXPECT_NEAR(m(row, column), expected(row, column), 1e-6f);
        }
    }
}

// The show's camera: from above and behind the tower, looking at its foot.
TEST(D3DXMath, LookAtLHOfTheShowCamera) {
    D3DXVECTOR3 eye{0, 1000, 1000}, at{0, 30, 0}, up{0, 1, 0};
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // forward = (0, -970, -1000) / 1393.16187; right = up x forward = (-1, 0, 0);
    // up' = forward x right.
    const float fy = -0.69625793f, fz = -0.71779168f;
    // The last row is minus the eye dotted with each axis. For up' = (0, -fz, fy) that is -(717.79
    // - 696.26) ≈ -21.534, and for forward -(-696.26 - 717.79) ≈ 1414.05.
    expectMatrixNear(
        view, {{{-1, 0, 0, 0}, {0, -fz, fy, 0}, {0, fy, fz, 0}, {0, -21.53375f, 1414.0496f, 1}}},
        2e-4f);
    // The target lands on the view axis at its distance from the eye, 1393.16.
    D3DXVECTOR4 target = transformed(at, view);
    EXPECT_NEAR(target.x, 0.0f, 1e-4f);
    EXPECT_NEAR(target.y, 0.0f, 1e-3f);
    EXPECT_NEAR(target.z, 1393.1619f, 1e-2f);
}

TEST(D3DXMath, PerspectiveFovLHMapsNearToZeroAndFarToOne) {
    D3DXMATRIX projection;
    // Uses a 60 degree field of view. yScale = 1/tan(30°) ≈ 1.7320508, xScale = yScale / 1.25 ≈
    // 1.3856406, zScale = 6000/5995 ≈ 1.000834, and the last row holds -5 × zScale ≈ -5.00417.
    D3DXMatrixPerspectiveFovLH(&projection, 1.0471976f, 1.25f, 5.0f, 6000.0f);
    expectMatrixNear(projection,
                     {{{1.3856406f, 0, 0, 0},
                       {0, 1.7320508f, 0, 0},
                       {0, 0, 1.0008340f, 1},
                       {0, 0, -5.0041701f, 0}}},
                     1e-5f);
    D3DXVECTOR4 nearPoint = transformed({0, 0, 5}, projection);
    D3DXVECTOR4 farPoint = transformed({0, 0, 6000}, projection);
    // Depth divided by w gives 0 at the near plane and 1 at the far plane.
    EXPECT_NEAR(nearPoint.z / nearPoint.w, 0.0f, 1e-6f);
    EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-6f);
}

TEST(D3DXMath, ReflectInTheGroundNegatesYAndNormalisesThePlane) {
    D3DXVECTOR3 origin{0, 0, 0}, upNormal{0, 1, 0};
    D3DXPLANE ground;
    // The point (0, 0, 0) with normal (0, 1, 0) gives the plane a=0, b=1, c=0, d=0.
    D3DXPlaneFromPointNormal(&ground, &origin, &upNormal);
    EXPECT_EQ(ground.b, 1.0f);
    EXPECT_EQ(ground.d, 0.0f);
    D3DXMATRIX mirror;
    D3DXMatrixReflect(&mirror, &ground);
    expectMatrixNear(mirror, {{{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, 0.0f);

    // A plane y = 10 given with a normal of length 2 mirrors y to 20 - y.
    D3DXVECTOR3 point{0, 10, 0}, longNormal{0, 2, 0};
    D3DXPLANE raised;
    D3DXPlaneFromPointNormal(&raised, &point, &longNormal);
    // d is minus the point dotted with the unnormalised normal: -(10 × 2) = -20.
    EXPECT_EQ(raised.d, -20.0f);
    D3DXMatrixReflect(&mirror, &raised);
    // Reflect normalises the plane to y - 10 = 0, so y = 4 maps to 2 × 10 - 4 = 16 while x and z
    // stay the same.
    D3DXVECTOR4 p = transformed({1, 4, 2}, mirror);
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.y, 16.0f);
    EXPECT_EQ(p.z, 2.0f);
}

// The sky gradient turns its corners with the camera's roll: y' = x sin(roll) + y cos(roll).
TEST(D3DXMath, Vec2TransformWithRotationZTurnsCounterClockwise) {
    D3DXMATRIX roll;
    D3DXMatrixRotationZ(&roll, 0.5f);
    D3DXVECTOR2 corner{2, 3};
    D3DXVECTOR4 out;
    // The 2D point is taken as (x, y, 0, 1), which is why z is 0 and w is 1.
    D3DXVec2Transform(&out, &corner, &roll);
    EXPECT_NEAR(out.x, 2 * 0.87758256f - 3 * 0.47942554f, 1e-6f);
    EXPECT_NEAR(out.y, 2 * 0.47942554f + 3 * 0.87758256f, 1e-6f);
    EXPECT_EQ(out.z, 0.0f);
    EXPECT_EQ(out.w, 1.0f);

    D3DXVECTOR3 v{3, 4, 12};
    // 3, 4, 12 has a length of exactly 13, so exact equality is expected.
    EXPECT_EQ(D3DXVec3Length(&v), 13.0f);
}

}  // namespace
}  // namespace kestravo
