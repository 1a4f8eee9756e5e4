// The ground under the fireworks: the city map with the tower at its centre and the wide
// ground disc beyond it, lit by the fireworks' light map and fading into the night's fog.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_effect.h"
#include "platform/d3dx/d3dx_loaders.h"

namespace kestravo {

class Camera;

class BackObject {
  public:
    BackObject() = default;
    BackObject(const BackObject&) = delete;
    BackObject& operator=(const BackObject&) = delete;

    // Loads the meshes, the textures and the ground effect. Without the effect the scene still
    // runs, but only drawUnlit draws.
    HRESULT create(IDirect3DDevice9* device);
    void release();
    // Takes over a created ground effect: finds its techniques and parameters by name and
    // sets the fog and the light map's scale. create calls it; tests hand in their own.
    void attachEffect(ID3DXEffect* createdEffect);

    // Begin the ground disc's and the map's effect passes; endEffect closes either.
    HRESULT beginDisc(const Camera& camera, IDirect3DTexture9* lightMap);
    HRESULT beginMap(const Camera& camera, IDirect3DTexture9* lightMap);
    HRESULT drawDisc(IDirect3DDevice9* device, IDirect3DTexture9* texture);
    HRESULT drawMapAndTower(IDirect3DDevice9* device);
    HRESULT endEffect();

    // Tower and map with the fixed-function stages: textured, unlit, no fog; the tower's
    // lattice gaps are cut out by the alpha test.
    HRESULT drawUnlit(IDirect3DDevice9* device);

  private:
    // Starts one technique and loads the camera's matrices, the fog centre and the light map.
    HRESULT beginTechnique(D3DXHANDLE technique, const Camera& camera, IDirect3DTexture9* lightMap);

    ID3DXMesh* towerMesh = nullptr;
    ID3DXBuffer* towerMaterials = nullptr;
    DWORD towerMaterialCount = 0;
    IDirect3DTexture9* towerTexture = nullptr;
    ID3DXMesh* mapMesh = nullptr;
    ID3DXBuffer* mapMaterials = nullptr;
    DWORD mapMaterialCount = 0;
    IDirect3DTexture9* mapTexture = nullptr;
    ID3DXMesh* discMesh = nullptr;
    ID3DXBuffer* discMaterials = nullptr;
    DWORD discMaterialCount = 0;
    ID3DXEffect* effect = nullptr;
    D3DXHANDLE techMap = nullptr;
    D3DXHANDLE techDisc = nullptr;
    D3DXHANDLE paramWVP = nullptr;
    D3DXHANDLE paramEye = nullptr;
    D3DXHANDLE paramTex1 = nullptr;
    D3DXHANDLE paramTex2 = nullptr;
    D3DXHANDLE paramFlow = nullptr;
};

// Phase of the ground disc's scrolling noise, 0..1. One value for the life of the program;
// beginDisc advances it by 0.001 a call and wraps it to 0 on reaching 1.
float groundFlow();
void setGroundFlow(float value);

}  // namespace kestravo
