// Marks one pass of the frame for a profiler while it lives (a named perf event); costs
// nothing unless a profiler listens.
#pragma once

#include "platform/d3d9/perf_events.h"

namespace kestravo {

class PassEvent {
  public:
    explicit PassEvent(const char* name) {
        D3DPERF_BeginEvent(D3DCOLOR_ARGB(255, 255, 255, 255), name);
    }
    PassEvent(const PassEvent&) = delete;
    PassEvent& operator=(const PassEvent&) = delete;
    ~PassEvent() { D3DPERF_EndEvent(); }
};

}  // namespace kestravo
