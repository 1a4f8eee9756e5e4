/*
 * Keeps one process-wide listener and a nesting depth. Each begin and end reaches the listener
 * when one is set. The depth is counted even without a listener, and an end with no open event
 * returns -1 without reaching it.
 */
#include "platform/d3d9/perf_events.h"

namespace kestravo {

namespace {
PerfEventListener* currentListener = nullptr;
int depth = 0;
}  // namespace

int D3DPERF_BeginEvent(D3DCOLOR, const char* name) {
    if (currentListener != nullptr) {
        currentListener->beginEvent(name);
    }
    return ++depth;
}

int D3DPERF_EndEvent() {
    if (depth == 0) {
        return -1;
    }
    if (currentListener != nullptr) {
        currentListener->endEvent();
    }
    return --depth;
}

void setPerfEventListener(PerfEventListener* listener) {
    currentListener = listener;
}

}  // namespace kestravo
