// Named events around the parts of a frame, as Direct3D 9's D3DPERF_BeginEvent and
// D3DPERF_EndEvent mark them for a profiler: the host marks each pass, and nothing happens
// unless a listener (the frame profiler) is installed. Events nest; names are ASCII and must
// outlive the event.
#pragma once

#include "platform/system/types.h"

namespace kestravo {

class PerfEventListener {
  public:
    virtual void beginEvent(const char* name) = 0;
    virtual void endEvent() = 0;

  protected:
    ~PerfEventListener() = default;
};

// Returns the nesting depth after the call, as Direct3D does.
int D3DPERF_BeginEvent(D3DCOLOR colour, const char* name);
int D3DPERF_EndEvent();

// Null removes the listener.
void setPerfEventListener(PerfEventListener* listener);

}  // namespace kestravo
