/*
 * Times each pass event. At every boundary (begin, end, endFrame, pause) it makes the work so far
 * finish. With a CPU renderer registered, it then reads that renderer's growing pixel counter.
 * Otherwise it sends GL's held draws, waits on glFinish, and reads and restarts a samples-passed
 * query. The wall time since the last boundary and those pixels are charged to the innermost open
 * event. endFrame files the frame, and report prints the medians and 90th percentiles in
 * milliseconds, in yardstick quads and as pixels per screen.
 */
#include "platform/d3d9/frame_profiler.h"

#include <algorithm>
#include <chrono>

#include "platform/d3d9/gl_context.h"

namespace kestravo {

namespace {

// Where time goes when no event is open.
constexpr const char* OUTSIDE = "(between passes)";

double nowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The values are taken by copy because nth_element reorders them, and the index is rounded to the
// nearest. With 4 values, the median index is 3*0.5+0.5 = 2, the upper middle. With 10 values, p90
// is index 8 (8.6 truncated).
double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0.0;
    }
    auto at = values.begin() + std::ptrdiff_t(double(values.size() - 1) * fraction + 0.5);
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

// Shared by every profiler in the process, and set by the CPU device while it lives.
ProfiledRenderer* currentRenderer = nullptr;

}  // namespace

void setProfiledRenderer(ProfiledRenderer* renderer) {
    currentRenderer = renderer;
}

ProfiledRenderer* profiledRenderer() {
    return currentRenderer;
}

FrameProfiler::FrameProfiler() {
    last_ = nowMs();
}

FrameProfiler::~FrameProfiler() {
    // GL objects can only be touched with the context current.
    if (context_ != nullptr && context_->usable() && context_->makeCurrent()) {
        stopQuery();
        glDeleteQueries(1, &query_);
    }
}

void FrameProfiler::beginEvent(const char* name) {
    boundary();
    open_.emplace_back(name);
}

void FrameProfiler::endEvent() {
    boundary();
    if (!open_.empty()) {
        open_.pop_back();
    }
}

// Everything since the last boundary is charged to the innermost open event.
void FrameProfiler::boundary() {
    // While paused nothing is charged, and resume resets last_, so the paused span is dropped.
    if (paused_) {
        return;
    }
    if (ProfiledRenderer* cpu = currentRenderer) {
        cpu->finishWork();
        const std::uint64_t written = cpu->pixelsWritten();
        // A counter that went backwards counts as zero pixels instead of wrapping the unsigned
        // difference.
        const double pixels = written >= pixelsSeen_ ? double(written - pixelsSeen_) : 0.0;
        pixelsSeen_ = written;
        busyNow_ = cpu->threadBusyMs();
        // The first boundary, or a change in thread count, takes the baseline for the thread
        // shares.
        if (busyAtStart_.size() != busyNow_.size()) {
            busyAtStart_ = busyNow_;
        }
        charge(pixels);
        return;
    }
    if (context_ == nullptr) {
        context_ = GlContext::forCurrentDisplay();
    }
    double pixels = 0.0;
    if (context_ != nullptr && context_->usable() && context_->makeCurrent()) {
        // Held draws are sent before glFinish so batched work lands in the pass that issued it.
        // Stopping and restarting the query splits the sample count at this boundary.
        context_->sendHeldDraws();
        glFinish();
        pixels = stopQuery();
        startQuery();
    }
    charge(pixels);
}

void FrameProfiler::charge(double pixels) {
    double now = nowMs();
    const std::string& pass = open_.empty() ? std::string(OUTSIDE) : open_.back();
    // The linear search keeps passes_ in first-seen order, which the report follows.
    if (std::find(passes_.begin(), passes_.end(), pass) == passes_.end()) {
        passes_.push_back(pass);
    }
    Spent& spent = current_[pass];
    spent.ms += now - last_;
    spent.pixels += pixels;
    currentUsed_ = true;
    last_ = now;
}

void FrameProfiler::startQuery() {
    if (query_ == 0) {
        glGenQueries(1, &query_);
    }
    glBeginQuery(GL_SAMPLES_PASSED, query_);
    queryRunning_ = true;
}

// GL_QUERY_RESULT blocks until the count is ready. The call gives 0 when no query ran, as at the
// first boundary or after pause.
double FrameProfiler::stopQuery() {
    if (!queryRunning_) {
        return 0.0;
    }
    glEndQuery(GL_SAMPLES_PASSED);
    queryRunning_ = false;
    GLuint64 samples = 0;
    glGetQueryObjectui64v(query_, GL_QUERY_RESULT, &samples);
    return double(samples);
}

void FrameProfiler::endFrame() {
    boundary();
    // Only frames with at least two charged entries are kept, and framesMs_ sums their time as the
    // denominator of the thread shares.
    if (currentUsed_ && current_.size() > 1) {
        frames_.push_back(current_);
        for (const auto& [pass, spent] : current_) {
            framesMs_ += spent.ms;
        }
    }
    current_.clear();
    currentUsed_ = false;
}

void FrameProfiler::pause() {
    boundary();
    if (context_ != nullptr && context_->usable() && context_->makeCurrent()) {
        stopQuery();
    }
    paused_ = true;
}

void FrameProfiler::resume() {
    paused_ = false;
    if (ProfiledRenderer* cpu = currentRenderer) {
        cpu->finishWork();
        // Re-baselines the pixel counter so pixels written while paused are not charged
        // afterwards.
        pixelsSeen_ = cpu->pixelsWritten();
    }
    if (context_ != nullptr && context_->usable() && context_->makeCurrent()) {
        startQuery();
    }
    last_ = nowMs();
}

void FrameProfiler::addYardstick(double milliseconds) {
    if (milliseconds > 0.0) {
        yardsticks_.push_back(milliseconds);
    }
}

double FrameProfiler::yardstickMs() const {
    return percentile(yardsticks_, 0.5);
}

std::vector<double> FrameProfiler::framePass(const std::string& pass, bool pixels) const {
    std::vector<double> values;
    for (const Frame& frame : frames_) {
        auto found = frame.find(pass);
        // A frame without the pass counts 0, which pulls that pass's median down.
        values.push_back(found == frame.end() ? 0.0
                         : pixels             ? found->second.pixels
                                              : found->second.ms);
    }
    return values;
}

std::vector<double> FrameProfiler::frameTotals() const {
    std::vector<double> totals;
    for (const Frame& frame : frames_) {
        double sum = 0.0;
        for (const auto& [pass, spent] : frame) {
            sum += spent.ms;
        }
        totals.push_back(sum);
    }
    return totals;
}

double FrameProfiler::frameMedianMs() const {
    return percentile(frameTotals(), 0.5);
}

double FrameProfiler::frameP90Ms() const {
    return percentile(frameTotals(), 0.9);
}

double FrameProfiler::passMedianMs(const std::string& pass) const {
    return percentile(framePass(pass, false), 0.5);
}

double FrameProfiler::passMedianPixels(const std::string& pass) const {
    return percentile(framePass(pass, true), 0.5);
}

void FrameProfiler::report(std::FILE* out, int width, int height) const {
    const double quad = yardstickMs();
    const double screen = double(width) * double(height);
    // Without any yardstick measurement every quad figure prints as 0.
    auto quads = [&](double ms) { return quad > 0.0 ? ms / quad : 0.0; };
    std::fprintf(out, "frame profile: %d frames at %dx%d; yardstick quad %.3f ms (median of %zu)\n",
                 frameCount(), width, height, quad, yardsticks_.size());
    std::fprintf(out, "%-20s %9s %9s %9s %9s %12s %8s\n", "pass", "median", "p90", "median", "p90",
                 "pixels", "pixels");
    std::fprintf(out, "%-20s %9s %9s %9s %9s %12s %8s\n", "", "ms", "ms", "quads", "quads",
                 "median", "screens");
    for (const std::string& pass : passes_) {
        double median = passMedianMs(pass);
        double p90 = percentile(framePass(pass, false), 0.9);
        double pixels = passMedianPixels(pass);
        std::fprintf(out, "%-20s %9.3f %9.3f %9.2f %9.2f %12.0f %8.2f\n", pass.c_str(), median, p90,
                     quads(median), quads(p90), pixels, pixels / screen);
    }
    std::fprintf(out, "%-20s %9.3f %9.3f %9.2f %9.2f\n", "frame", frameMedianMs(), frameP90Ms(),
                 quads(frameMedianMs()), quads(frameP90Ms()));
    if (!busyNow_.empty() && framesMs_ > 0.0) {
        std::fprintf(out, "threads: %zu; share of the frames' time each worked:", busyNow_.size());
        for (std::size_t i = 0; i < busyNow_.size(); ++i) {
            // Each thread's busy time since the baseline over the kept frames' time: 30 ms busy
            // over 60 ms of frames prints 50%.
            std::fprintf(out, " %.0f%%", 100.0 * (busyNow_[i] - busyAtStart_[i]) / framesMs_);
        }
        std::fprintf(out, "\n");
    }
}

}  // namespace kestravo
