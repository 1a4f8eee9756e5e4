// When the stars of each layer show and how long they burn, with and without the variant
// switch, and which random draw colours each layer.
#include <gtest/gtest.h>

#include <ostream>
#include <span>
#include <vector>

#include "particles/colour_shift_star.h"
#include "platform/system/rand.h"
#include "shell_peek.h"
#include "shells/colour_change_peony.h"
#include "shells/double_sphere_shell.h"
#include "shells/four_layer_shell.h"
#include "shells/quad_sphere_shell.h"
#include "shells/ringed_double_sphere_shell.h"
#include "shells/ringed_sphere_shell.h"
#include "shells/star_layers.h"
#include "shells/three_layer_shell.h"
#include "shells/tiered_peony.h"
#include "shells/triple_sphere_shell.h"
#include "shells/two_layer_shell.h"

namespace kestravo {
namespace {

// One row of a layer's timing table, checked for one drawn life and one direction.
struct TimingCase {
    const char* name;
    const StarLayer* layer;
    // Passed to timeStar; without the variant, every star that is lit must burn exactly this long.
    int drawnLife;  // L
    // Index of the star within its layer; some directions keep the star dark, e.g. direction 3 of
    // TripleSphereShell's middle layer.
    int direction;
    // Given as {life, delay}: FourLayerOuterL40 expects life 80 and delay 40, and a dark row
    // expects life 0.
    StarTiming expected;  // under the variant switch
};

void PrintTo(const TimingCase& c, std::ostream* os) {
    *os << c.name;
}

// Under the variant a row can change both life and delay: FourLayerShell's layers at L 40 run from
// {80, 40} for the outer layer down to {30, 0} for the inner one.
const TimingCase TIMINGS[] = {
    {"FourLayerOuterL40", &FourLayerShell::LAYERS[0], 40, 1, {80, 40}},
    {"FourLayerSecondL40", &FourLayerShell::LAYERS[1], 40, 1, {63, 23}},
    {"FourLayerThirdL40", &FourLayerShell::LAYERS[2], 40, 0, {46, 6}},
    {"FourLayerInnerL40", &FourLayerShell::LAYERS[3], 40, 0, {30, 0}},
    {"ThreeLayerOuterL40", &ThreeLayerShell::LAYERS[0], 40, 1, {80, 40}},
    {"ThreeLayerMiddleL40", &ThreeLayerShell::LAYERS[1], 40, 1, {55, 15}},
    {"ThreeLayerInnerL40", &ThreeLayerShell::LAYERS[2], 40, 0, {30, 0}},
    {"TwoLayerOuterL47", &TwoLayerShell::LAYERS[0], 47, 1, {94, 47}},
    {"TwoLayerInnerL47", &TwoLayerShell::LAYERS[1], 47, 1, {47, 0}},
    {"FourTierOuterL47", &FourTierPeony::LAYERS[0], 47, 1, {94, 47}},
    {"FourTierSecondL47", &FourTierPeony::LAYERS[1], 47, 1, {74, 27}},
    {"ThreeTierMiddleL54", &ThreeTierPeony::LAYERS[1], 54, 1, {74, 20}},
    {"PeonyInnerL40", &ColourChangePeony::LAYERS[1], 40, 1, {26, 0}},
    {"PeonyInnerL54", &ColourChangePeony::LAYERS[1], 54, 1, {35, 0}},
    {"DoubleOuterL40", &DoubleSphereShell::LAYERS[0], 40, 0, {80, 40}},
    {"DoubleInnerL54", &DoubleSphereShell::LAYERS[1], 54, 1, {40, 0}},
    {"TripleMiddleL45", &TripleSphereShell::LAYERS[1], 45, 1, {67, 22}},
    {"TripleInnerL45", &TripleSphereShell::LAYERS[2], 45, 0, {18, 0}},
    {"QuadOuterL45", &QuadSphereShell::LAYERS[0], 45, 1, {112, 67}},
    {"QuadInnerL45", &QuadSphereShell::LAYERS[3], 45, 0, {18, 0}},
    // The dark rule comes last: a waiting star keeps its delay but burns for nothing.
    {"TripleMiddleDark", &TripleSphereShell::LAYERS[1], 45, 3, {0, 22}},
    {"FourLayerThirdDark", &FourLayerShell::LAYERS[2], 40, 4, {0, 6}},
};

class StarTimingTest : public testing::TestWithParam<TimingCase> {};

TEST_P(StarTimingTest, VariantTiming) {
    const TimingCase& c = GetParam();
    // timeStar is called directly, with no shell built.
    const StarTiming timing = timeStar(*c.layer, c.drawnLife, c.direction, true);
    EXPECT_EQ(timing.life, c.expected.life);
    EXPECT_EQ(timing.delay, c.expected.delay);
}

// A star that is dark under the variant stays dark (life 0), every other star burns L, and no star
// waits: TripleMiddleDark gives {0, 0} and FourLayerOuterL40 gives {40, 0}.
TEST_P(StarTimingTest, WithoutVariantEveryLitStarBurnsItsLifeAtOnce) {
    const TimingCase& c = GetParam();
    const StarTiming timing = timeStar(*c.layer, c.drawnLife, c.direction, false);
    EXPECT_EQ(timing.life, c.expected.life == 0 ? 0 : c.drawnLife);
    EXPECT_EQ(timing.delay, 0);
}

INSTANTIATE_TEST_SUITE_P(Layers, StarTimingTest, testing::ValuesIn(TIMINGS),
                         [](const testing::TestParamInfo<TimingCase>& info) {
                             return info.param.name;
                         });

// Each layer of a real burst is timed by its own row of its class's table.
struct WiringCase {
    const char* name;
    MakeShell make;
    // The class's layer table: row p times slots p × layerSize to p × layerSize + layerSize − 1.
    std::span<const StarLayer> layers;
    int layerSize;        // at show level 4
    // When false only the life is compared, as for ColourChangePeony.
    bool delaysObserved;  // sparks ignore the delay they are given
};

void PrintTo(const WiringCase& c, std::ostream* os) {
    *os << c.name;
}

// RingedDoubleSphereShell is checked against DoubleSphereShell's table and only over its first 316
// slots, which belong to its two layers; its ring slots after them are not checked.
const WiringCase WIRING[] = {
    {"ColourChangePeony", []() -> Shell* { return new ColourChangePeony(); },
     ColourChangePeony::LAYERS, 90, false},
    {"DoubleSphereShell", []() -> Shell* { return new DoubleSphereShell(); },
     DoubleSphereShell::LAYERS, 90, true},
    {"TripleSphereShell", []() -> Shell* { return new TripleSphereShell(); },
     TripleSphereShell::LAYERS, 104, true},
    {"QuadSphereShell", []() -> Shell* { return new QuadSphereShell(); }, QuadSphereShell::LAYERS,
     158, true},
    {"RingedDoubleSphereShell", []() -> Shell* { return new RingedDoubleSphereShell(); },
     DoubleSphereShell::LAYERS, 158, true},
    {"TwoTierPeony", []() -> Shell* { return new TwoTierPeony(); }, TwoTierPeony::LAYERS, 90, true},
    {"ThreeTierPeony", []() -> Shell* { return new ThreeTierPeony(); }, ThreeTierPeony::LAYERS, 104,
     true},
    {"FourTierPeony", []() -> Shell* { return new FourTierPeony(); }, FourTierPeony::LAYERS, 158,
     true},
    {"TwoLayerShell", []() -> Shell* { return new TwoLayerShell(); }, TwoLayerShell::LAYERS, 90,
     true},
    {"ThreeLayerShell", []() -> Shell* { return new ThreeLayerShell(); }, ThreeLayerShell::LAYERS,
     104, true},
    {"FourLayerShell", []() -> Shell* { return new FourLayerShell(); }, FourLayerShell::LAYERS, 158,
     true},
};

class LayerWiringTest : public testing::TestWithParam<WiringCase> {};

// True when some drawn life L (40 to 54) gives the star what it shows after its first update:
// a plain or colour-shifting star turns delay 0 into 25 frames of fade-in, and the update
// counts the delay down once.
bool explainedByADrawnLife(const StarLayer& layer, int direction, bool variant, int life, int delay,
                           bool delaysObserved) {
    // Tries every drawn life from 40 to 54, since the test cannot see which one the shell drew.
    for (int drawn = 40; drawn < 55; ++drawn) {
        const StarTiming t = timeStar(layer, drawn, direction, variant);
        // E.g. a row delay of 40 shows as 39 after the update, while a delay of 0 becomes 25 and
        // shows as 24.
        const int shownDelay = (t.delay == 0 ? 25 : t.delay) - 1;
        // Without observed delays, a matching life alone is enough.
        if (t.life == life && (!delaysObserved || shownDelay == delay)) {
            return true;
        }
    }
    return false;
}

TEST_P(LayerWiringTest, EveryLayerStarIsTimedByItsLayerRow) {
    const WiringCase& c = GetParam();
    // Each pass builds a fresh shell, so the non-variant run leaves nothing behind for the variant
    // run.
    for (bool variant : {false, true}) {
        ShellPtr shell(c.make());
        // Built with blinking off (third argument false), at the same show level and trail class
        // as the layout test.
        ASSERT_EQ(shell->build(4, 4, false, true), S_OK);
        launchAndBurst(*shell, variant);
        for (std::size_t p = 0; p < c.layers.size(); ++p) {
            for (int i = 0; i < c.layerSize; ++i) {
                // Layer p, direction i sits in slot p × layerSize + i: for TripleSphereShell,
                // layer 2, direction 5 is slot 213.
                const Emitter& star = *shell->getStar(static_cast<int>(p) * c.layerSize + i);
                // The message prints what the star shows, so a mismatch can be compared with the
                // row by hand.
                EXPECT_TRUE(explainedByADrawnLife(c.layers[p], i, variant,
                                                  StarPeek::lifeTotalOf(star),
                                                  StarPeek::delayOf(star), c.delaysObserved))
                    << "variant " << variant << " layer " << p << " direction " << i << ": life "
                    << StarPeek::lifeTotalOf(star) << " delay " << StarPeek::delayOf(star);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ShellClasses, LayerWiringTest, testing::ValuesIn(WIRING),
                         [](const testing::TestParamInfo<WiringCase>& info) {
                             return info.param.name;
                         });

// Never constructed: names the colour a colour-shifting star settles on.
struct ShiftPeek : ColourShiftStar {
    // &ShiftPeek::finalColour has type Colour ColourShiftStar::* because the field is declared in
    // ColourShiftStar, so applying it to any ColourShiftStar reads the protected field, which a
    // direct star.finalColour could not.
    static Colour finalColourOf(const ColourShiftStar& star) {
        return star.*(&ShiftPeek::finalColour);
    }
};

// The colour a star was started with: a colour-shifting star shows it only at the end.
Colour givenColour(const Emitter& star) {
    // The cast yields null for every class that does not shift colour.
    if (const auto* shifting = dynamic_cast<const ColourShiftStar*>(&star)) {
        return ShiftPeek::finalColourOf(*shifting);
    }
    return star.getHead().colour;
}

// Which draw of the random sequence (counted from the start of the burst) colours a run of
// stars: the colours are drawn between the stars' lives in a fixed order.
struct ColourDraw {
    // Slots below the first run's firstSlot are not checked, e.g. the first 104 of
    // TripleSphereShell.
    int firstSlot;
    int count;
    // Index into the random sequence counted from the reseed before launchAndBurst; draw 0 is the
    // first rand() after it.
    int draw;
};

struct ColourOrderCase {
    const char* name;
    MakeShell make;
    std::vector<ColourDraw> draws;  // at show level 4
};

void PrintTo(const ColourOrderCase& c, std::ostream* os) {
    *os << c.name;
}

// Draws move on with the layers: QuadSphereShell's runs start at slots 158, 316 and 474 and use
// draws 158, 317 and 476, each 159 after the one before.
const ColourOrderCase COLOUR_ORDERS[] = {
    {"ColourChangePeony", []() -> Shell* { return new ColourChangePeony(); }, {{90, 90, 90}}},
    {"DoubleSphereShell", []() -> Shell* { return new DoubleSphereShell(); }, {{90, 90, 90}}},
    {"TripleSphereShell",
     []() -> Shell* { return new TripleSphereShell(); },
     {{104, 104, 0}, {208, 104, 1}}},
    {"QuadSphereShell",
     []() -> Shell* { return new QuadSphereShell(); },
     {{158, 158, 158}, {316, 158, 317}, {474, 158, 476}}},
    {"RingedSphereShell", []() -> Shell* { return new RingedSphereShell(); }, {{0, 26, 0}}},
    {"RingedDoubleSphereShell",
     []() -> Shell* { return new RingedDoubleSphereShell(); },
     {{158, 158, 0}, {316, 26, 317}}},
    {"TwoTierPeony", []() -> Shell* { return new TwoTierPeony(); }, {{90, 90, 90}}},
    {"ThreeTierPeony",
     []() -> Shell* { return new ThreeTierPeony(); },
     {{104, 104, 104}, {208, 104, 209}}},
    {"FourTierPeony",
     []() -> Shell* { return new FourTierPeony(); },
     {{158, 158, 158}, {316, 158, 317}, {474, 158, 476}}},
    {"TwoLayerShell", []() -> Shell* { return new TwoLayerShell(); }, {{90, 90, 90}}},
    {"ThreeLayerShell",
     []() -> Shell* { return new ThreeLayerShell(); },
     {{104, 104, 104}, {208, 104, 209}}},
    {"FourLayerShell",
     []() -> Shell* { return new FourLayerShell(); },
     {{158, 158, 158}, {316, 158, 317}, {474, 158, 476}}},
};

class ColourOrderTest : public testing::TestWithParam<ColourOrderCase> {};

TEST_P(ColourOrderTest, LayerColoursComeFromTheirDraws) {
    constexpr unsigned int SEED = 4242;
    ShellPtr shell(GetParam().make());
    // Without blinking no star draws random numbers in its first update.
    ASSERT_EQ(shell->build(4, 4, false, true), S_OK);
    // The reference sequence: 700 values cover the highest draw in the table, 476.
    srand(SEED);
    std::vector<int> sequence(700);
    for (int& value : sequence) {
        value = rand();
    }
    // Reseeding after build means any random use during build does not shift the count: draw k is
    // the k-th rand() from here.
    srand(SEED);
    launchAndBurst(*shell, false);
    for (const ColourDraw& run : GetParam().draws) {
        // Every star of a run must show the one colour PickColour makes from that draw.
        const Colour expected = PickColour(sequence[run.draw]);
        for (int slot = run.firstSlot; slot < run.firstSlot + run.count; ++slot) {
            const Colour shown = givenColour(*shell->getStar(slot));
            EXPECT_EQ(shown.red, expected.red) << "slot " << slot;
            EXPECT_EQ(shown.green, expected.green) << "slot " << slot;
            EXPECT_EQ(shown.blue, expected.blue) << "slot " << slot;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ShellClasses, ColourOrderTest, testing::ValuesIn(COLOUR_ORDERS),
                         [](const testing::TestParamInfo<ColourOrderCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace kestravo
