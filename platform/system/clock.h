// The millisecond clock of the show (timeGetTime): an unsigned 32-bit count that wraps.
//
// By default it reads the monotonic system clock. A virtual clock, which moves only when
// advanced by hand, makes runs repeatable (tests, headless rendering). Because the render host
// is a static object that reads the clock while static objects are constructed, the virtual
// clock can be chosen before main() runs: the first read looks for the environment variable
// KESTRAVO_CLOCK=MS, and the screen-saver framework, reading "--clock MS" from the command
// line while static objects are constructed, sets it with useVirtualClock.
#pragma once

#include <cstdint>

namespace kestravo {

std::uint32_t timeGetTime();

// Switches to a virtual clock that reads startMs until advanced.
void useVirtualClock(std::uint32_t startMs);
// Moves the virtual clock forward (wrapping at 2^32); ignored on the real clock.
void advanceVirtualClock(std::uint32_t ms);
// Switches back to the monotonic system clock.
void useRealClock();
bool isVirtualClock();

// Sleeps for ms milliseconds of real time; on the virtual clock it advances the clock instead.
void Sleep(std::uint32_t ms);

}  // namespace kestravo
