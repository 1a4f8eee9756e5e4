/*
 * Keeps one process-wide clock state, built on first use, that reads either the monotonic system
 * clock cut to 32 bits or a virtual counter. Every public call goes through configuredState, so
 * KESTRAVO_CLOCK is read once, at the first call of any of them, and useVirtualClock or
 * useRealClock override it afterwards. Sleep waits only on the real clock.
 */
#include "platform/system/clock.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

namespace kestravo {

namespace {

struct ClockState {
    bool configured = false;
    bool isVirtual = false;
    std::uint32_t virtualNow = 0;
};

// A function-local static is built at its first call, so reads made from other static constructors
// find it ready.
ClockState& state() {
    static ClockState clock;
    return clock;
}

bool parseMilliseconds(const char* text, std::uint32_t* out) {
    if (text == nullptr || *text == '\0') {
        return false;
    }
    char* end = nullptr;
    unsigned long long value = std::strtoull(text, &end, 10);
    // Text with anything after the digits, such as "12ms", is refused; values beyond 32 bits are
    // cut, so 4294967297 gives 1.
    if (end == text || *end != '\0') {
        return false;
    }
    *out = static_cast<std::uint32_t>(value);
    return true;
}

ClockState& configuredState() {
    ClockState& clock = state();
    if (!clock.configured) {
        clock.configured = true;
        std::uint32_t start = 0;
        if (parseMilliseconds(std::getenv("KESTRAVO_CLOCK"), &start)) {
            clock.isVirtual = true;
            clock.virtualNow = start;
        }
    }
    return clock;
}

std::uint32_t monotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::uint64_t ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                       static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    // Wraps every 2^32 ms, about 49.7 days.
    return static_cast<std::uint32_t>(ms);
}

}  // namespace

std::uint32_t timeGetTime() {
    ClockState& clock = configuredState();
    return clock.isVirtual ? clock.virtualNow : monotonicMilliseconds();
}

void useVirtualClock(std::uint32_t startMs) {
    ClockState& clock = configuredState();
    clock.isVirtual = true;
    clock.virtualNow = startMs;
}

void advanceVirtualClock(std::uint32_t ms) {
    ClockState& clock = configuredState();
    if (clock.isVirtual) {
        clock.virtualNow += ms;
    }
}

void useRealClock() {
    configuredState().isVirtual = false;
}

bool isVirtualClock() {
    return configuredState().isVirtual;
}

void Sleep(std::uint32_t ms) {
    if (isVirtualClock()) {
        advanceVirtualClock(ms);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

}  // namespace kestravo
