/*
 * Draws the show's sprites, smoke, ribbons and scene lights through one effect, and the sky
 * gradient with the fixed-function pipeline. create fills a shared four-vertex quad, loads the
 * sprite textures from the module's resources and attaches the effect if it loads. Each batch is a
 * begin method, which picks a technique and sets the view-projection matrix and aspect, then draw
 * calls that set one sprite's parameters and draw the quad, then endBatch. Without an effect, the
 * begin methods fail and the draw methods draw nothing but still return S_OK. The last texture
 * bound to each sampler is remembered, so one is set again only when it changes.
 */
#include "painter/burstel_painter.h"

#include <cmath>
#include <cstring>

#include "painter/effect_resource.h"
#include "platform/d3dx/d3dx_loaders.h"
#include "platform/system/resources.h"
#include "world/camera.h"

namespace kestravo {

namespace {

// Source name and line numbers handed to recordError when creation fails.
constexpr const char* SOURCE_FILE = ".\\burstelPainter.cpp";
constexpr int LINE_QUAD_NOT_CREATED = 62;
constexpr int LINE_QUAD_NOT_LOCKED = 65;
constexpr int LINE_TEXTURE_NOT_LOADED = 87;

// Position plus one texture coordinate: five floats, 20 bytes, a size the static_assert ties to
// QuadVertex.
constexpr DWORD QUAD_FVF = D3DFVF_XYZ | D3DFVF_TEX1;
constexpr UINT QUAD_STRIDE = 20;

struct QuadVertex {
    float x, y, z;
    float u, v;
};
static_assert(sizeof(QuadVertex) == QUAD_STRIDE);

// u runs down the quad and v across it.
constexpr QuadVertex QUAD_VERTICES[4] = {
    {-1.0f, 1.0f, 0.0f, 0.0f, 0.0f},
    {1.0f, 1.0f, 0.0f, 0.0f, 1.0f},
    {-1.0f, -1.0f, 0.0f, 1.0f, 0.0f},
    {1.0f, -1.0f, 0.0f, 1.0f, 1.0f},
};

// Index 1 is the ground texture (the host also draws its disc with it) and index 3 the horizon
// band sampled by drawSkyGradient.
constexpr int GROUND_TEXTURE_INDEX = 1;
constexpr int HORIZON_TEXTURE_INDEX = 3;

// Only the texture-loading loop calls this, with indices from 0 up to SPRITE_TEXTURE_COUNT - 1.
// With back off, the ground entry alone is replaced.
const char* textureResourceName(int index, bool back) {
    static const char* const NAMES[SPRITE_TEXTURE_COUNT] = {
        "img/burstel0.bmp", "img/burstel1.bmp", "img/burstel2.bmp", "img/burstel3.bmp",
        "img/burstel4.bmp", "img/burstel5.bmp", "img/flash.bmp",
    };
    if (index == GROUND_TEXTURE_INDEX && !back) {
        return "img/White.bmp";  // a flat grey ground instead of the noise
    }
    return NAMES[index];
}

// The float nearest 1/255: turns 0..255 colour channels into the effect's 0..1.
constexpr float COLOUR_SCALE = 0.003921569f;

// Pre-transformed vertex (XYZRHW) with one texture coordinate, 24 bytes, to match the FVF set in
// drawSkyGradient.
struct SkyVertex {
    float x, y, z, rhw;
    float u, v;
};
static_assert(sizeof(SkyVertex) == 24);

bool isDrawableSprite(IDirect3DDevice9* device, int textureIndex, D3DXVECTOR3 position) {
    // Nothing at or below the water plane is drawn, also not in the mirrored passes.
    return device != nullptr && textureIndex >= 0 && textureIndex < SPRITE_TEXTURE_COUNT &&
           position.y > 0.0f;
}

}  // namespace

// The bound-texture memories start at -1, which no valid index equals, so the first bind on each
// sampler always happens.
BurstelPainter::BurstelPainter()
    : effect(nullptr),
      techSprites(nullptr),
      spriteQuad(nullptr),
      textures{},
      techSmoke(nullptr),
      paramSmokeTex1(nullptr),
      paramSmokeTex2(nullptr),
      techLight(nullptr),
      techBelt(nullptr),
      paramViewProj(nullptr),
      paramWorld(nullptr),
      paramCoronaExp(nullptr),
      paramPos0(nullptr),
      paramLightColor(nullptr),
      paramCoronaTex(nullptr),
      paramAspect(nullptr),
      currentCoronaIndex(-1),
      currentSmokeIndex(-1) {}

HRESULT BurstelPainter::create(IDirect3DDevice9* device, const Settings* settings) {
    // Without a device or a vertex buffer nothing is loaded and the failure is recorded.
    if (device == nullptr ||
        FAILED(device->CreateVertexBuffer(sizeof(QUAD_VERTICES), 0, QUAD_FVF, D3DPOOL_DEFAULT,
                                          &spriteQuad, nullptr)) ||
        spriteQuad == nullptr) {
        recordError(SOURCE_FILE, LINE_QUAD_NOT_CREATED);
        return E_FAIL;
    }

    void* quadData = nullptr;
    if (FAILED(spriteQuad->Lock(0, 0, &quadData, 0)) || quadData == nullptr) {
        recordError(SOURCE_FILE, LINE_QUAD_NOT_LOCKED);
        return E_FAIL;
    }
    // The four corners are copied once; every sprite, smoke and light draw reuses this buffer.
    std::memcpy(quadData, QUAD_VERTICES, sizeof(QUAD_VERTICES));
    spriteQuad->Unlock();

    HMODULE module = GetModuleHandleA(nullptr);
    // Null settings count as back off, so the plain ground texture is loaded.
    bool back = settings != nullptr && settings->back;
    for (int i = 0; i < SPRITE_TEXTURE_COUNT; ++i) {
        if (FAILED(D3DXCreateTextureFromResourceA(device, module, textureResourceName(i, back),
                                                  &textures[i]))) {
            // Textures loaded so far stay for release.
            recordError(SOURCE_FILE, LINE_TEXTURE_NOT_LOADED);
            return E_FAIL;
        }
    }

    // Without its effect the show still runs: sky and ground, but no fireworks.
    effect = createEffectFromResource(device, "BURSTEL.OBJ");
    if (effect != nullptr) {
        attachEffect(effect);
    }
    return S_OK;
}

// The old effect is released only when a different one comes in, so attaching the same effect
// twice keeps it alive. Handles for names the effect lacks come back null.
void BurstelPainter::attachEffect(ID3DXEffect* createdEffect) {
    if (effect != createdEffect) {
        safeRelease(effect);
    }
    effect = createdEffect;
    techSprites = effect->GetTechniqueByName("burstel");
    paramViewProj = effect->GetParameterByName(nullptr, "view_proj_matrix");
    paramWorld = effect->GetParameterByName(nullptr, "world_matrix");
    paramCoronaExp = effect->GetParameterByName(nullptr, "coronaExp");
    paramPos0 = effect->GetParameterByName(nullptr, "pos0");
    paramLightColor = effect->GetParameterByName(nullptr, "lightColor");
    paramCoronaTex = effect->GetParameterByName(nullptr, "Corona_Tex");
    paramAspect = effect->GetParameterByName(nullptr, "aspect");
    techSmoke = effect->GetTechniqueByName("TSmoke");
    paramSmokeTex1 = effect->GetParameterByName(nullptr, "smokTex1");
    paramSmokeTex2 = effect->GetParameterByName(nullptr, "smokTex2");
    techLight = effect->GetTechniqueByName("TLight");
    // A burst 1500 high lights the whole light map, which spans 1000 either side.
    effect->SetFloat(effect->GetParameterByName(nullptr, "Lighthaigh"), 1500.0f);
    effect->SetFloat(effect->GetParameterByName(nullptr, "Lightdirect"), 1000.0f);
    techBelt = effect->GetTechniqueByName("TBelt");
}

// Releases the effect, the quad and each loaded texture; after a partial create, unloaded entries
// are still null.
void BurstelPainter::release() {
    safeRelease(effect);
    safeRelease(spriteQuad);
    for (IDirect3DTexture9*& texture : textures) {
        safeRelease(texture);
    }
}

namespace {

// A missing effect fails here, so every begin method fails without an effect.
HRESULT beginTechnique(ID3DXEffect* effect, D3DXHANDLE technique) {
    if (effect == nullptr) {
        return E_FAIL;
    }
    // Flags 0: the effect restores the device state of the pass at End.
    if (FAILED(effect->SetTechnique(technique)) || FAILED(effect->Begin(nullptr, 0)) ||
        FAILED(effect->BeginPass(0))) {
        return E_FAIL;
    }
    return S_OK;
}

// D3DX uses row vectors, so view is applied first and then projection.
D3DXMATRIX viewProjectionOf(const Camera& camera) {
    D3DXMATRIX view = camera.getView();
    D3DXMATRIX projection = camera.getProjection();
    D3DXMATRIX result;
    D3DXMatrixMultiply(&result, &view, &projection);
    return result;
}

// The fireworks mirrored in the water: reflect first, then view and project.
D3DXMATRIX mirroredViewProjectionOf(const Camera& camera) {
    D3DXMATRIX reflection = camera.getReflection();
    D3DXMATRIX viewProjection = viewProjectionOf(camera);
    D3DXMATRIX result;
    D3DXMatrixMultiply(&result, &reflection, &viewProjection);
    return result;
}

// The effect keeps its textures across passes and frames, so the painter remembers which
// sprite texture it bound last to each sampler and binds one only when it changes. True when
// it bound one.
bool bindSpriteTexture(ID3DXEffect* effect, D3DXHANDLE sampler, IDirect3DTexture9* texture,
                       int index, int* bound) {
    // For example, sprites with indices 2, 2, 5 set the texture twice, for 2 and then for 5.
    if (index == *bound) {
        return false;
    }
    effect->SetTexture(sampler, texture);
    *bound = index;
    return true;
}

// Brightness, centre and colour of one sprite (colour from 0..255 to the effect's 0..1).
void setSpriteParameters(ID3DXEffect* effect, D3DXHANDLE coronaExpParam, D3DXHANDLE pos0Param,
                         D3DXHANDLE lightColorParam, float coronaExp, D3DXVECTOR3 position,
                         Colour colour) {
    effect->SetFloat(coronaExpParam, coronaExp);
    const float pos0[3] = {position.x, position.y, position.z};
    effect->SetFloatArray(pos0Param, pos0, 3);
    // A channel of 255 becomes 1.0 and 128 about 0.502.
    const float lightColor[4] = {colour.red * COLOUR_SCALE, colour.green * COLOUR_SCALE,
                                 colour.blue * COLOUR_SCALE, colour.alpha * COLOUR_SCALE};
    effect->SetFloatArray(lightColorParam, lightColor, 4);
}

void drawQuad(ID3DXEffect* effect, IDirect3DDevice9* device, IDirect3DVertexBuffer9* quad) {
    // Parameters changed inside an active pass reach the device only after CommitChanges, so it
    // must come before the draw.
    effect->CommitChanges();
    device->SetStreamSource(0, quad, 0, QUAD_STRIDE);
    device->SetFVF(QUAD_FVF);
    // A strip of two triangles over the four quad corners.
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
}

}  // namespace

HRESULT BurstelPainter::beginSprites(const Camera& camera) {
    if (FAILED(beginTechnique(effect, techSprites))) {
        return E_FAIL;
    }
    // The sprite draws in this batch use this matrix and aspect until endBatch.
    D3DXMATRIX viewProjection = viewProjectionOf(camera);
    effect->SetMatrix(paramViewProj, &viewProjection);
    effect->SetFloat(paramAspect, camera.getAspect());
    return S_OK;
}

HRESULT BurstelPainter::beginMirroredSprites(const Camera& camera) {
    if (FAILED(beginTechnique(effect, techSprites))) {
        return E_FAIL;
    }
    D3DXMATRIX viewProjection = mirroredViewProjectionOf(camera);
    effect->SetMatrix(paramViewProj, &viewProjection);
    effect->SetFloat(paramAspect, camera.getAspect());
    return S_OK;
}

HRESULT BurstelPainter::beginSmoke(const Camera& camera, IDirect3DTexture9* screenTexture) {
    if (FAILED(beginTechnique(effect, techSmoke))) {
        return E_FAIL;
    }
    D3DXMATRIX viewProjection = viewProjectionOf(camera);
    effect->SetMatrix(paramViewProj, &viewProjection);
    effect->SetFloat(paramAspect, camera.getAspect());
    // The screen texture goes to the second smoke sampler once per batch; each sprite's own
    // texture goes to the first through drawSmokeSprite.
    effect->SetTexture(paramSmokeTex2, screenTexture);
    return S_OK;
}

HRESULT BurstelPainter::beginLights() {
    // The light map is a fixed top-down view: no camera matrices.
    return beginTechnique(effect, techLight);
}

HRESULT BurstelPainter::beginBelts(const Camera& camera) {
    if (FAILED(beginTechnique(effect, techBelt))) {
        return E_FAIL;
    }
    D3DXMATRIX viewProjection = viewProjectionOf(camera);
    effect->SetMatrix(paramViewProj, &viewProjection);
    effect->SetFloat(paramAspect, camera.getAspect());
    // Committed at once, so the matrix and aspect reach the device before any belt geometry is
    // drawn in this batch.
    effect->CommitChanges();
    return S_OK;
}

HRESULT BurstelPainter::beginMirroredBelts(const Camera& camera) {
    if (FAILED(beginTechnique(effect, techBelt))) {
        return E_FAIL;
    }
    D3DXMATRIX viewProjection = mirroredViewProjectionOf(camera);
    effect->SetMatrix(paramViewProj, &viewProjection);
    effect->SetFloat(paramAspect, camera.getAspect());
    effect->CommitChanges();
    return S_OK;
}

HRESULT BurstelPainter::endBatch() {
    // Without an effect there was no begin to close, and E_FAIL matches the failed begin.
    if (effect == nullptr) {
        return E_FAIL;
    }
    effect->EndPass();
    effect->End();
    return S_OK;
}

HRESULT BurstelPainter::drawSprite(const SpriteDraw& sprite) {
    // A skipped sprite (no effect, bad index, at or below the water) returns S_OK, so callers
    // cannot tell it from a drawn one.
    if (effect == nullptr ||
        !isDrawableSprite(sprite.device, sprite.textureIndex, sprite.position)) {
        return S_OK;
    }
    setSpriteParameters(effect, paramCoronaExp, paramPos0, paramLightColor, sprite.coronaExp,
                        sprite.position, sprite.colour);
    bindSpriteTexture(effect, paramCoronaTex, textures[sprite.textureIndex], sprite.textureIndex,
                      &currentCoronaIndex);
    effect->SetMatrix(paramWorld, &sprite.world);
    drawQuad(effect, sprite.device, spriteQuad);
    return S_OK;
}

HRESULT BurstelPainter::drawSmokeSprite(const SpriteDraw& sprite) {
    if (effect == nullptr ||
        !isDrawableSprite(sprite.device, sprite.textureIndex, sprite.position)) {
        return S_OK;
    }
    setSpriteParameters(effect, paramCoronaExp, paramPos0, paramLightColor, sprite.coronaExp,
                        sprite.position, sprite.colour);
    // Smoke has its own sampler and its own bound-texture memory, separate from the corona one.
    bindSpriteTexture(effect, paramSmokeTex1, textures[sprite.textureIndex], sprite.textureIndex,
                      &currentSmokeIndex);
    effect->SetMatrix(paramWorld, &sprite.world);
    drawQuad(effect, sprite.device, spriteQuad);
    return S_OK;
}

HRESULT BurstelPainter::drawLightSprite(const LightDraw& light) {
    if (effect == nullptr || !isDrawableSprite(light.device, light.textureIndex, light.position)) {
        return S_OK;
    }
    setSpriteParameters(effect, paramCoronaExp, paramPos0, paramLightColor, light.coronaExp,
                        light.position, light.colour);
    bindSpriteTexture(effect, paramCoronaTex, textures[light.textureIndex], light.textureIndex,
                      &currentCoronaIndex);
    // The light map's shader places the quad from pos0 alone: no world matrix.
    drawQuad(effect, light.device, spriteQuad);
    return S_OK;
}

HRESULT BurstelPainter::selectSpriteTexture(int index) {
    // An index outside the table, or a missing effect, is a silent no-op.
    if (effect == nullptr || index < 0 || index >= SPRITE_TEXTURE_COUNT) {
        return S_OK;
    }
    // Commits only when the texture actually changed, since the effect already holds an unchanged
    // one.
    if (bindSpriteTexture(effect, paramCoronaTex, textures[index], index, &currentCoronaIndex)) {
        effect->CommitChanges();
    }
    return S_OK;
}

IDirect3DTexture9* BurstelPainter::textureAt(int index) {
    // Any index wraps into the table; a negative one too, rather than reading outside it.
    int wrapped = index % SPRITE_TEXTURE_COUNT;
    if (wrapped < 0) {
        wrapped += SPRITE_TEXTURE_COUNT;
    }
    return textures[wrapped];
}

HRESULT BurstelPainter::drawSkyGradient(IDirect3DDevice9* device, const Camera& camera, float width,
                                        float height) {
    if (device == nullptr) {
        return E_FAIL;
    }
    // Mirror addressing reflects a band coordinate outside 0..1 back into the texture.
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    // Depth is off, so the sky neither tests against nor writes to the cleared depth buffer.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);

    // Elevation: 0 looking straight down, 0.5 level, 1 straight up.
    D3DXVECTOR3 direction = camera.getViewDirection();
    // The normalized y of the view direction is mapped from -1..1 to 0..1; looking 45 degrees up
    // gives y = 0.707 and an elevation of about 0.854.
    float elevation = (direction.y / D3DXVec3Length(&direction) + 1.0f) * 0.5f;

    // Roll: the screen-space angle of the world's up direction at the target.
    D3DXVECTOR3 above = camera.getTarget() + D3DXVECTOR3{0.0f, 10.0f, 0.0f};
    D3DXMATRIX view = camera.getView();
    D3DXVECTOR4 onScreen;
    D3DXVec3Transform(&onScreen, &above, &view);
    // The view-space x and y of a point 10 above the target give its direction on screen. For (1,
    // 1), reach is the square root of 2, the acos gives pi/4, and x > 0 keeps it positive.
    float reach = std::sqrt(onScreen.x * onScreen.x + onScreen.y * onScreen.y);
    // Looking straight along the vertical there is no up on screen; take no roll then.
    float roll = reach > 0.0f ? std::acos(onScreen.y / reach) : 0.0f;
    if (onScreen.x < 0.0f) {
        roll = -roll;
    }

    // The horizon band's coordinate at each screen corner follows the rolled vertical.
    float a = camera.getAspect();
    const D3DXVECTOR2 corners[4] = {
        {-0.2f * a, 0.2f}, {0.2f * a, 0.2f}, {-0.2f * a, -0.2f}, {0.2f * a, -0.2f}};
    D3DXMATRIX rotation;
    D3DXMatrixRotationZ(&rotation, roll);
    float u[4];
    for (int i = 0; i < 4; ++i) {
        D3DXVECTOR4 rotated;
        D3DXVec2Transform(&rotated, &corners[i], &rotation);
        // Each corner's band coordinate is its rotated height plus the elevation; with no roll and
        // an elevation of 0.5, the top corners get 0.7 and the bottom ones 0.3.
        u[i] = rotated.y + elevation;
    }

    // On the far plane, so that everything else lies in front of it.
    const SkyVertex quad[4] = {
        {0.0f, 0.0f, 1.0f, 1.0f, u[0], 0.5f},
        {width, 0.0f, 1.0f, 1.0f, u[1], 0.5f},
        {width, height, 1.0f, 1.0f, u[3], 0.5f},
        {0.0f, height, 1.0f, 1.0f, u[2], 0.5f},
    };
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    device->SetTexture(0, textures[HORIZON_TEXTURE_INDEX]);
    // Fan order is top-left, top-right, bottom-right, bottom-left, which is why u[3] comes before
    // u[2]; v is fixed at 0.5, so only u moves across the band.
    return device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(SkyVertex));
}

}  // namespace kestravo
