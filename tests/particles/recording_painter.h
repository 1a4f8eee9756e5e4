// A painter that draws nothing and remembers every draw call, in order.
#pragma once

#include <vector>

#include "painter/burstel_painter.h"

namespace kestravo {

// Overrides the four draw hooks to append their argument to a public vector and return S_OK. Tests
// read back what was drawn, per kind and in call order.
class RecordingPainter : public BurstelPainter {
  public:
    std::vector<SpriteDraw> sprites;
    std::vector<SpriteDraw> smokeSprites;
    std::vector<LightDraw> lights;
    std::vector<int> selectedTextures;

    HRESULT drawSprite(const SpriteDraw& sprite) override {
        sprites.push_back(sprite);
        return S_OK;
    }
    HRESULT drawSmokeSprite(const SpriteDraw& sprite) override {
        smokeSprites.push_back(sprite);
        return S_OK;
    }
    HRESULT drawLightSprite(const LightDraw& light) override {
        lights.push_back(light);
        return S_OK;
    }
    HRESULT selectSpriteTexture(int index) override {
        selectedTextures.push_back(index);
        return S_OK;
    }
    // Empties all four records, so a test can look at one draw pass on its own.
    void forget() {
        sprites.clear();
        smokeSprites.clear();
        lights.clear();
        selectedTextures.clear();
    }
};

}  // namespace kestravo
