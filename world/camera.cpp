#include "world/camera.h"

#include "platform/system/rand.h"

namespace kestravo {

namespace {

// One camera move: its keys, the first at frame 0, the last where the move comes to rest.
struct CameraMove {
    const CameraKey* keys;
    int keyCount;
};

constexpr D3DXVECTOR3 UP = {0.0f, 1.0f, 0.0f};

// Descends from high above toward ground level.
constexpr CameraKey MOVE_1[] = {
    {{0.0f, 1000.0f, 1000.0f}, {0.0f, 30.0f, 0.0f}, UP, 0},
    {{0.0f, 250.0f, 500.0f}, {0.0f, 350.0f, 0.0f}, UP, 400},
    {{-100.0f, 10.0f, 200.0f}, {0.0f, 400.0f, 0.0f}, UP, 800},
};
// Rises from the ground beside the tower.
constexpr CameraKey MOVE_2[] = {
    {{25.0f, 10.0f, 100.0f}, {0.0f, 400.0f, 0.0f}, UP, 0},
    {{350.0f, 400.0f, 0.0f}, {0.0f, 400.0f, 0.0f}, UP, 600},
    {{375.0f, 650.0f, 0.0f}, {0.0f, 400.0f, 0.0f}, UP, 1200},
};
// Circles the tower at 600 to 700 high.
constexpr CameraKey MOVE_3[] = {
    {{0.0f, 650.0f, 375.0f}, {0.0f, 300.0f, 0.0f}, UP, 0},
    {{500.0f, 600.0f, 0.0f}, {0.0f, 300.0f, 0.0f}, UP, 600},
    {{0.0f, 600.0f, -500.0f}, {0.0f, 300.0f, 0.0f}, UP, 1200},
    {{-500.0f, 600.0f, 0.0f}, {0.0f, 300.0f, 0.0f}, UP, 1800},
    {{100.0f, 700.0f, 500.0f}, {0.0f, 300.0f, 0.0f}, UP, 2400},
};
// Drifts sideways high above.
constexpr CameraKey MOVE_4[] = {
    {{200.0f, 700.0f, 500.0f}, {0.0f, 300.0f, 0.0f}, UP, 0},
    {{300.0f, 700.0f, 500.0f}, {0.0f, 300.0f, 0.0f}, UP, 900},
};
// Looks up the tower from its foot.
constexpr CameraKey MOVE_5[] = {
    {{15.0f, 10.0f, 80.0f}, {0.0f, 600.0f, 0.0f}, UP, 0},
    {{35.0f, 10.0f, 80.0f}, {0.0f, 600.0f, 0.0f}, UP, 900},
};
// Drifts sideways at mid height.
constexpr CameraKey MOVE_6[] = {
    {{0.0f, 300.0f, 500.0f}, {0.0f, 350.0f, 0.0f}, UP, 0},
    {{100.0f, 300.0f, 500.0f}, {0.0f, 350.0f, 0.0f}, UP, 900},
};
// Passes the tower from one side to the other.
constexpr CameraKey MOVE_7[] = {
    {{700.0f, 350.0f, 0.0f}, {0.0f, 400.0f, 0.0f}, UP, 0},
    {{-500.0f, 350.0f, 10.0f}, {0.0f, 400.0f, 0.0f}, UP, 900},
};
// Circles the tower's foot at height 10 and ends where it began.
constexpr CameraKey MOVE_8[] = {
    {{-100.0f, 10.0f, 200.0f}, {0.0f, 400.0f, 0.0f}, UP, 0},
    {{200.0f, 10.0f, 100.0f}, {0.0f, 400.0f, 0.0f}, UP, 600},
    {{100.0f, 10.0f, -200.0f}, {0.0f, 400.0f, 0.0f}, UP, 1200},
    {{-200.0f, 10.0f, -100.0f}, {0.0f, 400.0f, 0.0f}, UP, 1800},
    {{-100.0f, 10.0f, 200.0f}, {0.0f, 400.0f, 0.0f}, UP, 2400},
};

template <int N>
constexpr CameraMove moveOf(const CameraKey (&keys)[N]) {
    return {keys, N};
}

// Indexed by move type 1..8.
constexpr CameraMove MOVES[] = {
    moveOf(MOVE_1), moveOf(MOVE_2), moveOf(MOVE_3), moveOf(MOVE_4),
    moveOf(MOVE_5), moveOf(MOVE_6), moveOf(MOVE_7), moveOf(MOVE_8),
};
constexpr int MOVE_TYPE_COUNT = 8;

// (1 - f) x near + f x far, component by component in single precision.
D3DXVECTOR3 blend(D3DXVECTOR3 next, D3DXVECTOR3 previous, float f) {
    return {(1.0f - f) * next.x + f * previous.x, (1.0f - f) * next.y + f * previous.y,
            (1.0f - f) * next.z + f * previous.z};
}

}  // namespace

Camera::Camera()
    : fovY(1.0471976f),
      aspect(0.0f),
      nearZ(5.0f),
      farZ(6000.0f),
      eye{4500.0f, 3000.0f, 0.0f},
      target{0.0f, 3000.0f, 0.0f},
      up{0.0f, 1.0f, 0.0f},
      keys(nullptr),
      keyCount(0),
      frame(0),
      pendingMove(1),
      movesMade(0) {
    // The water mirrors everything in the ground plane y = 0.
    D3DXPLANE ground;
    D3DXVECTOR3 origin = {0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 normal = {0.0f, 1.0f, 0.0f};
    D3DXPlaneFromPointNormal(&ground, &origin, &normal);
    D3DXMatrixReflect(&reflection, &ground);

    // The camera exists before the generator is seeded, so the move that follows the first
    // one is the same in every run.
    generateMove();
}

Camera::~Camera() {
    delete[] keys;
}

void Camera::setProjection(Settings settings) {
    aspect = static_cast<float>(settings.displayWidth) / static_cast<float>(settings.displayHeight);
    D3DXMatrixPerspectiveFovLH(&projection, fovY, aspect, nearZ, farZ);
}

int Camera::generateMove() {
    delete[] keys;
    keys = nullptr;

    int type = pendingMove >= 1 && pendingMove <= MOVE_TYPE_COUNT ? pendingMove : 1;
    const CameraMove& move = MOVES[type - 1];
    keys = new CameraKey[move.keyCount];
    for (int i = 0; i < move.keyCount; ++i) {
        keys[i] = move.keys[i];
    }
    keyCount = move.keyCount;

    // Types 1 to 7 come up at random; the low orbit (8) only when asked for.
    pendingMove = 1 + rand() % 7;
    movesMade += 1;
    return movesMade;
}

int Camera::selectMove(int request) {
    if (request >= 1 && request <= MOVE_TYPE_COUNT) {
        pendingMove = request;
        frame = 0;
        return generateMove();
    }
    int last = keyCount > 0 ? keys[keyCount - 1].frame : 0;
    if (last > frame) {
        return last;  // the current move goes on
    }
    frame = 0;
    return generateMove();  // the move drawn in advance starts
}

void Camera::update() {
    if (keyCount == 0) {
        generateMove();
    }

    int i = 1;
    while (i < keyCount && keys[i].frame < frame) {
        i += 1;
    }

    if (i < keyCount) {
        float f = static_cast<float>(keys[i].frame - frame) /
                  static_cast<float>(keys[i].frame - keys[i - 1].frame);
        eye = blend(keys[i].eye, keys[i - 1].eye, f);
        target = blend(keys[i].target, keys[i - 1].target, f);
        up = blend(keys[i].up, keys[i - 1].up, f);
    } else {
        // Past the last key the camera holds still until the next move is chosen.
        const CameraKey& last = keys[keyCount - 1];
        eye = last.eye;
        target = last.target;
        up = last.up;
    }

    D3DXMatrixLookAtLH(&view, &eye, &target, &up);
    frame += 1;
}

HRESULT Camera::applyTransforms(IDirect3DDevice9* device) {
    if (FAILED(device->SetTransform(D3DTS_PROJECTION, &projection))) {
        return E_FAIL;
    }
    if (FAILED(device->SetTransform(D3DTS_VIEW, &view))) {
        return E_FAIL;
    }
    return S_OK;
}

}  // namespace kestravo
