/*
 * Owns the live shells and one shared smoke cloud, and drives them frame by frame. init stores the
 * settings pointer and sets the smoke lifetime, after which primeSmoke can fill the sky. Each
 * frame, update advances every shell and feeds its star smoke into the cloud, then ages the cloud
 * and drops burnt-out shells. The draw methods walk the shells oldest first, one render pass each.
 * Shells arrive through append and are released and deleted only here, when they burn out or on
 * release.
 */
#include "director/firework_manager.h"

#include "particles/particle.h"
#include "particles/shell.h"
#include "platform/system/rand.h"

namespace kestravo {

namespace {

// The smoke of the show lasts two minutes at most.
constexpr int SMOKE_LIFE_BASE = 3600;
// The passes' textures: the stars light the smoke and the ground through the soft spot.
constexpr int STAR_LIGHT_TEXTURE = 6;
constexpr int EXTRAS_SCENE_LIGHT_TEXTURE = 0;
constexpr float STAR_SMOKE_LIGHT_SCALE = 0.5f;
constexpr float SMOKE_DIMMING = 2.5f;

// Before the settings arrive the show runs at its lowest levels.
const Settings& settingsOrDefaults(const Settings* settings) {
    // Only showLevel is set; every other member keeps its default member initialiser, or zero if
    // it has none.
    static const Settings defaults{.showLevel = 2};
    return settings != nullptr ? *settings : defaults;
}

}  // namespace

FireworkManager::~FireworkManager() {
    release();
}

void FireworkManager::init(const Settings* newSettings) {
    settings = newSettings;
    smoke.setLifeBase(SMOKE_LIFE_BASE);
}

void FireworkManager::primeSmoke(int count, const Wind* wind, const Camera*) {
    // A count of zero or less primes nothing. Each puff sits in a box from -299 to 300 on x and z
    // and from 400 to 549 on y; z is drawn before y, and y before x.
    for (int i = 0; i < count * 30; ++i) {
        const float z = static_cast<float>(300 - rand() % 600);
        const float y = static_cast<float>(400 + rand() % 150);
        const float x = static_cast<float>(300 - rand() % 600);
        Particle seed;
        seed.init(true, launchSize, 100.0f, 0.0f, 0.0f, x, y, z, 0.0f, 0.0f, 0.0f, 0.0f, 0);
        smoke.addPuff(seed, rand() % 4);
        // Each puff ages one frame for every puff made after it.
        smoke.update(wind);
    }
}

void FireworkManager::update(const Wind* wind, const Camera* camera) {
    const Settings& levels = settingsOrDefaults(settings);
    // The fewer particles asked for, the rarer the stars' smoke.
    const int interval = (11 - levels.particleLevel) * 15;
    // The interval above is 15 at particleLevel 10 and 150 at particleLevel 1; step is twice
    // showLevel, which gives 4 with the defaults.
    const int step = levels.showLevel * 2;
    for (Shell* shell : fireworks) {
        shell->update(wind, camera);
        shell->updateExtras(wind, camera);
        shell->emitStarSmoke(&smoke, interval, step);
    }
    // The cloud ages once per frame, after every shell has added its puffs, so this frame's puffs
    // age along with it.
    smoke.update(wind);

    // Compacts in place and keeps the survivors oldest first; each finished shell is released
    // before it is deleted.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < fireworks.size(); ++i) {
        Shell* shell = fireworks[i];
        if (shell->isFinished()) {
            shell->release();
            delete shell;
        } else {
            fireworks[kept++] = shell;
        }
    }
    fireworks.resize(kept);
    // Swapping with an empty vector frees the capacity, not just the elements.
    if (fireworks.empty()) {
        std::vector<Shell*>().swap(fireworks);
    }
}

void FireworkManager::drawMain(IDirect3DDevice9* device, BurstelPainter* painter) {
    for (Shell* shell : fireworks) {
        shell->draw(device, painter);
        shell->drawExtras(device, painter);
    }
}

void FireworkManager::drawRibbons(IDirect3DDevice9* device, BurstelPainter* painter) {
    for (Shell* shell : fireworks) {
        shell->drawRibbon(device, painter);
        shell->drawExtrasRibbon(device, painter);
    }
}

void FireworkManager::drawMirrored(IDirect3DDevice9* device, BurstelPainter* painter) {
    for (Shell* shell : fireworks) {
        shell->drawReflection(device, painter);
        shell->drawExtrasReflection(device, painter);
    }
}

void FireworkManager::drawSceneLights(IDirect3DDevice9* device, BurstelPainter* painter) {
    for (Shell* shell : fireworks) {
        shell->drawSceneLight(device, painter, STAR_LIGHT_TEXTURE);
        shell->drawExtrasSceneLight(device, painter, EXTRAS_SCENE_LIGHT_TEXTURE);
    }
}

void FireworkManager::drawSmoke(IDirect3DDevice9* device, BurstelPainter* painter) {
    smoke.draw(device, painter, SMOKE_DIMMING);
}

void FireworkManager::drawSmokeLights(IDirect3DDevice9* device, BurstelPainter* painter) {
    for (Shell* shell : fireworks) {
        shell->drawSmokeLight(device, painter, STAR_LIGHT_TEXTURE, STAR_SMOKE_LIGHT_SCALE);
        shell->drawExtrasSmokeLight(device, painter, STAR_LIGHT_TEXTURE);
    }
}

// The destructor runs this too; a second call finds no shells left to delete.
void FireworkManager::release() {
    for (Shell* shell : fireworks) {
        shell->release();
        delete shell;
    }
    std::vector<Shell*>().swap(fireworks);
    smoke.clear();
}

// Ownership passes here: the shell must come from new, since update and release delete it.
void FireworkManager::append(Shell* shell) {
    fireworks.push_back(shell);
}

}  // namespace kestravo
