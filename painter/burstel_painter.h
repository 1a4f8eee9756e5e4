// The firework painter: owns the firework effect, the seven sprite textures and the shared
// sprite quad, and draws every sprite, smoke light, light-map spot and the sky's horizon
// gradient. The host brackets each pass with a begin operation and endBatch; between them
// every drawable draws itself one sprite at a time.
#pragma once

#include "painter/colour.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_effect.h"
#include "platform/d3dx/d3dx_math.h"
#include "settings/settings.h"

namespace kestravo {

class Camera;

// One sprite: where, how bright, which colour and texture, and the quad's shape.
struct SpriteDraw {
    IDirect3DDevice9* device = nullptr;
    float coronaExp = 0.0f;
    D3DXVECTOR3 position;
    Colour colour;
    int textureIndex = 0;
    D3DXMATRIX world;
};

// A light-map spot: a sprite without a shape of its own.
struct LightDraw {
    IDirect3DDevice9* device = nullptr;
    float coronaExp = 0.0f;
    D3DXVECTOR3 position;
    Colour colour;
    int textureIndex = 0;
};

constexpr int SPRITE_TEXTURE_COUNT = 7;

class BurstelPainter {
  public:
    BurstelPainter();
    virtual ~BurstelPainter() = default;
    BurstelPainter(const BurstelPainter&) = delete;
    BurstelPainter& operator=(const BurstelPainter&) = delete;

    HRESULT create(IDirect3DDevice9* device, const Settings* settings);
    void release();
    // Takes over a created firework effect: finds its techniques and parameters by name and
    // sets the light map's scale. create calls it; tests hand in an effect of their own.
    void attachEffect(ID3DXEffect* createdEffect);

    HRESULT beginSprites(const Camera& camera);
    HRESULT beginMirroredSprites(const Camera& camera);
    HRESULT beginSmoke(const Camera& camera, IDirect3DTexture9* screenTexture);
    HRESULT beginLights();
    HRESULT beginBelts(const Camera& camera);
    HRESULT beginMirroredBelts(const Camera& camera);
    HRESULT endBatch();

    // The draws are virtual so that tests and benchmarks can stand in a painter of their own.
    virtual HRESULT drawSprite(const SpriteDraw& sprite);
    virtual HRESULT drawSmokeSprite(const SpriteDraw& sprite);
    virtual HRESULT drawLightSprite(const LightDraw& light);
    virtual HRESULT selectSpriteTexture(int index);

    IDirect3DTexture9* textureAt(int index);
    HRESULT drawSkyGradient(IDirect3DDevice9* device, const Camera& camera, float width,
                            float height);

  private:
    ID3DXEffect* effect;
    D3DXHANDLE techSprites;
    IDirect3DVertexBuffer9* spriteQuad;
    IDirect3DTexture9* textures[SPRITE_TEXTURE_COUNT];
    D3DXHANDLE techSmoke;
    D3DXHANDLE paramSmokeTex1;
    D3DXHANDLE paramSmokeTex2;
    D3DXHANDLE techLight;
    D3DXHANDLE techBelt;
    D3DXHANDLE paramViewProj;
    D3DXHANDLE paramWorld;
    D3DXHANDLE paramCoronaExp;
    D3DXHANDLE paramPos0;
    D3DXHANDLE paramLightColor;
    D3DXHANDLE paramCoronaTex;
    D3DXHANDLE paramAspect;
    int currentCoronaIndex;
    int currentSmokeIndex;
};

}  // namespace kestravo
