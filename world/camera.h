// The camera: flies keyframed moves around the tower, owns the projection and the mirror
// matrix of the water, and tells the host when a new move has just begun (a cut).
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_math.h"
#include "settings/settings.h"

namespace kestravo {

struct CameraKey {
    D3DXVECTOR3 eye;
    D3DXVECTOR3 target;
    D3DXVECTOR3 up;
    int frame = 0;  // frame of the move at which this key is reached
};

class Camera {
  public:
    // Builds the mirror matrix and the first move (type 1). Draws one random number.
    Camera();
    ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    void setProjection(Settings settings);
    void update();
    HRESULT applyTransforms(IDirect3DDevice9* device);
    // request 1..8 starts that move at once; anything else lets the current move finish.
    int selectMove(int request);
    int generateMove();
    bool isCutFrame() const { return frame <= 1; }
    D3DXVECTOR3 getViewDirection() const { return target - eye; }

    D3DXMATRIX getView() const { return view; }
    D3DXMATRIX getProjection() const { return projection; }
    D3DXMATRIX getReflection() const { return reflection; }
    float getAspect() const { return aspect; }
    D3DXVECTOR3 getEye() const { return eye; }
    D3DXVECTOR3 getTarget() const { return target; }
    D3DXVECTOR3 getUp() const { return up; }
    int getFrame() const { return frame; }
    int getPendingMove() const { return pendingMove; }
    int getKeyCount() const { return keyCount; }
    const CameraKey* getKeys() const { return keys; }

    // Tests set the frame counter directly.
    void setFrame(int value) { frame = value; }

  private:
    float fovY;
    float aspect;
    float nearZ;
    float farZ;
    D3DXVECTOR3 eye;
    D3DXVECTOR3 target;
    D3DXVECTOR3 up;
    D3DXMATRIX view;
    D3DXMATRIX projection;
    D3DXMATRIX reflection;
    CameraKey* keys;
    int keyCount;
    int frame;
    int pendingMove;
    int movesMade;
};

}  // namespace kestravo
