/*
 * Draws a burst's flash as three sprites of one texture at a shared position and intensity, each
 * scaled by size and moved sideways by its own world matrix.
 */
#include "particles/burst_flash.h"

#include "painter/burstel_painter.h"

namespace kestravo {

namespace {

// The last of the painter's seven sprite textures.
constexpr int FLASH_TEXTURE = 6;

// Scaling times translation scales the quad first and then moves it by dx, dy, so the shift is not
// scaled again.
D3DXMATRIX flashMatrix(float size, float dx, float dy) {
    D3DXMATRIX scaling;
    D3DXMATRIX translation;
    D3DXMATRIX world;
    D3DXMatrixScaling(&scaling, size, size, 1.0f);
    D3DXMatrixTranslation(&translation, dx, dy, 0.0f);
    D3DXMatrixMultiply(&world, &scaling, &translation);
    return world;
}

}  // namespace

void drawBurstFlash(IDirect3DDevice9* device, BurstelPainter* painter, D3DXVECTOR3 position,
                    float intensity, float size, float offset) {
    // With size 2 and offset 0.015 the shift is 0.03: red moves left and up by 0.03, blue right
    // and down.
    const float shift = offset * size;
    painter->drawSprite(SpriteDraw{device,
                                   intensity,
                                   position,
                                   {0.0f, 255.0f, 0.0f, 255.0f},
                                   FLASH_TEXTURE,
                                   flashMatrix(size, 0.0f, 0.0f)});
    painter->drawSprite(SpriteDraw{device,
                                   intensity,
                                   position,
                                   {255.0f, 0.0f, 0.0f, 255.0f},
                                   FLASH_TEXTURE,
                                   flashMatrix(size, -shift, shift)});
    painter->drawSprite(SpriteDraw{device,
                                   intensity,
                                   position,
                                   {0.0f, 0.0f, 255.0f, 255.0f},
                                   FLASH_TEXTURE,
                                   flashMatrix(size, shift, -shift)});
}

}  // namespace kestravo
