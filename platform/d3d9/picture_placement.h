// Where a full-screen picture goes on an X screen of several monitors: a head shows on its own
// monitor's part of its window, and inside that part at its own aspect, centred, the rest
// black. Nothing is ever stretched across a seam or out of shape.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/system/types.h"

namespace kestravo {

// The part of a window (rectangles in root coordinates) given to the head of an adapter: the
// window's share of that adapter's monitor; when it has none, its share of the monitor it
// overlaps most (a window handed over for one monitor shows there); when it overlaps no
// monitor, the whole window. The result is in window coordinates.
RECT headArea(const RECT& window, const std::vector<RECT>& monitors, std::size_t adapter);

// The largest rectangle of width : height centred in area (empty when either is).
RECT fitKeepingAspect(UINT width, UINT height, const RECT& area);

}  // namespace kestravo
