#include "platform/saver/headless_profile.h"

#include "platform/d3d9/renderer_choice.h"

namespace kestravo {

namespace {
// Often enough to follow the machine's load through a long run, seldom enough to cost little.
constexpr int YARDSTICK_EVERY = 50;
}  // namespace

HeadlessProfile::HeadlessProfile(int width, int height)
    : width_(width), height_(height), yardstick_(std::make_unique<YardstickQuad>(width, height)) {
    setPerfEventListener(&profiler_);
}

HeadlessProfile::~HeadlessProfile() {
    setPerfEventListener(nullptr);
}

void HeadlessProfile::frameDrawn(IDirect3DDevice9* device, int number) {
    if (yardstick_ == nullptr || number % YARDSTICK_EVERY != 1) {
        return;
    }
    profiler_.pause();
    profiler_.addYardstick(yardstick_->measure(device));
    profiler_.resume();
}

void HeadlessProfile::report(std::FILE* out) {
    // Its GL objects go while the device and its context are still there.
    yardstick_.reset();
    setPerfEventListener(nullptr);
    std::fprintf(out, "%s\n", rendererLine(decideRenderer()).c_str());
    profiler_.report(out, width_, height_);
}

}  // namespace kestravo
