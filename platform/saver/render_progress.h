// How far a headless run has come, on a stream (standard error). On a terminal one line is
// rewritten in place a few times a second: frames done of all, frames per second and the time
// left. Elsewhere (a pipe, a log file) nothing is written per frame, only one line at the end.
#pragma once

#include <cstdio>
#include <functional>

namespace kestravo {

class RenderProgress {
  public:
    // Seconds on any steady clock.
    using Clock = std::function<double()>;

    RenderProgress(int totalFrames, std::FILE* out, bool terminal, Clock now = steadySeconds);

    void frameDone();
    // Ends the report with one line: frames done of all, the time taken, frames per second.
    void finish();

    static double steadySeconds();

  private:
    double framesPerSecond(double now) const;

    int totalFrames_;
    std::FILE* out_;
    bool terminal_;
    Clock now_;
    double start_;
    double lastShown_ = -1.0;
    int done_ = 0;
    bool finished_ = false;
};

}  // namespace kestravo
