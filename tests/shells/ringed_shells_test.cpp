// The ring of the ringed shells: a circle of directions 1.5 long, lying in a plane leant
// between 45 and 134 degrees from upright, a different plane for every shell.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "shell_peek.h"
#include "shells/ringed_double_sphere_shell.h"
#include "shells/ringed_sphere_shell.h"

namespace kestravo {
namespace {

D3DXVECTOR3 cross(D3DXVECTOR3 a, D3DXVECTOR3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(D3DXVECTOR3 a, D3DXVECTOR3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float length(D3DXVECTOR3 a) {
    return std::sqrt(dot(a, a));
}

struct RingCase {
    const char* name;
    MakeShell make;
    int firstRingDirection;  // at show level 4
};

void PrintTo(const RingCase& c, std::ostream* os) {
    *os << c.name;
}

const RingCase RINGS[] = {
    {"RingedSphereShell", []() -> Shell* { return new RingedSphereShell(); }, 0},
    {"RingedDoubleSphereShell", []() -> Shell* { return new RingedDoubleSphereShell(); }, 158},
};

class RingTest : public testing::TestWithParam<RingCase> {
  protected:
    // The unit normal of the ring's plane.
    static D3DXVECTOR3 ringNormal(const Shell& shell, int first) {
        const D3DXVECTOR3* ring = ShellPeek::directionsOf(shell) + first;
        const D3DXVECTOR3 n = cross(ring[0], ring[1]);
        return n / length(n);
    }
};

TEST_P(RingTest, RingIsALeantCircleOfLongDirections) {
    ShellPtr shell(GetParam().make());
    ASSERT_EQ(shell->build(4, 4, false, true), S_OK);
    const int ringCount = dynamic_cast<const RingedSphereShell&>(*shell).getRingCount();
    ASSERT_EQ(ringCount, 26);
    const D3DXVECTOR3* ring = ShellPeek::directionsOf(*shell) + GetParam().firstRingDirection;
    const D3DXVECTOR3 normal = ringNormal(*shell, GetParam().firstRingDirection);
    for (int j = 0; j < ringCount; ++j) {
        EXPECT_NEAR(length(ring[j]), 1.5f, 1e-4f) << "direction " << j;
        EXPECT_NEAR(dot(ring[j], normal), 0.0f, 1e-4f) << "direction " << j;
    }
    // Leant 45 to 134 degrees about x from the upright x-y plane: the normal stays within 45
    // degrees of the vertical.
    EXPECT_GE(std::fabs(normal.y), std::sin(45.0f * 0.017453292f) - 1e-4f);
}

TEST_P(RingTest, ShellsBuiltOneAfterAnotherGetDifferentRings) {
    ShellPtr first(GetParam().make());
    ShellPtr second(GetParam().make());
    ASSERT_EQ(first->build(4, 4, false, true), S_OK);
    ASSERT_EQ(second->build(4, 4, false, true), S_OK);
    const D3DXVECTOR3 a = ringNormal(*first, GetParam().firstRingDirection);
    const D3DXVECTOR3 b = ringNormal(*second, GetParam().firstRingDirection);
    EXPECT_LT(std::fabs(dot(a, b)), 0.9999f);
}

INSTANTIATE_TEST_SUITE_P(ShellClasses, RingTest, testing::ValuesIn(RINGS),
                         [](const testing::TestParamInfo<RingCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace kestravo
