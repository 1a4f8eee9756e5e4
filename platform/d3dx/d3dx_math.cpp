/*
 * Builds and combines 4×4 matrices in the row-vector form: a point is multiplied on the left, as v
 * × M, so translation sits in row 3. D3DXMatrixMultiply(a, b) therefore applies a first and then
 * b. The builders fill all sixteen entries through fromRows, and every vector-by-matrix product
 * goes through transform.
 */
#include "platform/d3dx/d3dx_math.h"

#include <cmath>

namespace kestravo {
namespace {

float dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

D3DXVECTOR3 cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A zero vector stays zero rather than turning into NaNs.
D3DXVECTOR3 normalize(const D3DXVECTOR3& v) {
    float length = D3DXVec3Length(&v);
    return length > 0.0f ? v / length : v;
}

D3DXMATRIX fromRows(float r00, float r01, float r02, float r03, float r10, float r11, float r12,
                    float r13, float r20, float r21, float r22, float r23, float r30, float r31,
                    float r32, float r33) {
    return {
        {{r00, r01, r02, r03}, {r10, r11, r12, r13}, {r20, r21, r22, r23}, {r30, r31, r32, r33}}};
}

// (x, y, z, w) x M, each component summed in row order.
D3DXVECTOR4 transform(float x, float y, float z, float w, const D3DXMATRIX& m) {
    D3DXVECTOR4 out;
    out.x = x * m(0, 0) + y * m(1, 0) + z * m(2, 0) + w * m(3, 0);
    out.y = x * m(0, 1) + y * m(1, 1) + z * m(2, 1) + w * m(3, 1);
    out.z = x * m(0, 2) + y * m(1, 2) + z * m(2, 2) + w * m(3, 2);
    out.w = x * m(0, 3) + y * m(1, 3) + z * m(2, 3) + w * m(3, 3);
    return out;
}

}  // namespace

// The identity is built as a scaling by 1 on every axis.
D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
    return D3DXMatrixScaling(out, 1.0f, 1.0f, 1.0f);
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz) {
    *out = fromRows(sx, 0.0f, 0.0f, 0.0f,  //
                    0.0f, sy, 0.0f, 0.0f,  //
                    0.0f, 0.0f, sz, 0.0f,  //
                    0.0f, 0.0f, 0.0f, 1.0f);
    return out;
}

// Row 3 is added to any point with w = 1, so a translation by (2, 0, 0) moves (1, 1, 1) to (3, 1,
// 1).
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
    D3DXMatrixIdentity(out);
    (*out)(3, 0) = x;
    (*out)(3, 1) = y;
    (*out)(3, 2) = z;
    return out;
}

// With an angle of π/2, c = 0 and s = 1, so row 1 becomes (0, 0, 1, 0) and (0, 1, 0) maps to (0,
// 0, 1).
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    *out = fromRows(1.0f, 0.0f, 0.0f, 0.0f,  //
                    0.0f, c, s, 0.0f,        //
                    0.0f, -s, c, 0.0f,       //
                    0.0f, 0.0f, 0.0f, 1.0f);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    *out = fromRows(c, 0.0f, -s, 0.0f,       //
                    0.0f, 1.0f, 0.0f, 0.0f,  //
                    s, 0.0f, c, 0.0f,        //
                    0.0f, 0.0f, 0.0f, 1.0f);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    *out = fromRows(c, s, 0.0f, 0.0f,        //
                    -s, c, 0.0f, 0.0f,       //
                    0.0f, 0.0f, 1.0f, 0.0f,  //
                    0.0f, 0.0f, 0.0f, 1.0f);
    return out;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
    D3DXMATRIX product;  // out may be a or b
    for (int row = 0; row < 4; ++row) {
        // Each product row is the matching row of a, transformed by b. The result goes into a
        // temporary first, so out may be a or b.
        D3DXVECTOR4 r = transform((*a)(row, 0), (*a)(row, 1), (*a)(row, 2), (*a)(row, 3), *b);
        product.m[row][0] = r.x;
        product.m[row][1] = r.y;
        product.m[row][2] = r.z;
        product.m[row][3] = r.w;
    }
    *out = product;
    return out;
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
    // z points from eye to at, x = up × z, and y = z × x is already unit length. If up is parallel
    // to the view direction, x and y come out zero. The last row moves the eye to the origin.
    D3DXVECTOR3 zAxis = normalize(*at - *eye);
    D3DXVECTOR3 xAxis = normalize(cross(*up, zAxis));
    D3DXVECTOR3 yAxis = cross(zAxis, xAxis);
    *out = fromRows(xAxis.x, yAxis.x, zAxis.x, 0.0f,  //
                    xAxis.y, yAxis.y, zAxis.y, 0.0f,  //
                    xAxis.z, yAxis.z, zAxis.z, 0.0f,  //
                    -dot(xAxis, *eye), -dot(yAxis, *eye), -dot(zAxis, *eye), 1.0f);
    return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zn,
                                       float zf) {
    // The third row copies z into w. Depth maps zn to 0 and zf to 1: with zn = 1 and zf = 101,
    // depthScale is 1.01 and z = 101 gives (102.01 - 1.01) / 101 = 1.
    float yScale = 1.0f / std::tan(fovY / 2.0f);
    // With an aspect of 2, the x scale is half the y scale.
    float xScale = yScale / aspect;
    float depthScale = zf / (zf - zn);
    *out = fromRows(xScale, 0.0f, 0.0f, 0.0f,      //
                    0.0f, yScale, 0.0f, 0.0f,      //
                    0.0f, 0.0f, depthScale, 1.0f,  //
                    0.0f, 0.0f, -zn * depthScale, 0.0f);
    return out;
}

D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* out, const D3DXVECTOR3* point,
                                    const D3DXVECTOR3* normal) {
    *out = {normal->x, normal->y, normal->z, -dot(*point, *normal)};
    return out;
}

D3DXMATRIX* D3DXMatrixReflect(D3DXMATRIX* out, const D3DXPLANE* plane) {
    D3DXPLANE p = *plane;
    // The normal is scaled to unit length so the reflection formula holds. A zero normal leaves p
    // as it is and yields the identity. The plane (0, 1, 0, 0) gives row 1 = (0, -1, 0, 0), which
    // flips y.
    float length = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
    if (length > 0.0f) {  // a plane without a normal reflects nothing
        p = {p.a / length, p.b / length, p.c / length, p.d / length};
    }
    *out = fromRows(-2.0f * p.a * p.a + 1.0f, -2.0f * p.b * p.a, -2.0f * p.c * p.a, 0.0f,  //
                    -2.0f * p.a * p.b, -2.0f * p.b * p.b + 1.0f, -2.0f * p.c * p.b, 0.0f,  //
                    -2.0f * p.a * p.c, -2.0f * p.b * p.c, -2.0f * p.c * p.c + 1.0f, 0.0f,  //
                    -2.0f * p.a * p.d, -2.0f * p.b * p.d, -2.0f * p.c * p.d, 1.0f);
    return out;
}

// With w = 1 the translation in row 3 applies to the point.
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    *out = transform(v->x, v->y, v->z, 1.0f, *m);
    return out;
}

// The 2D point is taken as z = 0 and w = 1.
D3DXVECTOR4* D3DXVec2Transform(D3DXVECTOR4* out, const D3DXVECTOR2* v, const D3DXMATRIX* m) {
    *out = transform(v->x, v->y, 0.0f, 1.0f, *m);
    return out;
}

// The length of a zero vector is 0, which normalize relies on to leave that vector unchanged.
float D3DXVec3Length(const D3DXVECTOR3* v) {
    return std::sqrt(dot(*v, *v));
}

}  // namespace kestravo
