/*
 * Runs every shell class through one whole life. It reads each class's burst speed right after
 * construction, then builds and launches it with the same arguments and adds extras. It expects
 * the burst after 70 update pairs and checks each star's smoke-light share. It then updates and
 * draws along every draw path until the shell finishes, stopping at 3000 frames in all. ShellView
 * reaches the protected burst speed of any Shell, and maker wraps a class and its constructor
 * arguments in a factory.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/system/rand.h"
#include "shell_class_probe.h"
#include "shells/cascade_shell.h"
#include "shells/cluster_shell.h"
#include "shells/colour_shift_shell.h"
#include "shells/double_burst_shell.h"
#include "shells/four_colour_spray_shell.h"
#include "shells/ring_chain_shell.h"
#include "shells/ring_shell.h"
#include "shells/spray_glitter_doubles.h"
#include "shells/spray_glitter_spheres.h"

namespace kestravo {
namespace {

// Reads what every shell class keeps in the protected part of Shell.
class ShellView : public Shell {
  public:
    // Naming the member through the derived class passes the protected access check. Because
    // burstSpeed is declared in Shell, the member pointer can be applied to any Shell object, not
    // only to a ShellView.
    static float burstSpeedOf(const Shell& shell) { return (shell.*(&ShellView::burstSpeed)); }
};

struct ShellClassCase {
    std::string name;
    std::function<Shell*()> make;
    float burstSpeed;
    // For example, 2.0 for Ring means each star's share is 2.0 / getStarCount().
    float lightShare;  // after the burst, times the star count
};

// Lets gtest print a case by its name.
std::ostream& operator<<(std::ostream& out, const ShellClassCase& c) {
    return out << c.name;
}

class EveryShellClass : public ::testing::TestWithParam<ShellClassCase> {};

// Every class is launched the director's way and must burn out in the end, with its stars
// sharing its smoke light as its burst says.
TEST_P(EveryShellClass, BuildsBurstsAndBurnsOut) {
    srand(101);
    const ShellClassCase& c = GetParam();
    std::unique_ptr<Shell> shell(c.make());
    // Read before build, so the value comes from the constructor alone.
    EXPECT_FLOAT_EQ(ShellView::burstSpeedOf(*shell), c.burstSpeed);
    ASSERT_EQ(shell->build(4, 3, true, true), S_OK);
    shell->launch(5.0f, 180.0f, -3.0f, 40, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 255.0f, 150.0f,
                  150.0f, 255.0f, 1, false, 0);
    shell->addExtras(5, 4, 3);
    int frames = 0;
    // Each count is one shell update plus one extras update; the launch life of 40 is the same for
    // every class.
    while (shell->isRising()) {
        shell->update(nullptr, nullptr);
        shell->updateExtras(nullptr, nullptr);
        ++frames;
    }
    EXPECT_EQ(frames, 70);
    EXPECT_FLOAT_EQ(shell->getLightShare(),
                    c.lightShare / static_cast<float>(shell->getStarCount()));
    // One device and painter serve the whole run; forget and clearCalls empty them each frame so
    // the records do not pile up.
    RecordingDevice device{D3DPRESENT_PARAMETERS{}};
    RecordingPainter painter;
    // frames keeps counting from the 70 rising frames, so the 3000 cap covers the whole life.
    while (!shell->isFinished() && frames < 3000) {
        shell->update(nullptr, nullptr);
        shell->updateExtras(nullptr, nullptr);
        shell->draw(&device, &painter);
        shell->drawRibbon(&device, &painter);
        shell->drawSmokeLight(&device, &painter, 2, 1.0f);
        shell->drawSceneLight(&device, &painter, 2);
        shell->drawReflection(&device, &painter);
        painter.forget();
        device.clearCalls();
        ++frames;
    }
    EXPECT_TRUE(shell->isFinished()) << "still burning after " << frames << " frames";
    shell->release();
}

// The lambda copies the arguments, so each call of the factory builds a new shell with the same
// constructor arguments.
template <typename ShellClass, typename... Args>
std::function<Shell*()> maker(Args... args) {
    return [=] { return new ShellClass(args...); };
}

INSTANTIATE_TEST_SUITE_P(
    ByClass, EveryShellClass,
    ::testing::Values(
        ShellClassCase{"ColourShift", maker<ColourShiftShell>(), 70.0f, 1.0f},
        ShellClassCase{"SpraySphere", maker<SpraySphereShell>(1), 105.0f, 1.0f},
        ShellClassCase{"ShiftSpraySphere", maker<ShiftSpraySphereShell>(0), 105.0f, 1.0f},
        ShellClassCase{"GlitterSphere", maker<GlitterSphereShell>(1), 105.0f, 1.0f},
        ShellClassCase{"GlitterDouble", maker<GlitterDoubleShell>(0), 105.0f, 1.0f},
        ShellClassCase{"SprayDouble", maker<SprayDoubleShell>(1), 105.0f, 1.0f},
        ShellClassCase{"Cluster", maker<ClusterShell>(1), 157.5f, 1.0f},
        ShellClassCase{"Ring", maker<RingShell>(), 70.0f, 2.0f},
        ShellClassCase{"FourColourSpray", maker<FourColourSprayShell>(), 157.5f, 1.5f},
        ShellClassCase{"DoubleBurst", maker<DoubleBurstShell>(), 140.0f, 1.0f},
        ShellClassCase{"RingChain", maker<RingChainShell>(), 140.0f, 1.0f},
        ShellClassCase{"Cascade", maker<CascadeShell>(1), 131.25f, 3.0f}),
    [](const ::testing::TestParamInfo<ShellClassCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kestravo
