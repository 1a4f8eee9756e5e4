// Where a head's picture goes in its window, for every device that presents heads: a windowed
// head fills its window; a full-screen head shows on its adapter's monitor, on that monitor's
// part of its window, at its own aspect (see picture_placement.h). The window of a head after
// the first is the device's to keep over its monitor.
#pragma once

#include <optional>
#include <vector>

#include "platform/system/types.h"

namespace kestravo {

struct HeadPlacement {
    bool fullScreen = false;
    UINT adapter = 0;
    bool placesWindow = false;
    // The first head of a multi-head device also shows its picture on the monitors that came
    // after the device was made (adapters from this one on), which have no head of their own;
    // 0: it does not.
    UINT firstMonitorWithoutHead = 0;
};

// The placement of head `index` of a device whose heads start at adapter firstAdapter. The
// first full-screen head of a device made for an adapter group (even a group of one monitor)
// also shows its picture on the monitors added after the device was made.
HeadPlacement placementOfHead(bool windowed, UINT firstAdapter, UINT index, UINT headCount,
                              bool adapterGroup);

// One head's placement, and where its window was last put. Each present calls place() and
// then, with the window's drawable size as it is after that, pictureRect().
class HeadPlacer {
  public:
    HeadPlacer(HWND window, HeadPlacement placement) : window_(window), placement_(placement) {}

    // Looks at the monitors anew (the picture follows them when they change) and, for a head
    // that places its window, moves the window over its monitor when it is not there yet.
    // False when the head has nothing to show (its monitor has gone).
    bool place();

    // Where a pictureWidth x pictureHeight picture goes in the window, whose drawable is
    // windowWidth x windowHeight (window coordinates, rows from the top); the rest of the
    // window is black. False when there is nowhere to show it (an empty window or area).
    bool pictureRect(UINT pictureWidth, UINT pictureHeight, int windowWidth, int windowHeight,
                     RECT* picture) const;

    // Where the same picture goes on the monitors without a head of their own that lie in this
    // head's window (window coordinates, rows from the top); none unless the placement names
    // a first monitor without a head.
    std::vector<RECT> picturesForMonitorsWithoutHead(UINT pictureWidth, UINT pictureHeight,
                                                     int windowWidth, int windowHeight) const;

    HWND window() const { return window_; }

  private:
    HWND window_;
    HeadPlacement placement_;
    std::vector<RECT> monitors_;      // as place() last saw them
    std::optional<RECT> placedOver_;  // the monitor area the window was last placed over
    bool placed_ = false;
};

}  // namespace kestravo
