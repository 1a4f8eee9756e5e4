#include "particles/sub_shell.h"

#include <cmath>
#include <new>

#include "particles/burst_directions.h"
#include "particles/burst_flash.h"
#include "particles/star.h"
#include "platform/system/rand.h"

namespace kestravo {

SubShell::SubShell(int newSizeClass, bool flash) : flashEnabled(flash), sizeClass(newSizeClass) {
    particle.drag = 0.4f;
}

SubShell::~SubShell() {
    releaseStars();
}

HRESULT SubShell::create(int trailClass, bool blinkStars) {
    if (Emitter::create(2 * trailClass + 10, false) < 0) {
        return E_FAIL;
    }
    burstDirections =
        makeSphereDirections(0.7f * static_cast<float>(sizeClass) + 1.0f, &directionCount);
    if (burstDirections == nullptr) {
        return E_FAIL;
    }
    starCount = directionCount;
    if (allocateStars() < 0) {
        return E_FAIL;
    }
    for (int i = 0; i < starCount; ++i) {
        stars[i] = new (std::nothrow) Star();
        if (stars[i] == nullptr || stars[i]->create(2 * trailClass + 3, blinkStars) < 0) {
            return E_FAIL;
        }
    }
    starScale = std::pow(static_cast<float>(13 - sizeClass), 0.1f);
    return S_OK;
}

HRESULT SubShell::allocateStars() {
    stars = new (std::nothrow) Emitter*[static_cast<std::size_t>(starCount)]();
    return stars == nullptr ? E_FAIL : S_OK;
}

void SubShell::release() {
    Emitter::release();
    releaseStars();
}

void SubShell::releaseStars() {
    if (stars != nullptr) {
        for (int i = 0; i < starCount; ++i) {
            if (stars[i] != nullptr) {
                stars[i]->release();
                delete stars[i];
            }
        }
    }
    delete[] stars;
    stars = nullptr;
    delete[] burstDirections;
    burstDirections = nullptr;
}

void SubShell::start(float vx, float vy, float vz, int life, float size, float intensity,
                     float angle, float aux, float px, float py, float pz, float red, float green,
                     float blue, float alpha, int texture, int newDelay) {
    const Colour head = PickColour(0);
    Emitter::start(vx, vy, vz, life, size, intensity, angle, aux, px, py, pz, head.red, head.green,
                   head.blue, head.alpha, texture, newDelay);
    starColour = {red, green, blue, alpha};
    burstCountdown = life;  // bursts when its own life ends
    rising = true;
    trailSizeStep = size / static_cast<float>(trailLength);
}

void SubShell::update(const Wind* wind, const Camera* camera) {
    freeRibbon();
    move(wind);
    updateTransforms(wind, camera);
    if (delay <= 30 && trail != nullptr) {
        // The falling fuse scatters its trail particles widely.
        const float jz = (5.0f - static_cast<float>(rand() % 100) * 0.1f) * 0.5f;
        const float jy = (5.0f - static_cast<float>(rand() % 100) * 0.1f) * 0.5f;
        const float jx = (5.0f - static_cast<float>(rand() % 100) * 0.1f) * 0.5f;
        emitTrailParticle(particle.size, visibleIntensity(),
                          particle.position + D3DXVECTOR3{jx, jy, jz}, 0);
    }
    particle.intensity -= fadeStep;
    if (particle.intensity < 0.0f) {
        particle.intensity = 0.0f;
    }
    lifeLeft -= 1;
    if (trail != nullptr) {
        for (int i = 0; i < trailLength; ++i) {
            trail[i].fade(trailSizeStep, trailFadeStep, particle.intensity);
        }
    }
    if (rising) {
        burstCountdown -= 1;
        if (burstCountdown <= 0) {
            burst(wind, camera);
            flashPosition = particle.position;
            rising = false;
        }
    } else {
        for (int i = 0; i < starCount; ++i) {
            if (!stars[i]->isFinished()) {
                stars[i]->update(wind, camera);
            }
        }
    }
}

void SubShell::burst(const Wind* wind, const Camera* camera) {
    for (int i = 0; i < starCount; ++i) {
        const D3DXVECTOR3 v = burstDirections[i] * burstSpeed;
        stars[i]->start(v.x, v.y, v.z, rand() % 15 + 50, particle.size, starScale, 0.0f, 1.0f,
                        particle.position.x, particle.position.y, particle.position.z,
                        starColour.red, starColour.green, starColour.blue, starColour.alpha, 0, 0);
        stars[i]->update(wind, camera);
    }
    lightShare = 0.5f / static_cast<float>(starCount);
}

void SubShell::draw(IDirect3DDevice9* device, BurstelPainter* painter) {
    if (rising) {
        return;
    }
    if (flashEnabled && flashIntensity > 0.001f) {
        drawBurstFlash(device, painter, flashPosition, flashIntensity, flashSize, 0.015f);
        flashIntensity *= 0.75f;
    }
    for (int i = 0; i < starCount; ++i) {
        if (!stars[i]->isFinished()) {
            stars[i]->draw(device, painter);
        }
    }
}

void SubShell::drawRibbon(IDirect3DDevice9* device, BurstelPainter* painter) {
    if (rising) {
        return;
    }
    for (int i = 0; i < starCount; ++i) {
        if (!stars[i]->isFinished()) {
            stars[i]->drawRibbon(device, painter);
        }
    }
}

void SubShell::drawSmokeLight(IDirect3DDevice9* device, BurstelPainter* painter, int texture,
                              float scale) {
    if (rising) {
        return;
    }
    const float starLight = std::pow(scale, 0.1f) * lightShare;
    for (int i = 0; i < starCount; i += 3) {
        if (!stars[i]->isFinished()) {
            stars[i]->drawSmokeLight(device, painter, texture, starLight);
        }
    }
}

void SubShell::drawSceneLight(IDirect3DDevice9* device, BurstelPainter* painter, int texture) {
    if (rising) {
        return;
    }
    for (int i = 0; i < starCount; i += 5) {
        if (!stars[i]->isFinished()) {
            stars[i]->drawSceneLight(device, painter, texture);
        }
    }
}

void SubShell::drawReflection(IDirect3DDevice9* device, BurstelPainter* painter) {
    if (rising) {
        return;
    }
    if (flashEnabled && flashIntensity > 0.001f) {
        drawBurstFlash(device, painter, flashPosition, flashIntensity, flashSize, -0.03f);
    }
    for (int i = 0; i < starCount; i += 6) {
        if (!stars[i]->isFinished()) {
            stars[i]->drawReflection(device, painter);
        }
    }
}

bool SubShell::isFinished() {
    if (rising || !Emitter::isFinished()) {
        return false;
    }
    for (int i = 0; i < starCount; ++i) {
        if (!stars[i]->isFinished()) {
            return false;
        }
    }
    return true;
}

void SubShell::emitSmoke(SmokeCloud* smoke, int interval) {
    // A falling sub-shell leaves puffs along its path until the last fifth of its fuse.
    if (static_cast<float>(lifeLeft) / static_cast<float>(lifeTotal) > 0.2f) {
        Emitter::emitSmoke(smoke, interval);
    }
    if (rising) {
        return;
    }
    for (int i = 0; i < starCount; i += 5) {
        stars[i]->emitSmoke(smoke, 2 * interval);
    }
}

void SubShell::updateTransforms(const Wind*, const Camera*) {
    rebuildTransforms(1.0f, 25.0f);
}

}  // namespace kestravo
