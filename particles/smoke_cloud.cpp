#include "particles/smoke_cloud.h"

#include <new>

#include "platform/system/rand.h"

namespace kestravo {

namespace {

// A random offset of -99.33 .. 100 world units.
float puffOffset() {
    return 100.0f * (1.0f - static_cast<float>(rand() % 300) * 0.006666667f);
}

// Puffs are separate blocks scattered over the heap; fetching a few ahead hides the wait.
constexpr std::size_t PREFETCH_AHEAD = 8;

}  // namespace

SmokeCloud::~SmokeCloud() {
    clear();
}

void SmokeCloud::addPuff(const Particle& source, int lifeDivisor) {
    SmokePuff* puff = new (std::nothrow) SmokePuff();
    if (puff == nullptr) {
        return;
    }
    puffs.push_back(puff);
    const float oz = puffOffset();
    const float oy = puffOffset();
    const float ox = puffOffset();
    const D3DXVECTOR3 at = source.position + D3DXVECTOR3{ox, oy, oz};
    puff->init(true, source.size * 50.0f, 1.0f, 0.0f, 0.0f, at.x, at.y, at.z, 255.0f, 255.0f,
               255.0f, 255.0f, 5);
    int life;
    if (lifeDivisor != 0) {
        life = lifeBase / lifeDivisor;
    } else {
        life = static_cast<int>(static_cast<float>(rand() % 900 + 100) * 0.001f *
                                static_cast<float>(lifeBase));
    }
    puff->setLife(life);
}

void SmokeCloud::update(const Wind* wind) {
    // Dead puffs are removed as the walk passes them; the survivors keep their order.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < puffs.size(); ++i) {
        if (i + PREFETCH_AHEAD < puffs.size()) {
            __builtin_prefetch(puffs[i + PREFETCH_AHEAD], 1);
        }
        SmokePuff* puff = puffs[i];
        puff->update(wind);
        if (puff->isDead()) {
            delete puff;
        } else {
            puffs[kept++] = puff;
        }
    }
    puffs.resize(kept);
}

void SmokeCloud::draw(IDirect3DDevice9* device, BurstelPainter* painter, float dimming) {
    for (SmokePuff* puff : puffs) {
        puff->draw(device, painter, dimming);
    }
}

void SmokeCloud::clear() {
    for (SmokePuff* puff : puffs) {
        delete puff;
    }
    puffs.clear();
    puffs.shrink_to_fit();
}

}  // namespace kestravo
