// The frame profile of a headless run (--profile): the pass times and pixels of every frame,
// and the yardstick quad measured every so many frames on the same device, reported at the
// end of the run.
#pragma once

#include <cstdio>
#include <memory>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/frame_profiler.h"
#include "platform/d3d9/yardstick_quad.h"

namespace kestravo {

class HeadlessProfile {
  public:
    HeadlessProfile(int width, int height);
    ~HeadlessProfile();

    // Called with the finished picture of frame `number` (before it is presented).
    void frameDrawn(IDirect3DDevice9* device, int number);
    void endFrame() { profiler_.endFrame(); }
    void report(std::FILE* out);

  private:
    int width_, height_;
    FrameProfiler profiler_;
    std::unique_ptr<YardstickQuad> yardstick_;
};

}  // namespace kestravo
