/*
 * Tests FireworkManager through LoggingShell, which records each call the manager makes as "id
 * call" in one shared log. An update calls every shell's update, updateExtras and emitStarSmoke,
 * then releases finished shells in list order. Each draw pass makes two calls per shell. The
 * star-smoke interval and step follow the show and particle levels, and priming fills the smoke
 * cloud with aged puffs. Every test seeds rand() with 99, so the drawn values repeat from run to
 * run.
 */
#include "director/firework_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "painter/burstel_painter.h"
#include "particles/shell.h"
#include "platform/system/rand.h"

namespace kestravo {
namespace {

// A shell that logs what the manager asks of it and finishes when told.
class LoggingShell : public Shell {
  public:
    // The log belongs to the fixture, and each shell only appends to it.
    LoggingShell(std::vector<std::string>* newLog, int newId) : log(newLog), id(newId) {}

    // Set by a test to make isFinished report true at the next update.
    bool finished = false;
    // Both stay -1 until emitStarSmoke is called, so a test can tell whether it ran.
    int smokeInterval = -1;
    int smokeStep = -1;

    void update(const Wind*, const Camera*) override { note("update"); }
    void updateExtras(const Wind*, const Camera*) override { note("updateExtras"); }
    void emitStarSmoke(SmokeCloud*, int interval, int step) override {
        smokeInterval = interval;
        smokeStep = step;
        note("emitStarSmoke");
    }
    bool isFinished() override { return finished; }
    void release() override {
        note("release");
        // The base release still runs after logging, so the shell is torn down as a plain Shell
        // would be.
        Shell::release();
    }
    void draw(IDirect3DDevice9*, BurstelPainter*) override { note("draw"); }
    void drawExtras(IDirect3DDevice9*, BurstelPainter*) override { note("drawExtras"); }
    void drawRibbon(IDirect3DDevice9*, BurstelPainter*) override { note("drawRibbon"); }
    void drawExtrasRibbon(IDirect3DDevice9*, BurstelPainter*) override { note("drawExtrasRibbon"); }
    void drawReflection(IDirect3DDevice9*, BurstelPainter*) override { note("drawReflection"); }
    void drawExtrasReflection(IDirect3DDevice9*, BurstelPainter*) override {
        note("drawExtrasReflection");
    }
    void drawSceneLight(IDirect3DDevice9*, BurstelPainter*, int texture) override {
        note("drawSceneLight " + std::to_string(texture));
    }
    void drawExtrasSceneLight(IDirect3DDevice9*, BurstelPainter*, int texture) override {
        note("drawExtrasSceneLight " + std::to_string(texture));
    }
    void drawSmokeLight(IDirect3DDevice9*, BurstelPainter*, int texture, float scale) override {
        note("drawSmokeLight " + std::to_string(texture) + " " + std::to_string(scale));
    }
    void drawExtrasSmokeLight(IDirect3DDevice9*, BurstelPainter*, int texture) override {
        note("drawExtrasSmokeLight " + std::to_string(texture));
    }

  private:
    // Entries read "id what", for example "2 release".
    void note(const std::string& what) { log->push_back(std::to_string(id) + " " + what); }

    std::vector<std::string>* log;
    int id;
};

struct FireworkManagerTest : ::testing::Test {
    void SetUp() override {
        srand(99);
        // Levels 2 and 10 give the interval 15 and step 4 expected in StarSmokeFollowsTheLevels.
        settings.showLevel = 2;
        settings.particleLevel = 10;
        manager.init(&settings);
    }
    std::vector<LoggingShell*> appendShells(int n) {
        std::vector<LoggingShell*> shells;
        for (int i = 0; i < n; ++i) {
            shells.push_back(new LoggingShell(&log, i));
            // The id is the shell's index within this call, so it restarts at 0 on every call.
            manager.append(shells.back());
        }
        return shells;
    }
    std::vector<std::string> take() {
        std::vector<std::string> taken;
        // Swapping empties the log, so each check sees only the calls made since the last take.
        taken.swap(log);
        return taken;
    }

    Settings settings;
    FireworkManager manager;
    std::vector<std::string> log;
};

TEST_F(FireworkManagerTest, UpdatesEveryShellThenRemovesTheFinishedInOrder) {
    std::vector<LoggingShell*> shells = appendShells(4);
    shells[1]->finished = true;
    shells[2]->finished = true;
    manager.update(nullptr, nullptr);
    // All four shells finish their three calls before any release, and the finished shells 1 and 2
    // are then released in list order.
    EXPECT_EQ(take(),
              (std::vector<std::string>{
                  "0 update", "0 updateExtras", "0 emitStarSmoke", "1 update", "1 updateExtras",
                  "1 emitStarSmoke", "2 update", "2 updateExtras", "2 emitStarSmoke", "3 update",
                  "3 updateExtras", "3 emitStarSmoke", "1 release", "2 release"}));
    ASSERT_EQ(manager.getFireworks().size(), 2u);
    // The remaining shells keep their order.
    EXPECT_EQ(manager.getFireworks()[0], shells[0]);
    EXPECT_EQ(manager.getFireworks()[1], shells[3]);

    manager.drawMain(nullptr, nullptr);
    // Released shells are no longer drawn, and drawMain makes two calls per shell.
    EXPECT_EQ(take(),
              (std::vector<std::string>{"0 draw", "0 drawExtras", "3 draw", "3 drawExtras"}));
    shells[0]->finished = true;
    shells[3]->finished = true;
    manager.update(nullptr, nullptr);
    EXPECT_TRUE(manager.getFireworks().empty());
    // Once the last shell is removed, the list's capacity must be 0.
    EXPECT_EQ(manager.getFireworks().capacity(), 0u) << "an empty list gives its storage back";
}

TEST_F(FireworkManagerTest, EachPassMakesItsTwoCallsPerShell) {
    appendShells(2);
    const struct {
        // A pointer to a member function lets one loop run every pass over the same two shells.
        void (FireworkManager::*pass)(IDirect3DDevice9*, BurstelPainter*);
        std::vector<std::string> calls;
    } cases[] = {
        {&FireworkManager::drawRibbons,
         {"0 drawRibbon", "0 drawExtrasRibbon", "1 drawRibbon", "1 drawExtrasRibbon"}},
        {&FireworkManager::drawMirrored,
         {"0 drawReflection", "0 drawExtrasReflection", "1 drawReflection",
          "1 drawExtrasReflection"}},
        {&FireworkManager::drawSceneLights,
         {"0 drawSceneLight 6", "0 drawExtrasSceneLight 0", "1 drawSceneLight 6",
          "1 drawExtrasSceneLight 0"}},
        {&FireworkManager::drawSmokeLights,
         {"0 drawSmokeLight 6 0.500000", "0 drawExtrasSmokeLight 6", "1 drawSmokeLight 6 0.500000",
          "1 drawExtrasSmokeLight 6"}},
    };
    for (const auto& c : cases) {
        (manager.*c.pass)(nullptr, nullptr);
        // Each pass calls the shell's own method and then its extras method, shell by shell. The
        // texture numbers and the 0.5 scale come from the manager.
        EXPECT_EQ(take(), c.calls);
    }
}

TEST_F(FireworkManagerTest, StarSmokeFollowsTheLevels) {
    const struct {
        int showLevel;
        int particleLevel;
        int interval;
        int step;
    } cases[] = {{2, 10, 15, 4}, {12, 0, 165, 24}, {7, 5, 90, 14}};
    for (const auto& c : cases) {
        // The fixture passed &settings to init, and the test expects changes made after init to
        // reach the next update.
        settings.showLevel = c.showLevel;
        settings.particleLevel = c.particleLevel;
        LoggingShell* shell = appendShells(1)[0];
        manager.update(nullptr, nullptr);
        EXPECT_EQ(shell->smokeInterval, c.interval);
        EXPECT_EQ(shell->smokeStep, c.step);
        // Empties the manager, so the next case updates only its own new shell.
        manager.release();
    }
}

TEST_F(FireworkManagerTest, PrimingFillsTheSkyWithAgedSmoke) {
    // Priming 0 adds no puffs.
    manager.primeSmoke(0, nullptr, nullptr);
    EXPECT_TRUE(manager.getSmoke().getPuffs().empty());

    manager.primeSmoke(10, nullptr, nullptr);
    const std::vector<SmokePuff*>& puffs = manager.getSmoke().getPuffs();
    // Priming 10 yields 300 puffs.
    ASSERT_EQ(puffs.size(), 300u);
    int fixedLives = 0;
    for (std::size_t i = 0; i < puffs.size(); ++i) {
        const SmokePuff& puff = *puffs[i];
        EXPECT_GE(puff.size, 100.0f) << "50 times the seed's size, then growing";
        const int life = puff.getLifeTotal();
        // Lives of 3600, 1800 or 1200 count as fixed, and any other life must lie in 360 .. 3596.
        if (life == 3600 || life == 1800 || life == 1200) {
            ++fixedLives;
        } else {
            EXPECT_GE(life, 360);
            EXPECT_LE(life, 3596);
        }
        // The first puff has aged through every later one's frame.
        EXPECT_EQ(puff.getLifeLeft(), life - static_cast<int>(300 - i));
    }
    // The last puff has aged least, so its size stays near 100.
    EXPECT_NEAR(puffs.back()->size, 100.0f, 0.1f);
    // Both fixed and drawn lives must occur, with the fixed ones between 150 and 300.
    EXPECT_GT(fixedLives, 150);
    EXPECT_LT(fixedLives, 300);

    // An empty sky of shells still ages the smoke.
    const int before = puffs[0]->getLifeLeft();
    manager.update(nullptr, nullptr);
    // One update takes exactly one frame off the first puff's life.
    EXPECT_EQ(manager.getSmoke().getPuffs()[0]->getLifeLeft(), before - 1);

    manager.release();
    // Releasing the manager also empties the smoke cloud.
    EXPECT_TRUE(manager.getSmoke().getPuffs().empty());
}

}  // namespace
}  // namespace kestravo
