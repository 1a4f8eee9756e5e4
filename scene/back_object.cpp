/*
 * Loads the ground's tower, map and disc meshes, the tower and map textures, and the ground
 * effect, all from the program's own resources, and draws them. Each mesh is cloned into
 * GROUND_FVF, so one SetFVF fits every draw. The lit path needs beginMap or beginDisc, then
 * drawMapAndTower or drawDisc, then endEffect. The begin call sets the camera, fog centre and
 * light map, and each subset sets its own texture. drawUnlit uses the fixed-function stages and
 * needs no effect. A file-level phase shared by every instance scrolls the disc's noise.
 */
#include "scene/back_object.h"

#include "painter/effect_resource.h"
#include "platform/system/resources.h"
#include "settings/settings.h"
#include "world/camera.h"

namespace kestravo {

namespace {

// The file name and line numbers that recordError logs when a texture fails to load.
constexpr const char* SOURCE_FILE = ".\\backObject.cpp";
constexpr int LINE_TOWER_TEXTURE_NOT_LOADED = 115;
constexpr int LINE_MAP_TEXTURE_NOT_LOADED = 122;

constexpr DWORD GROUND_FVF = D3DFVF_XYZ | D3DFVF_TEX1;

// Advances once per drawn frame; 1001 steps make one cycle of the noise scroll.
float flow = 0.0f;

// Loads one mesh and keeps a copy of it in the ground's vertex format.
HRESULT loadMesh(IDirect3DDevice9* device, const char* name, ID3DXMesh** mesh,
                 ID3DXBuffer** materials, DWORD* materialCount) {
    ID3DXMesh* loaded = nullptr;
    // Reads an "X" resource from the program's own module. The material buffer and its count come
    // straight from the file; adjacency and effect instances are not requested.
    if (FAILED(D3DXLoadMeshFromXResource(GetModuleHandleA(nullptr), name, "X", D3DXMESH_SYSTEMMEM,
                                         device, nullptr, materials, nullptr, materialCount,
                                         &loaded)) ||
        loaded == nullptr) {
        return E_FAIL;
    }
    // The loaded mesh is released whether or not the clone worked; the material buffer stays with
    // the caller for release to free.
    HRESULT cloned = loaded->CloneMeshFVF(D3DXMESH_SYSTEMMEM, GROUND_FVF, device, mesh);
    loaded->Release();
    // A clone that reports success but yields no mesh still counts as a failure.
    return FAILED(cloned) || *mesh == nullptr ? E_FAIL : S_OK;
}

// A missing buffer gives null, so the drawing loops skip SetMaterial but still draw every subset.
const D3DXMATERIAL* materialsOf(ID3DXBuffer* buffer) {
    return buffer != nullptr ? static_cast<const D3DXMATERIAL*>(buffer->GetBufferPointer())
                             : nullptr;
}

// Every subset with the program's own texture through the effect's mapTex1.
void drawSubsets(ID3DXEffect* effect, D3DXHANDLE textureParam, IDirect3DDevice9* device,
                 ID3DXMesh* mesh, ID3DXBuffer* materials, DWORD materialCount,
                 IDirect3DTexture9* texture) {
    const D3DXMATERIAL* material = materialsOf(materials);
    // One subset per material; a count of 0 draws nothing.
    for (DWORD i = 0; i < materialCount; ++i) {
        if (material != nullptr) {
            device->SetMaterial(&material[i].MatD3D);
        }
        // Inside a begun pass, a changed texture reaches the device only after CommitChanges. The
        // file's own material textures are never used.
        effect->SetTexture(textureParam, texture);
        effect->CommitChanges();
        mesh->DrawSubset(i);
    }
}

// Every subset with the texture on the fixed-function stage 0.
void drawSubsetsUnlit(IDirect3DDevice9* device, ID3DXMesh* mesh, ID3DXBuffer* materials,
                      DWORD materialCount, IDirect3DTexture9* texture) {
    const D3DXMATERIAL* material = materialsOf(materials);
    for (DWORD i = 0; i < materialCount; ++i) {
        if (material != nullptr) {
            device->SetMaterial(&material[i].MatD3D);
        }
        // Stage 0 takes the program's texture for every subset, replacing any texture named in the
        // mesh file.
        device->SetTexture(0, texture);
        mesh->DrawSubset(i);
    }
}

}  // namespace

float groundFlow() {
    return flow;
}

void setGroundFlow(float value) {
    flow = value;
}

// Stops at the first failure and returns E_FAIL. Anything loaded before it stays held until
// release.
HRESULT BackObject::create(IDirect3DDevice9* device) {
    if (device == nullptr) {
        return E_FAIL;
    }
    // Short-circuit order: a failed tower load skips the map and disc loads.
    if (FAILED(loadMesh(device, "back/vell.x", &towerMesh, &towerMaterials, &towerMaterialCount)) ||
        FAILED(loadMesh(device, "back/paris.x", &mapMesh, &mapMaterials, &mapMaterialCount)) ||
        FAILED(loadMesh(device, "back/circle.x", &discMesh, &discMaterials, &discMaterialCount))) {
        return E_FAIL;
    }

    HMODULE module = GetModuleHandleA(nullptr);
    if (FAILED(D3DXCreateTextureFromResourceA(device, module, "back/velltexture.png",
                                              &towerTexture))) {
        recordError(SOURCE_FILE, LINE_TOWER_TEXTURE_NOT_LOADED);
        return E_FAIL;
    }
    if (FAILED(D3DXCreateTextureFromResourceA(device, module, "back/map.bmp", &mapTexture))) {
        recordError(SOURCE_FILE, LINE_MAP_TEXTURE_NOT_LOADED);
        return E_FAIL;
    }

    // Without its effect the ground is not drawn, but the show goes on.
    effect = createEffectFromResource(device, "MAP.OBJ");
    // A missing effect still returns S_OK. The begin, draw and end calls that need it then return
    // E_FAIL.
    if (effect != nullptr) {
        attachEffect(effect);
    }
    return S_OK;
}

void BackObject::attachEffect(ID3DXEffect* createdEffect) {
    // Attaching the effect already held must not release it before use; a different one replaces
    // and releases the old.
    if (effect != createdEffect) {
        safeRelease(effect);
    }
    effect = createdEffect;
    // D3DX gives a null handle for a name the effect lacks, and SetTechnique then fails in
    // beginTechnique.
    techMap = effect->GetTechniqueByName("TMap");
    techDisc = effect->GetTechniqueByName("Tcircle");
    paramWVP = effect->GetParameterByName(nullptr, "mWVP");
    paramEye = effect->GetParameterByName(nullptr, "vEye");
    paramTex1 = effect->GetParameterByName(nullptr, "mapTex1");
    paramTex2 = effect->GetParameterByName(nullptr, "mapTex2");
    paramFlow = effect->GetParameterByName(nullptr, "flow");

    // Fog factor 2.5 - 0.001 x distance: clear to 1500, dark blue from 2500, matching the
    // sky's horizon band.
    const D3DXVECTOR4 fog = {2.5f, -0.001f, 0.0f, 0.0f};
    const D3DXVECTOR4 fogColour = {0.0f, 0.0f, 0.17647059f, 1.0f};
    effect->SetVector(effect->GetParameterByName(nullptr, "vFog"), &fog);
    effect->SetVector(effect->GetParameterByName(nullptr, "fogC"), &fogColour);
    // The light map spans 2000 world units.
    effect->SetFloat(effect->GetParameterByName(nullptr, "lightdirect"), 2000.0f);
}

// Frees every resource create may have loaded, so it also serves after a create that stopped
// partway.
void BackObject::release() {
    safeRelease(effect);
    safeRelease(towerMaterials);
    safeRelease(towerMesh);
    safeRelease(towerTexture);
    safeRelease(mapMaterials);
    safeRelease(mapMesh);
    safeRelease(mapTexture);
    safeRelease(discMaterials);
    safeRelease(discMesh);
}

HRESULT BackObject::beginMap(const Camera& camera, IDirect3DTexture9* lightMap) {
    return beginTechnique(techMap, camera, lightMap);
}

HRESULT BackObject::beginDisc(const Camera& camera, IDirect3DTexture9* lightMap) {
    // Advances even when the technique then fails to begin, so the phase keeps moving. Float steps
    // of 0.001 can land just under 1.0 after 1000 calls, which is why a cycle takes 1001 steps.
    flow = flow + 0.001f;
    if (flow >= 1.0f) {
        flow = 0.0f;
    }
    if (FAILED(beginTechnique(techDisc, camera, lightMap))) {
        return E_FAIL;
    }
    effect->SetFloat(paramFlow, flow);
    return S_OK;
}

HRESULT BackObject::beginTechnique(D3DXHANDLE technique, const Camera& camera,
                                   IDirect3DTexture9* lightMap) {
    if (effect == nullptr) {
        return E_FAIL;
    }
    // Only pass 0 is used, and endEffect closes both the pass and the technique.
    if (FAILED(effect->SetTechnique(technique)) || FAILED(effect->Begin(nullptr, 0)) ||
        FAILED(effect->BeginPass(0))) {
        return E_FAIL;
    }
    D3DXMATRIX view = camera.getView();
    D3DXMATRIX projection = camera.getProjection();
    D3DXMATRIX viewProjection;
    // There is no world matrix, so the meshes sit in world space. WVP is view times projection, in
    // D3DX row-vector order.
    D3DXMatrixMultiply(&viewProjection, &view, &projection);
    effect->SetMatrix(paramWVP, &viewProjection);

    // The eye lands next to the clip-space origin, so the fog is measured from a fixed point
    // by the city centre, wherever the camera flies.
    D3DXVECTOR3 eye = camera.getEye();
    D3DXVECTOR4 fogCentre;
    // Transforms with w = 1 and keeps the 4D result without dividing by w.
    D3DXVec3Transform(&fogCentre, &eye, &viewProjection);
    effect->SetVector(paramEye, &fogCentre);
    // The light map goes to mapTex2 once per begin; mapTex1 is set per subset when drawing.
    effect->SetTexture(paramTex2, lightMap);
    return S_OK;
}

// Needs beginMap first. The tower is drawn before the map, each with its own texture.
HRESULT BackObject::drawMapAndTower(IDirect3DDevice9* device) {
    device->SetFVF(GROUND_FVF);
    if (towerMesh == nullptr || mapMesh == nullptr || effect == nullptr) {
        return E_FAIL;
    }
    drawSubsets(effect, paramTex1, device, towerMesh, towerMaterials, towerMaterialCount,
                towerTexture);
    drawSubsets(effect, paramTex1, device, mapMesh, mapMaterials, mapMaterialCount, mapTexture);
    return S_OK;
}

// The disc has no texture of its own: the caller's texture goes into mapTex1.
HRESULT BackObject::drawDisc(IDirect3DDevice9* device, IDirect3DTexture9* texture) {
    device->SetFVF(GROUND_FVF);
    if (discMesh == nullptr || effect == nullptr) {
        return E_FAIL;
    }
    drawSubsets(effect, paramTex1, device, discMesh, discMaterials, discMaterialCount, texture);
    return S_OK;
}

// Must pair with a begin call that succeeded.
HRESULT BackObject::endEffect() {
    if (effect == nullptr) {
        return E_FAIL;
    }
    effect->EndPass();
    effect->End();
    return S_OK;
}

// Texture colour and alpha pass straight through with no lighting. An alpha test greater than 0
// drops fully transparent texels, and counter-clockwise triangles are culled.
HRESULT BackObject::drawUnlit(IDirect3DDevice9* device) {
    device->SetRenderState(D3DRS_DITHERENABLE, 0);
    device->SetRenderState(D3DRS_SPECULARENABLE, 0);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_LIGHTING, 0);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    device->SetRenderState(D3DRS_ALPHAREF, 0);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetFVF(GROUND_FVF);
    // The states are already set even when this returns E_FAIL for a missing mesh.
    if (towerMesh == nullptr || mapMesh == nullptr) {
        return E_FAIL;
    }
    // The states stay set for the passes that follow.
    drawSubsetsUnlit(device, towerMesh, towerMaterials, towerMaterialCount, towerTexture);
    drawSubsetsUnlit(device, mapMesh, mapMaterials, mapMaterialCount, mapTexture);
    return S_OK;
}

}  // namespace kestravo
