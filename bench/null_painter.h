// A painter that draws nothing and only counts what it is handed.
#pragma once

#include "painter/burstel_painter.h"

namespace kestravo {

class NullPainter : public BurstelPainter {
  public:
    long long submitted = 0;
    HRESULT drawSprite(const SpriteDraw&) override {
        ++submitted;
        return S_OK;
    }
    HRESULT drawSmokeSprite(const SpriteDraw&) override {
        ++submitted;
        return S_OK;
    }
    HRESULT drawLightSprite(const LightDraw&) override {
        ++submitted;
        return S_OK;
    }
    HRESULT selectSpriteTexture(int) override { return S_OK; }
};

}  // namespace kestravo
