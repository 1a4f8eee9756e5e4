/*
 * Counts finished frames and, on a terminal, redraws one status line with the count, the rate and
 * an estimate of the time left, about four times a second; finish prints a summary line once.
 * Times are seconds read from the injected clock and measured from construction.
 */
#include "platform/saver/render_progress.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

namespace kestravo {

namespace {

// A terminal is redrawn at most this often: enough to watch, too rare to slow anything.
constexpr double kShowEverySeconds = 0.25;

// Rounds to whole seconds and clamps negatives to zero: 3725.4 gives 1:02:05, and 125 gives 2:05.
std::string clockTime(double seconds) {
    const long total = std::lround(std::max(0.0, seconds));
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof(text), "%ld:%02ld:%02ld", total / 3600, total / 60 % 60,
                      total % 60);
    } else {
        std::snprintf(text, sizeof(text), "%ld:%02ld", total / 60, total % 60);
    }
    return text;
}

}  // namespace

RenderProgress::RenderProgress(int totalFrames, std::FILE* out, bool terminal, Clock now)
    : totalFrames_(totalFrames),
      out_(out),
      terminal_(terminal),
      now_(std::move(now)),
      start_(now_()) {}

double RenderProgress::steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double RenderProgress::framesPerSecond(double now) const {
    const double elapsed = now - start_;
    // Zero before any time passes, so the estimate never divides by zero.
    return elapsed > 0.0 ? done_ / elapsed : 0.0;
}

void RenderProgress::frameDone() {
    ++done_;
    if (!terminal_) {
        return;
    }
    const double now = now_();
    // A negative lastShown_ means nothing has been drawn yet; the last frame is always drawn.
    if (lastShown_ >= 0.0 && now - lastShown_ < kShowEverySeconds && done_ < totalFrames_) {
        return;
    }
    lastShown_ = now;
    const double fps = framesPerSecond(now);
    const std::string left =
        fps > 0.0 ? clockTime((totalFrames_ - done_) / fps) + " left" : "time left unknown";
    // Back to the line's start, then clear what a longer line left behind.
    std::fprintf(out_, "\rkestravo: frame %d of %d, %.1f fps, %s\033[K", done_, totalFrames_, fps,
                 left.c_str());
    std::fflush(out_);
}

void RenderProgress::finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    const double now = now_();
    // On a terminal the progress line is cleared first, so the summary takes its place.
    std::fprintf(out_, "%skestravo: %d of %d frames in %s, %.1f fps\n", terminal_ ? "\r\033[K" : "",
                 done_, totalFrames_, clockTime(now - start_).c_str(), framesPerSecond(now));
    std::fflush(out_);
}

}  // namespace kestravo
