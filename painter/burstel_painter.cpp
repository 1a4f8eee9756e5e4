// Placeholder until the painter lands: constructs empty and draws nothing.
#include "painter/burstel_painter.h"

namespace kestravo {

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

HRESULT BurstelPainter::create(IDirect3DDevice9*, const Settings*) { return E_FAIL; }
void BurstelPainter::release() {}
HRESULT BurstelPainter::beginSprites(const Camera&) { return E_FAIL; }
HRESULT BurstelPainter::beginMirroredSprites(const Camera&) { return E_FAIL; }
HRESULT BurstelPainter::beginSmoke(const Camera&, IDirect3DTexture9*) { return E_FAIL; }
HRESULT BurstelPainter::beginLights() { return E_FAIL; }
HRESULT BurstelPainter::beginBelts(const Camera&) { return E_FAIL; }
HRESULT BurstelPainter::beginMirroredBelts(const Camera&) { return E_FAIL; }
HRESULT BurstelPainter::endBatch() { return E_FAIL; }
HRESULT BurstelPainter::drawSprite(const SpriteDraw&) { return S_OK; }
HRESULT BurstelPainter::drawSmokeSprite(const SpriteDraw&) { return S_OK; }
HRESULT BurstelPainter::drawLightSprite(const LightDraw&) { return S_OK; }
HRESULT BurstelPainter::selectSpriteTexture(int) { return S_OK; }
IDirect3DTexture9* BurstelPainter::textureAt(int) { return nullptr; }
HRESULT BurstelPainter::drawSkyGradient(IDirect3DDevice9*, const Camera&, float, float) {
    return E_FAIL;
}

}  // namespace kestravo
