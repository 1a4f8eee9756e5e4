// The host's full-screen work: the screen quad, the glow feedback, the lit smoke layer and
// the random screen effect chosen at each camera cut.
#include "host/pass_event.h"
#include "host/screen_main.h"
#include "painter/colour.h"
#include "platform/system/rand.h"

namespace kestravo {

namespace {

constexpr D3DCOLOR kBlack = D3DCOLOR_ARGB(255, 0, 0, 0);
constexpr D3DCOLOR kWhite = D3DCOLOR_ARGB(255, 255, 255, 255);

struct QuadVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    float u, v;
};
// Four floats, a 4-byte colour and two floats, in kQuadFvf's order, make 28 bytes, the stride
// DrawPrimitiveUP is given.
static_assert(sizeof(QuadVertex) == 28);
constexpr DWORD kQuadFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The blend factor of a cut: a palette colour, components truncated to integers.
D3DCOLOR blendFactorOf(const Colour& colour) {
    return D3DCOLOR_ARGB(255, static_cast<int>(colour.red), static_cast<int>(colour.green),
                         static_cast<int>(colour.blue));
}

}  // namespace

// Stage 0 multiplies the texture by the vertex colour and takes alpha from the vertex colour
// alone, so 0,0,250 keeps only blue at 250/255. With blend set, source times source alpha meets
// the destination through the caller's blend op, and blending is switched off afterwards; without
// it, the caller sets blending and filtering. Culling and depth testing stay off afterwards.
void ScreenMainHost::drawScreenQuad(float right, float bottom, IDirect3DTexture9* texture,
                                    float left, float top, D3DCOLOR colour, bool blend) {
    if (blend) {
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    }
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);

    // Texture coordinates span 0 to 1 whatever the corners, so the whole texture stretches over
    // the rectangle; corners past the target are clipped, which is how callers shift and enlarge
    // copies.
    const QuadVertex quad[4] = {
        {left, top, 1.0f, 1.0f, colour, 0.0f, 0.0f},
        {right, top, 1.0f, 1.0f, colour, 1.0f, 0.0f},
        {right, bottom, 1.0f, 1.0f, colour, 1.0f, 1.0f},
        {left, bottom, 1.0f, 1.0f, colour, 0.0f, 1.0f},
    };
    device->SetFVF(kQuadFvf);
    device->SetTexture(0, texture);
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(QuadVertex));

    if (blend) {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    }
}

// The glow target is read and rewritten on each call, so it carries earlier frames' light forward
// as a fading trail; ADD is left as the blend op at the end.
void ScreenMainHost::drawGlow() {
    trace("drawGlow");
    PassEvent event("glow");
    const float bw = static_cast<float>(settings.bufferWidth);
    const float bh = static_cast<float>(settings.bufferHeight);
    IDirect3DTexture9* scratch = scratchTarget.texture;

    // Decay: every channel of the glow loses 50/255.
    device->ColorFill(scratchTarget.surface, nullptr, D3DCOLOR_ARGB(255, 50, 50, 50));
    bindTarget(glowTarget.surface, targetDepth);
    // REVSUBTRACT gives destination minus source, so a glow texel of 120 becomes 70, and any texel
    // under 50 clamps to 0.
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT);
    drawScreenQuad(bw, bh, scratch, 0.0f, 0.0f, kWhite, true);

    // Keep the brightest of the glow and the current picture.
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_MAX);
    // The back buffer is first resampled to the scratch size, and MAX keeps each channel's larger
    // value.
    device->StretchRect(backBuffer, nullptr, scratchTarget.surface, nullptr, D3DTEXF_LINEAR);
    drawScreenQuad(bw - 1.0f, bh - 1.0f, scratch, 0.0f, 0.0f, kWhite, true);

    // Blur: eight copies shifted by about a thousandth of the size, 32/255 each.
    device->StretchRect(glowTarget.surface, nullptr, scratchTarget.surface, nullptr,
                        D3DTEXF_LINEAR);
    // The glow was just copied to scratch, so clearing it lets the eight copies rebuild it; 8 ×
    // 32/255 = 256/255, so a flat area keeps about its brightness.
    device->ColorFill(glowTarget.surface, nullptr, kBlack);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    const D3DCOLOR blurWeight = D3DCOLOR_ARGB(255, 32, 32, 32);
    struct Shift {
        float left, top, right, bottom;
    };
    // With bw = 1000, the first copy starts 1 pixel right and ends at 1000, keeping its size;
    // diagonal shifts of 0.0007 on both axes lie about as far out as the straight 0.001 ones.
    const Shift shifts[8] = {
        {0.001f * bw, 0.0f, 1.001f * bw - 1.0f, bh - 1.0f},
        {0.0f, -0.001f * bh, bw - 1.0f, 0.999f * bh - 1.0f},
        {-0.001f * bw, 0.0f, 0.999f * bw - 1.0f, bh - 1.0f},
        {0.0f, 0.001f * bh, bw - 1.0f, 1.001f * bh - 1.0f},
        {0.0007f * bw, -0.0007f * bh, 1.0007f * bw - 1.0f, 0.9993f * bh - 1.0f},
        {-0.0007f * bw, -0.0007f * bh, 0.9993f * bw - 1.0f, 0.9993f * bh - 1.0f},
        {-0.0007f * bw, 0.0007f * bh, 0.9993f * bw - 1.0f, 1.0007f * bh - 1.0f},
        {0.0007f * bw, 0.0007f * bh, 1.0007f * bw - 1.0f, 1.0007f * bh - 1.0f},
    };
    for (const Shift& shift : shifts) {
        drawScreenQuad(shift.right, shift.bottom, scratch, shift.left, shift.top, blurWeight, true);
    }

    // The bottom and right bands, where the shifted copies leave streaks, go black.
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_MIN);
    device->ColorFill(scratchTarget.surface, nullptr, kBlack);
    // MIN against black blacks out what these quads cover: from bh − 2 past the bottom, then from
    // bw − 2 past the right edge.
    drawScreenQuad(bw + 2.0f, bh + 2.0f, scratch, 0.0f, bh - 2.0f, kWhite, true);
    drawScreenQuad(bw + 2.0f, bh + 2.0f, scratch, bw - 2.0f, 0.0f, kWhite, true);

    // Colour fringe: blue at full size, green and red slightly larger.
    device->ColorFill(scratchTarget.surface, nullptr, kBlack);
    bindTarget(scratchTarget.surface, targetDepth);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    IDirect3DTexture9* glow = glowTarget.texture;
    drawScreenQuad(bw - 1.0f, bh - 1.0f, glow, 0.0f, 0.0f, D3DCOLOR_ARGB(255, 0, 0, 250), true);
    // The green and red copies grow by 0.1% and 0.2% about the centre, so the channels drift apart
    // towards the edges.
    drawScreenQuad(1.001f * bw - 1.0f, 1.001f * bh - 1.0f, glow, -0.001f * bw, -0.001f * bh,
                   D3DCOLOR_ARGB(255, 0, 250, 0), true);
    drawScreenQuad(1.002f * bw - 1.0f, 1.002f * bh - 1.0f, glow, -0.002f * bw, -0.002f * bh,
                   D3DCOLOR_ARGB(255, 250, 0, 0), true);

    // The picture keeps the brighter of itself and the fringed glow.
    bindTarget(backBuffer, mainDepth);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_MAX);
    const float w = static_cast<float>(settings.displayWidth);
    const float h = static_cast<float>(settings.displayHeight);
    // The buffer-sized scratch is stretched over the display here, and 240/255 dims the glow
    // slightly before MAX.
    drawScreenQuad(w - 1.0f, h - 1.0f, scratch, 0.0f, 0.0f, D3DCOLOR_ARGB(255, 240, 240, 240),
                   true);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
}

// The order matters: the first addSmokeLayer draws the smoke target as it stands, before it is
// cleared, into whatever target is bound on entry. Scratch gets the cloud, and the smoke target
// then gets the lights.
void ScreenMainHost::drawSmokeLayer() {
    trace("drawSmokeLayer");
    PassEvent event("smoke layer");
    const float w = static_cast<float>(settings.displayWidth);
    const float h = static_cast<float>(settings.displayHeight);
    const float bw = static_cast<float>(settings.bufferWidth);
    const float bh = static_cast<float>(settings.bufferHeight);

    // The smoke layer split into blue at full size, green and red enlarged.
    auto addSmokeLayer = [&]() {
        IDirect3DTexture9* smoke = smokeTarget.texture;
        drawScreenQuad(w - 1.0f, h - 1.0f, smoke, 0.0f, 0.0f, D3DCOLOR_ARGB(255, 0, 0, 255), true);
        // This enlarges by 0.4% and 0.8%, four times the glow's fringe; at w = 800, the green quad
        // runs from −3.2 to 802.2.
        drawScreenQuad(1.004f * w - 1.0f, 1.004f * h - 1.0f, smoke, -0.004f * w, -0.004f * h,
                       D3DCOLOR_ARGB(255, 0, 255, 0), true);
        drawScreenQuad(1.008f * w - 1.0f, 1.008f * h - 1.0f, smoke, -0.008f * w, -0.008f * h,
                       D3DCOLOR_ARGB(255, 255, 0, 0), true);
    };

    addSmokeLayer();
    device->ColorFill(smokeTarget.surface, nullptr, kBlack);
    device->ColorFill(scratchTarget.surface, nullptr, kBlack);

    // The cloud itself, hidden behind the tower and map depth.
    {
        PassEvent cloudEvent("smoke cloud");
        bindTarget(scratchTarget.surface, targetDepth);
        painter.beginSprites(camera);
        manager.drawSmoke(device, &painter);
        painter.endBatch();
    }

    // Firework light where there is smoke.
    {
        PassEvent lightsEvent("smoke lights");
        bindTarget(smokeTarget.surface, targetDepth);
        device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
        // The cloud just drawn into scratch is handed to the smoke batch as a texture, which is
        // why the cloud pass comes first.
        painter.beginSmoke(camera, scratchTarget.texture);
        manager.drawSmokeLights(device, &painter);
        painter.endBatch();
    }

    // Still drawing into the smoke target, this adds the cloud itself at about an eighth of its
    // brightness (30, 30, 35 of 255), slightly blue.
    drawScreenQuad(bw - 1.0f, bh - 1.0f, scratchTarget.texture, 0.0f, 0.0f,
                   D3DCOLOR_ARGB(255, 30, 30, 35), true);

    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    bindTarget(backBuffer, mainDepth);
    addSmokeLayer();
}

void ScreenMainHost::drawScreenEffect() {
    trace("drawScreenEffect");
    PassEvent event("screen effect");
    // A new colour and mode are drawn only on a cut frame, so both hold for the whole shot; of the
    // seven modes, only 2 and 6 draw anything.
    if (camera.isCutFrame()) {
        blendFactor = blendFactorOf(PickColour(kestravo::rand()));
        effectMode = kestravo::rand() % 7;
    }
    if (effectMode != 2 && effectMode != 6) {
        return;
    }
    const float w = static_cast<float>(settings.displayWidth);
    const float h = static_cast<float>(settings.displayHeight);
    IDirect3DTexture9* scratch = scratchTarget.texture;

    // The quads below pass blend off, so filtering and blending are set here and cleared at the
    // end.
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    // The back buffer is the render target, so the quads read its copy in scratch.
    device->StretchRect(backBuffer, nullptr, scratchTarget.surface, nullptr, D3DTEXF_LINEAR);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    device->SetRenderState(D3DRS_BLENDFACTOR, blendFactor);
    if (effectMode == 2) {
        // Each channel becomes src² + dst²: more contrast, brighter.
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_DESTCOLOR);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR);
        drawScreenQuad(w, h, scratch, 0.0f, 0.0f, kWhite, false);
    } else {
        // The picture added to itself with its channels displaced against each other.
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        drawScreenQuad(1.001f * w - 1.0f, h - 1.0f, scratch, -0.001f * w, -0.002f * h,
                       D3DCOLOR_ARGB(255, 0, 0, 255), false);
        drawScreenQuad(1.0014f * w - 1.0f, 1.0014f * h - 1.0f, scratch, 0.0f, 0.0f,
                       D3DCOLOR_ARGB(255, 0, 255, 0), false);
        drawScreenQuad(w - 1.0f, 1.001f * h - 1.0f, scratch, -0.001f * w, 0.0f,
                       D3DCOLOR_ARGB(255, 255, 0, 0), false);
    }
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
}

}  // namespace kestravo
