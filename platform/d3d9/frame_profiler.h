// Inside the platform layer: the frame profile. Listens to the host's pass events; at every
// event boundary it sends the device's held draws and waits for GL to finish, so that each
// pass is charged with its own rendering, and counts the pixels its draws wrote with an
// occlusion query. Frames are closed by the caller; the report gives per pass the median and
// 90th percentile time and the median pixels written, and the whole frame, also in yardstick
// quads (see yardstick_quad.h) measured in the same run.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/perf_events.h"

namespace kestravo {

class GlContext;

// A device that draws on the CPU, as the profile sees it: at each event boundary its queued
// drawing is done, and it counts the pixels it wrote and how long each of its threads worked.
class ProfiledRenderer {
  public:
    virtual void finishWork() = 0;
    virtual std::uint64_t pixelsWritten() const = 0;
    // Milliseconds each thread has worked since the device was made.
    virtual std::vector<double> threadBusyMs() const = 0;

  protected:
    ~ProfiledRenderer() = default;
};

// The CPU device profiled in place of GL (null: GL), set by the device itself while it lives.
void setProfiledRenderer(ProfiledRenderer* renderer);
ProfiledRenderer* profiledRenderer();

class FrameProfiler : public PerfEventListener {
  public:
    FrameProfiler();
    FrameProfiler(const FrameProfiler&) = delete;
    FrameProfiler& operator=(const FrameProfiler&) = delete;
    ~FrameProfiler();

    void beginEvent(const char* name) override;
    void endEvent() override;

    // Closes the frame: what happened since the last close is one frame (nothing: none).
    void endFrame();
    // Work between these is charged to nobody (measuring the yardstick).
    void pause();
    void resume();
    // One measurement of the yardstick quad, in milliseconds.
    void addYardstick(double milliseconds);

    int frameCount() const { return int(frames_.size()); }
    double yardstickMs() const;
    // Median and 90th percentile of the frames' time in milliseconds.
    double frameMedianMs() const;
    double frameP90Ms() const;
    // Median over the frames of what one pass spent (0 in frames without it).
    double passMedianMs(const std::string& pass) const;
    double passMedianPixels(const std::string& pass) const;
    void report(std::FILE* out, int width, int height) const;

  private:
    struct Spent {
        double ms = 0.0;
        double pixels = 0.0;
    };
    using Frame = std::map<std::string, Spent>;

    void boundary();
    // Charges the time since the last boundary, and these pixels, to the innermost event.
    void charge(double pixels);
    void startQuery();
    double stopQuery();
    std::vector<double> framePass(const std::string& pass, bool pixels) const;
    std::vector<double> frameTotals() const;

    std::shared_ptr<GlContext> context_;
    std::vector<std::string> open_;    // the events open now, innermost last
    std::vector<std::string> passes_;  // in the order first seen
    Frame current_;
    bool currentUsed_ = false;
    std::vector<Frame> frames_;
    std::vector<double> yardsticks_;
    // The CPU device's threads: what each had worked at the first boundary, and the frames'
    // time since then.
    std::vector<double> busyAtStart_, busyNow_;
    double framesMs_ = 0.0;
    std::uint64_t pixelsSeen_ = 0;
    double last_ = 0.0;  // steady clock at the last boundary, ms
    bool paused_ = false;
    GLuint query_ = 0;
    bool queryRunning_ = false;
};

}  // namespace kestravo
