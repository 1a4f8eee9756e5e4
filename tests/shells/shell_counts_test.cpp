// How many directions and stars each shell class makes, by show level: the sphere sizes follow
// from single-precision products, so a double-precision slip changes these counts.
#include <gtest/gtest.h>

#include <array>
#include <ostream>

#include "shell_peek.h"
#include "shells/colour_change_peony.h"
#include "shells/double_sphere_shell.h"
#include "shells/four_layer_shell.h"
#include "shells/quad_sphere_shell.h"
#include "shells/ringed_double_sphere_shell.h"
#include "shells/ringed_sphere_shell.h"
#include "shells/three_layer_shell.h"
#include "shells/tiered_peony.h"
#include "shells/triple_sphere_shell.h"
#include "shells/two_layer_shell.h"
#include "shells/zigzag_shell.h"

namespace kestravo {
namespace {

// The lowest show level in directionsByLevel.
constexpr int FIRST_LEVEL = 2;
// The number of levels tested, and the length of each directionsByLevel array.
constexpr int LEVELS = 11;  // show levels 2 .. 12

struct SphereCase {
    const char* name;
    MakeShell make;
    // The expected star count is layers × directions, e.g. 2 × 40 = 80 for DoubleSphereShell at
    // level 2.
    int layers;                                 // stars per direction
    std::array<int, LEVELS> directionsByLevel;  // show levels 2 .. 12
};

void PrintTo(const SphereCase& c, std::ostream* os) {
    *os << c.name;
}

// PlainShell stops growing at 158 directions and ZigzagShell at 200, both from level 9 on; the
// other classes keep growing to level 12.
const SphereCase SPHERES[] = {
    {"PlainShell",
     []() -> Shell* { return new Shell(); },
     1,
     {24, 30, 40, 48, 62, 74, 90, 158, 158, 158, 158}},
    {"ZigzagShell",
     []() -> Shell* { return new ZigzagShell(); },
     1,
     {24, 30, 40, 48, 62, 74, 90, 200, 200, 200, 200}},
    {"ColourChangePeony",
     []() -> Shell* { return new ColourChangePeony(); },
     2,
     {44, 66, 90, 120, 153, 189, 234, 277, 326, 383, 440}},
    {"DoubleSphereShell",
     []() -> Shell* { return new DoubleSphereShell(); },
     2,
     {40, 62, 90, 120, 158, 200, 250, 302, 360, 423, 488}},
    {"TripleSphereShell",
     []() -> Shell* { return new TripleSphereShell(); },
     3,
     {48, 74, 104, 138, 178, 222, 274, 326, 390, 452, 522}},
    {"QuadSphereShell",
     []() -> Shell* { return new QuadSphereShell(); },
     4,
     {90, 120, 158, 200, 250, 302, 360, 423, 488, 564, 640}},
};

class SphereCountTest : public testing::TestWithParam<SphereCase> {};

TEST_P(SphereCountTest, StarsByShowLevel) {
    // A fresh shell for each level, so no level builds on a shell used by another.
    for (int level = FIRST_LEVEL; level < FIRST_LEVEL + LEVELS; ++level) {
        ShellPtr shell(GetParam().make());
        ASSERT_EQ(shell->build(level, 4, false, true), S_OK);
        const int directions = GetParam().directionsByLevel[level - FIRST_LEVEL];
        EXPECT_EQ(ShellPeek::directionCountOf(*shell), directions) << "level " << level;
        // Every direction carries exactly layers stars, with no extra stars.
        EXPECT_EQ(shell->getStarCount(), GetParam().layers * directions) << "level " << level;
    }
}

INSTANTIATE_TEST_SUITE_P(ShellClasses, SphereCountTest, testing::ValuesIn(SPHERES),
                         [](const testing::TestParamInfo<SphereCase>& info) {
                             return info.param.name;
                         });

// ring and sphere are direction counts; stars is the total star count. The ring has one star per
// direction, and the sphere has one per direction in RingedSphereShell and two in
// RingedDoubleSphereShell: 26 + 2 × 158 = 342.
struct RingedCase {
    const char* name;
    MakeShell make;
    int level;
    int ring;
    int sphere;
    int stars;
};

void PrintTo(const RingedCase& c, std::ostream* os) {
    *os << c.name;
}

// RingedSphereShell at level 2 makes 14 + 74 = 88 directions and 88 stars.
const RingedCase RINGED[] = {
    {"RingedSphereLevel2", []() -> Shell* { return new RingedSphereShell(); }, 2, 14, 74, 88},
    {"RingedSphereLevel4", []() -> Shell* { return new RingedSphereShell(); }, 4, 26, 120, 146},
    {"RingedDoubleSphereLevel4", []() -> Shell* { return new RingedDoubleSphereShell(); }, 4, 26,
     158, 342},
    {"RingedDoubleSphereLevel12", []() -> Shell* { return new RingedDoubleSphereShell(); }, 12, 74,
     640, 1354},
};

class RingedCountTest : public testing::TestWithParam<RingedCase> {};

TEST_P(RingedCountTest, RingAndSphereSizes) {
    const RingedCase& c = GetParam();
    ShellPtr shell(c.make());
    ASSERT_EQ(shell->build(c.level, 4, false, true), S_OK);
    // Both classes pass this cast, so RingedDoubleSphereShell is a RingedSphereShell; a failed
    // reference cast would throw std::bad_cast.
    const auto& ringed = dynamic_cast<const RingedSphereShell&>(*shell);
    EXPECT_EQ(ringed.getRingCount(), c.ring);
    // Ring and sphere directions share one array, ring count plus sphere count long.
    EXPECT_EQ(ShellPeek::directionCountOf(*shell), c.ring + c.sphere);
    EXPECT_EQ(shell->getStarCount(), c.stars);
}

INSTANTIATE_TEST_SUITE_P(ShellClasses, RingedCountTest, testing::ValuesIn(RINGED),
                         [](const testing::TestParamInfo<RingedCase>& info) {
                             return info.param.name;
                         });

// The layered shells with a willow core, at the lowest usual and the highest show level.
struct CoredCase {
    const char* name;
    MakeShell make;
    int level;
    int large;
    int core;
    int stars;
    // Lists shorter than four leave the rest zero, and those entries are never read.
    std::array<int, 4> darkByLayer;
};

void PrintTo(const CoredCase& c, std::ostream* os) {
    *os << c.name;
}

// The TwoLayer, ThreeLayer and FourLayer rows expect the same counts as the matching Tier rows.
// Totals are layers × large + core, e.g. 3 × 104 + 10 = 322.
const CoredCase CORED[] = {
    {"TwoTierLevel4", []() -> Shell* { return new TwoTierPeony(); }, 4, 90, 10, 190, {0, 30}},
    {"TwoTierLevel12", []() -> Shell* { return new TwoTierPeony(); }, 12, 488, 24, 1000, {0, 163}},
    {"ThreeTierLevel4",
     []() -> Shell* { return new ThreeTierPeony(); },
     4,
     104,
     10,
     322,
     {0, 35, 52}},
    {"ThreeTierLevel12",
     []() -> Shell* { return new ThreeTierPeony(); },
     12,
     522,
     24,
     1590,
     {0, 174, 261}},
    {"FourTierLevel4",
     []() -> Shell* { return new FourTierPeony(); },
     4,
     158,
     10,
     642,
     {0, 40, 105, 105}},
    {"FourTierLevel12",
     []() -> Shell* { return new FourTierPeony(); },
     12,
     640,
     24,
     2584,
     {0, 160, 426, 426}},
    {"TwoLayerLevel4", []() -> Shell* { return new TwoLayerShell(); }, 4, 90, 10, 190, {0, 30}},
    {"TwoLayerLevel12",
     []() -> Shell* { return new TwoLayerShell(); },
     12,
     488,
     24,
     1000,
     {0, 163}},
    {"ThreeLayerLevel4",
     []() -> Shell* { return new ThreeLayerShell(); },
     4,
     104,
     10,
     322,
     {0, 35, 52}},
    {"ThreeLayerLevel12",
     []() -> Shell* { return new ThreeLayerShell(); },
     12,
     522,
     24,
     1590,
     {0, 174, 261}},
    {"FourLayerLevel4",
     []() -> Shell* { return new FourLayerShell(); },
     4,
     158,
     10,
     642,
     {0, 40, 105, 105}},
    {"FourLayerLevel12",
     []() -> Shell* { return new FourLayerShell(); },
     12,
     640,
     24,
     2584,
     {0, 160, 426, 426}},
};

class CoredCountTest : public testing::TestWithParam<CoredCase> {};

// Tries the three CoredLayerShell bases in turn. The last cast is by reference, so a shell of any
// other class throws std::bad_cast.
int coreCountOf(const Shell& shell) {
    if (const auto* two = dynamic_cast<const CoredLayerShell<DoubleSphereShell>*>(&shell)) {
        return two->getCoreCount();
    }
    if (const auto* three = dynamic_cast<const CoredLayerShell<TripleSphereShell>*>(&shell)) {
        return three->getCoreCount();
    }
    return dynamic_cast<const CoredLayerShell<QuadSphereShell>&>(shell).getCoreCount();
}

TEST_P(CoredCountTest, TotalsAndDarkStarsByLayer) {
    const CoredCase& c = GetParam();
    ShellPtr shell(c.make());
    ASSERT_EQ(shell->build(c.level, 4, false, true), S_OK);
    EXPECT_EQ(coreCountOf(*shell), c.core);
    EXPECT_EQ(ShellPeek::directionCountOf(*shell), c.large + c.core);
    ASSERT_EQ(shell->getStarCount(), c.stars);

    launchAndBurst(*shell, true);
    // For example (190 − 10) / 90 = 2 layers for a two-tier shell at level 4.
    const int layers = (c.stars - c.core) / c.large;
    for (int p = 0; p < layers; ++p) {
        int dark = 0;
        for (int i = 0; i < c.large; ++i) {
            // Layer p fills slots p × large to p × large + large − 1; the core stars come after
            // all the layers.
            dark += StarPeek::lifeTotalOf(*shell->getStar(p * c.large + i)) == 0 ? 1 : 0;
        }
        // The first layer never has dark stars; at level 4 a two-tier shell expects 30 of its 90
        // second-layer stars dark.
        EXPECT_EQ(dark, c.darkByLayer[p]) << "layer " << p;
    }
    for (int k = 0; k < c.core; ++k) {
        // Every core star must have a positive life total.
        EXPECT_GT(StarPeek::lifeTotalOf(*shell->getStar(c.stars - c.core + k)), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(ShellClasses, CoredCountTest, testing::ValuesIn(CORED),
                         [](const testing::TestParamInfo<CoredCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace kestravo
