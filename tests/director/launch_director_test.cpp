/*
 * Tests the launch director's programs by stepping it one frame at a time against a real
 * FireworkManager. Its shell maker logs each requested kind and argument in launches and returns a
 * RecordingShell, and its camera callback logs the frame of each move request. The fixture's frame
 * counter advances only through run, so every record carries the frame of the step that made it.
 * runProgram empties the sky, puts the manager at step 0 of a program and steps until the program
 * changes. Tests then compare the log's kinds, frames, flags and launch values with each program's
 * pattern.
 */
#include "director/launch_director.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "director/firework_manager.h"
#include "particles/shell.h"
#include "platform/system/rand.h"
#include "recording_shell.h"
#include "world/camera.h"

namespace kestravo {
namespace {

using K = ShellKind;

struct LaunchDirectorTest : ::testing::Test {
    void SetUp() override {
        // A fixed seed makes the random places, speeds, lives and next programs repeat on every
        // run; the exact frames and kinds expected below depend on it.
        srand(1234);
        // init gets a pointer to these settings, and the low-show-level test changes showLevel
        // after SetUp and still expects it to take effect.
        settings.showLevel = 5;
        settings.particleLevel = 4;
        settings.flash = true;
        manager.init(&settings);
    }

    // The record is pushed before the shell exists, so a shell whose build fails still leaves one
    // entry with the frame, kind and argument, as the failed-build test relies on.
    Shell* make(ShellKind kind, int argument) {
        LaunchRecord record;
        record.frame = frame;
        record.kind = kind;
        record.argument = argument;
        launches.push_back(record);
        // The shell keeps a pointer to the vector and an index rather than a reference to the
        // record, so later push_backs that reallocate the vector do not leave it pointing at freed
        // memory.
        return new RecordingShell(&launches, launches.size() - 1, failBuilds);
    }

    // Each frame is one director step followed by the frame count; the camera is null because the
    // move callback logs requests instead.
    void run(int frames) {
        for (int i = 0; i < frames; ++i) {
            director.step(nullptr);
            ++frame;
        }
    }

    // Runs the program from its first step until it hands over to the next one.
    void runProgram(int program, int limit = 5000) {
        manager.release();  // an empty sky for the programs that wait for one
        // The second and third arguments are the step count and the countdown, as the getters and
        // the fingerprint test's use of them show, so this starts the program at its first step
        // with no pause.
        manager.setDirectorState(program, 0, 0);
        const int end = frame + limit;
        while (manager.getProgram() == program && frame < end) {
            run(1);
        }
        // ASSERT inside a helper only returns from the helper, so the calling test goes on with
        // whatever was logged.
        ASSERT_NE(manager.getProgram(), program) << "program " << program << " never ended";
    }

    // These three project one field of the log in launch order so a whole program can be compared
    // as one vector.
    std::vector<int> launchFrames() const {
        std::vector<int> frames;
        for (const LaunchRecord& r : launches) {
            frames.push_back(r.frame);
        }
        return frames;
    }
    std::vector<ShellKind> kinds() const {
        std::vector<ShellKind> result;
        for (const LaunchRecord& r : launches) {
            result.push_back(r.kind);
        }
        return result;
    }
    std::vector<int> flags() const {
        std::vector<int> result;
        for (const LaunchRecord& r : launches) {
            result.push_back(r.flags);
        }
        return result;
    }

    Settings settings;
    FireworkManager manager;
    std::vector<LaunchRecord> launches;
    std::vector<int> moveRequests;
    bool failBuilds = false;
    int frame = 0;
    // Members are built in declaration order, so the manager and the log exist before the director
    // that holds them and the lambdas that capture this.
    LaunchDirector director{manager, [this](ShellKind k, int a) { return make(k, a); },
                            [this](Camera*) { moveRequests.push_back(frame); }};
};

// True for a ground-level place whose x and z both lie 50 to 100 from the centre on either side:
// (-75, 0, 60) passes, (40, 0, 80) does not.
bool isCornerPlace(D3DXVECTOR3 p) {
    const auto outer = [](float v) { return std::fabs(v) >= 50.0f && std::fabs(v) <= 100.0f; };
    return p.y == 0.0f && outer(p.x) && outer(p.z);
}

// Exact float equality against four ground points 50 out along the x and z axes.
bool isAxisPlace(D3DXVECTOR3 p) {
    const D3DXVECTOR3 points[] = {{50, 0, 0}, {-50, 0, 0}, {0, 0, -50}, {0, 0, 50}};
    return std::find(std::begin(points), std::end(points), p) != std::end(points);
}

TEST_F(LaunchDirectorTest, ShowOpensWithOneCascadeShellAndWaitsForItsNextProgram) {
    run(1);
    ASSERT_EQ(launches.size(), 1u);
    const LaunchRecord& first = launches[0];
    EXPECT_EQ(first.kind, K::CascadeShell);
    EXPECT_EQ(first.place, (D3DXVECTOR3{0, 300, 0}));
    EXPECT_EQ(first.velocity, (D3DXVECTOR3{0, 100, 0}));
    EXPECT_EQ(first.life, 70);
    EXPECT_EQ(first.size, 2.0f);
    EXPECT_EQ(first.intensity, 1.0f);
    EXPECT_TRUE(first.variant);
    // Argument 0 gives flags 1 and argument 1 gives flags 3.
    EXPECT_EQ(first.flags, 1 + 2 * first.argument);
    EXPECT_EQ(first.count, 5);
    EXPECT_EQ(first.sizeClass, 5);
    EXPECT_EQ(first.trailClass, 4);
    EXPECT_TRUE(first.blinkStars);
    EXPECT_TRUE(first.flash);
    EXPECT_EQ(manager.getFireworks().size(), 1u);
    EXPECT_EQ(manager.getStepCount(), 0);
    // Each frame with a nonzero countdown only decrements it: after the step at frame 0 it reads
    // 350, reaches 0 at frame 350, and the next step runs at frame 351.
    EXPECT_EQ(manager.getCountdown(), 350);
    const std::vector<int> next = {1, 2, 4, 5, 12, 7, 11, 13};
    EXPECT_NE(std::find(next.begin(), next.end(), manager.getProgram()), next.end());
    // The opening step asks for one camera move in the same frame.
    EXPECT_EQ(moveRequests, std::vector<int>{0});

    manager.release();  // an empty sky, whatever the next program asks for
    run(350);
    EXPECT_EQ(launches.size(), 1u);
    run(1);
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[1].frame, 351);
    EXPECT_EQ(moveRequests, (std::vector<int>{0, 351}));
}

TEST_F(LaunchDirectorTest, ProgramOneLaunchesTwoVolleysOfTen) {
    runProgram(1);
    ASSERT_EQ(launches.size(), 20u);
    std::vector<int> expectedFrames;
    for (int k = 0; k < 20; ++k) {
        // Launches are 6 frames apart, and the second volley starts 101 frames after the tenth:
        // launch 9 (k = 9) is at 54 and launch 10 (k = 10) at 60 + 95 = 155.
        expectedFrames.push_back(k * 6 + (k >= 10 ? 101 - 6 : 0));
    }
    EXPECT_EQ(launchFrames(), expectedFrames);
    for (int k = 0; k < 20; ++k) {
        const LaunchRecord& r = launches[k];
        EXPECT_EQ(r.kind, k == 9 || k == 19 ? K::RingedDoubleSphereShell : K::ColourChangePeony)
            << "launch " << k + 1;
        EXPECT_TRUE(std::fabs(r.place.x) <= 100.0f && std::fabs(r.place.z) <= 100.0f);
        EXPECT_GE(r.velocity.y, 120.0f);
        EXPECT_LT(r.velocity.y, 240.0f);
        EXPECT_GE(r.life, 130);
        EXPECT_LT(r.life, 160);
        EXPECT_TRUE(r.flags == 1 || r.flags == 3);
        EXPECT_FALSE(r.variant);
    }
    EXPECT_EQ(manager.getCountdown(), 100) << "the next program starts 101 frames on";
    EXPECT_EQ(manager.getStepCount(), 0);
    EXPECT_EQ(moveRequests, std::vector<int>{0});
}

TEST_F(LaunchDirectorTest, ProgramFourGrowsItsShellsAndPauses) {
    runProgram(4);
    EXPECT_EQ(kinds(),
              (std::vector<ShellKind>{K::ColourShiftShell, K::ColourChangePeony,
                                      K::DoubleSphereShell, K::TwoLayerShell, K::TwoTierPeony,
                                      K::TripleSphereShell, K::ThreeLayerShell, K::ThreeTierPeony,
                                      K::QuadSphereShell, K::FourLayerShell, K::FourTierPeony}));
    // The gaps widen from 1 frame to 39 as the shells grow.
    EXPECT_EQ(launchFrames(), (std::vector<int>{0, 1, 2, 11, 26, 47, 68, 95, 128, 161, 200}));
    // Program four's flags start at 0 and end at 29.
    EXPECT_EQ(flags(), (std::vector<int>{0, 0, 16, 17, 19, 9, 22, 20, 23, 28, 29}));
    EXPECT_EQ(manager.getCountdown(), 44) << "the last shell flies 45 frames alone";
    for (const LaunchRecord& r : launches) {
        EXPECT_TRUE(isCornerPlace(r.place));
        EXPECT_EQ(r.count, 5);
    }
}

TEST_F(LaunchDirectorTest, SomeProgramsWaitForAnEmptySky) {
    // Steps at 0 of these programs do nothing while any firework is in the manager and leave the
    // countdown at 0, so they try again every frame.
    for (int program : {0, 3, 5}) {
        launches.clear();
        moveRequests.clear();
        // A bare shell is enough to make the sky count as busy.
        manager.append(new Shell());
        manager.setDirectorState(program, 0, 0);
        run(20);
        EXPECT_TRUE(launches.empty()) << "program " << program;
        EXPECT_TRUE(moveRequests.empty());
        EXPECT_EQ(manager.getCountdown(), 0);

        manager.release();
        run(1);
        EXPECT_EQ(launches.size(), 1u) << "starts at once when the sky is clear";
        EXPECT_EQ(moveRequests.size(), 1u);
        manager.release();
    }
    // Later steps of a program do not wait.
    launches.clear();
    manager.append(new Shell());
    // Step 1 of program 3 launches even with the shell still there.
    manager.setDirectorState(3, 1, 0);
    run(1);
    EXPECT_EQ(launches.size(), 1u);
}

TEST_F(LaunchDirectorTest, ProgramSevenLaunchesItsFourSpecialsFromTheAxes) {
    runProgram(7);
    ASSERT_EQ(launches.size(), 4u);
    // The expected kind, argument and flags of the four launches, in order.
    const struct {
        ShellKind kind;
        int argument;
        int flags;
    } expected[] = {{K::ClusterShell, 0, 25},
                    {K::ClusterShell, 1, 27},
                    {K::FourColourSprayShell, 0, 29},
                    {K::DoubleBurstShell, 0, 0}};
    for (int k = 0; k < 4; ++k) {
        const LaunchRecord& r = launches[k];
        EXPECT_EQ(r.kind, expected[k].kind);
        EXPECT_EQ(r.argument, expected[k].argument);
        EXPECT_EQ(r.flags, expected[k].flags);
        // The four launches are 41 frames apart.
        EXPECT_EQ(r.frame, 41 * k);
        EXPECT_TRUE(isAxisPlace(r.place));
        EXPECT_EQ(r.velocity, (D3DXVECTOR3{0, 250, 0}));
        EXPECT_GE(r.life, 40);
        EXPECT_LT(r.life, 70);
    }
}

TEST_F(LaunchDirectorTest, CircleProgramsHalveTheTrailsAndTurnOnTheVariantLate) {
    for (int program : {6, 12}) {
        launches.clear();
        runProgram(program);
        ASSERT_EQ(launches.size(), 30u);
        for (int k = 0; k < 30; ++k) {
            const LaunchRecord& r = launches[k];
            EXPECT_EQ(r.trailClass, 2);
            EXPECT_EQ(r.extrasTrailClass, 4);
            EXPECT_EQ(r.variant, k + 1 >= 23);
            EXPECT_EQ(r.count, 1);
            EXPECT_EQ(r.flags, 19);
            EXPECT_EQ(r.life, program == 6 ? 100 : 70);
            EXPECT_NEAR(std::hypot(r.place.x, r.place.z), 60.0f, 1e-3f);
            // Every shell starts 60 from the centre and moves sideways at 40, whatever its angle.
            EXPECT_NEAR(std::hypot(r.velocity.x, r.velocity.z), 40.0f, 1e-3f);
            // The place and the sideways speed point the same way.
            EXPECT_NEAR(r.place.x * 40.0f, r.velocity.x * 60.0f, 1e-2f);
        }
        if (program == 6) {
            EXPECT_EQ(launches[0].kind, K::RingedDoubleSphereShell);
            EXPECT_EQ(launches[15].kind, K::RingedDoubleSphereShell);
            EXPECT_EQ(launches[1].kind, K::RingShell);
        }
    }
}

TEST_F(LaunchDirectorTest, AnEmptyStepOfTheMixedProgramStillCounts) {
    // A seed whose next step draws i = 0: the second draw of the step, after its delay.
    unsigned int seed = 1;
    // Searches for a seed whose second draw is 0 mod 24; the first draw after seeding is the
    // step's delay.
    for (;; ++seed) {
        srand(seed);
        rand();
        if (rand() % 24 == 0) {
            break;
        }
    }
    srand(seed);
    manager.setDirectorState(15, 9, 0);
    run(1);
    EXPECT_TRUE(launches.empty());
    // The empty step still advances the count from 9 to 10 and sets a pause of at least 15 frames.
    EXPECT_EQ(manager.getStepCount(), 10);
    EXPECT_EQ(manager.getProgram(), 15);
    EXPECT_GE(manager.getCountdown(), 15);

    while (launches.empty() && frame < 5000) {
        run(1);
    }
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_NE(manager.getProgram(), 15) << "ends at the first launch from the 10th step on";
    EXPECT_EQ(manager.getStepCount(), 0);
    EXPECT_EQ(launches[0].aux, 1.0f);
    EXPECT_TRUE(isCornerPlace(launches[0].place));
    EXPECT_NEAR(std::hypot(launches[0].velocity.x, launches[0].velocity.z), 37.5f, 1e-3f);
    // The vertical speed is 135 plus a multiple of 15, truncated to an int.
    EXPECT_EQ(static_cast<int>(launches[0].velocity.y - 135.0f) % 15, 0);
}

TEST_F(LaunchDirectorTest, InterludeLaunchesZigzagsAndLeadsBackToTheOpening) {
    manager.setDirectorState(97, 0, 0);
    std::vector<int> stepCountsAtLaunch;
    int hurriedSteps = 0;
    // The frame limit stops the loop if the interlude never hands over.
    while (manager.getProgram() == 97 && frame < 20000) {
        const int before = manager.getStepCount();
        const std::size_t launched = launches.size();
        // A step runs only on a frame that begins with the countdown at 0.
        const bool stepRuns = manager.getCountdown() == 0;
        run(1);
        if (launches.size() != launched) {
            // Logged as the step's own number, one more than the count before it ran.
            stepCountsAtLaunch.push_back(before + 1);
        } else if (stepRuns && manager.getCountdown() == 0) {
            ++hurriedSteps;
        }
    }
    EXPECT_EQ(manager.getProgram(), 0);
    ASSERT_FALSE(launches.empty());
    for (const LaunchRecord& r : launches) {
        EXPECT_EQ(r.kind, K::ZigzagShell);
    }
    // The last zigzag comes from step 15 or later and every earlier one from before it.
    EXPECT_GE(stepCountsAtLaunch.back(), 15);
    for (std::size_t i = 0; i + 1 < stepCountsAtLaunch.size(); ++i) {
        EXPECT_LT(stepCountsAtLaunch[i], 15);
    }
    EXPECT_GT(hurriedSteps, 0) << "most empty steps run again on the next frame";
}

TEST_F(LaunchDirectorTest, AFailedBuildLaunchesNothingAndKeepsTheProgram) {
    // The flag is read in make, so every shell made from here on fails its build.
    failBuilds = true;
    manager.setDirectorState(0, 0, 0);
    run(1);
    EXPECT_EQ(launches.size(), 1u) << "the shell was made";
    EXPECT_TRUE(manager.getFireworks().empty());
    EXPECT_EQ(manager.getProgram(), 0);
    // The shell is not added to the manager, yet the step still sets the 350-frame pause and stays
    // in program 0.
    EXPECT_EQ(manager.getCountdown(), 350);
}

TEST_F(LaunchDirectorTest, LowShowLevelGivesNoExtrasCountToTheThirdCountPrograms) {
    // Read through the settings pointer the manager holds, this lowers the level for all three
    // programs.
    settings.showLevel = 2;
    for (int program : {2, 5, 8}) {
        launches.clear();
        runProgram(program);
        for (const LaunchRecord& r : launches) {
            EXPECT_EQ(r.count, 0) << "program " << program;
        }
    }
}

// The show's own director: real shells from the factory, and the camera asked for its move.
TEST(ShowLaunchDirector, LaunchesTheFactorysShellAndAsksTheCamera) {
    srand(1234);
    Settings settings;
    FireworkManager manager;
    manager.init(&settings);
    Camera camera;
    camera.setFrame(800);  // the first move is over: the request starts the next one
    // Built with only the manager, the director uses its own shell factory and moves the given
    // camera.
    LaunchDirector director{manager};
    director.step(&camera);
    EXPECT_EQ(manager.getFireworks().size(), 1u);
    // The camera frame going back to 0 from 800 shows the move request reached it.
    EXPECT_EQ(camera.getFrame(), 0);
    // Empties the manager before it and its settings go out of scope.
    manager.release();
}

}  // namespace
}  // namespace kestravo
