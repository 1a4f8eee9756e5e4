// Vector and matrix helpers in single precision, row-vector convention: a point p is
// transformed as p x M, and M1 x M2 applies M1 first. Matrices are stored row by row.
#pragma once

namespace kestravo {

struct D3DXVECTOR2 {
    float x = 0.0f, y = 0.0f;
};

struct D3DXVECTOR3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// Component-wise arithmetic in single precision, evaluated in the order written.
inline D3DXVECTOR3 operator+(D3DXVECTOR3 a, D3DXVECTOR3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline D3DXVECTOR3 operator-(D3DXVECTOR3 a, D3DXVECTOR3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline D3DXVECTOR3 operator-(D3DXVECTOR3 a) {
    return {-a.x, -a.y, -a.z};
}
inline D3DXVECTOR3 operator*(D3DXVECTOR3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline D3DXVECTOR3 operator*(float s, D3DXVECTOR3 a) {
    return {s * a.x, s * a.y, s * a.z};
}
inline D3DXVECTOR3 operator/(D3DXVECTOR3 a, float s) {
    return {a.x / s, a.y / s, a.z / s};
}
inline D3DXVECTOR3& operator+=(D3DXVECTOR3& a, D3DXVECTOR3 b) {
    return a = a + b;
}
inline D3DXVECTOR3& operator-=(D3DXVECTOR3& a, D3DXVECTOR3 b) {
    return a = a - b;
}
inline D3DXVECTOR3& operator*=(D3DXVECTOR3& a, float s) {
    return a = a * s;
}
inline bool operator==(D3DXVECTOR3 a, D3DXVECTOR3 b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

struct D3DXVECTOR4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};

struct D3DXPLANE {
    float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
};

struct D3DXMATRIX {
    float m[4][4] = {};
    float& operator()(int row, int column) { return m[row][column]; }
    float operator()(int row, int column) const { return m[row][column]; }
};

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out);
D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz);
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z);
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle);
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle);
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle);
// out = a x b (out may alias a or b).
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b);
// Left-handed look-at view matrix.
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up);
// Left-handed perspective projection; depth 0 at the near plane, 1 at the far plane.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zn,
                                       float zf);
// Plane through a point with the given normal.
D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* out, const D3DXVECTOR3* point,
                                    const D3DXVECTOR3* normal);
// Reflection in a plane (the plane is normalised first).
D3DXMATRIX* D3DXMatrixReflect(D3DXMATRIX* out, const D3DXPLANE* plane);
// (v, 1) x M, all four components.
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);
// (v, 0, 1) x M, all four components.
D3DXVECTOR4* D3DXVec2Transform(D3DXVECTOR4* out, const D3DXVECTOR2* v, const D3DXMATRIX* m);
float D3DXVec3Length(const D3DXVECTOR3* v);

}  // namespace kestravo
