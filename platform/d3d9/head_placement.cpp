/*
 * Decides where each head's picture goes in its window and keeps a full-screen head's window over
 * its monitor. placementOfHead turns a head's index into a HeadPlacement. On each present, a
 * HeadPlacer's place() rereads the monitor areas into monitors_ and moves the window when its
 * monitor area has changed. pictureRect() and picturesForMonitorsWithoutHead() then work from the
 * monitor list saved by the last place() call, and hand the rectangle arithmetic to headArea and
 * fitKeepingAspect.
 */
#include "platform/d3d9/head_placement.h"

#include <algorithm>

#include "platform/d3d9/display.h"
#include "platform/d3d9/display_internal.h"
#include "platform/d3d9/picture_placement.h"

namespace kestravo {

namespace {

// Two absent areas count as equal and an absent area never equals a present one, so a monitor that
// vanishes or reappears counts as a change.
bool sameArea(const std::optional<RECT>& a, const std::optional<RECT>& b) {
    if (!a || !b) {
        return !a && !b;
    }
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

}  // namespace

// Example: firstAdapter 2, headCount 3, full-screen adapter group: head 0 gets adapter 2, does not
// place its window and has firstMonitorWithoutHead 5; head 1 gets adapter 3 and places its window.
// placesWindow depends only on the index, but place() ignores it for windowed heads.
HeadPlacement placementOfHead(bool windowed, UINT firstAdapter, UINT index, UINT headCount,
                              bool adapterGroup) {
    bool coversLaterMonitors = index == 0 && adapterGroup && !windowed;
    return HeadPlacement{!windowed, firstAdapter + index, index > 0,
                         coversLaterMonitors ? firstAdapter + headCount : 0};
}

bool HeadPlacer::place() {
    if (!placement_.fullScreen) {
        return true;  // a window of its own: nothing to look at
    }
    // Read on every call so that monitors added, removed or moved since the last present are seen.
    monitors_ = monitorAreas();
    const RECT* monitor =
        placement_.adapter < monitors_.size() ? &monitors_[placement_.adapter] : nullptr;
    if (placement_.placesWindow) {
        std::optional<RECT> wanted = monitor ? std::optional(*monitor) : std::nullopt;
        // The window is moved the first time and afterwards only when its monitor's area differs
        // from the last one used, so an unchanged monitor does not cause a move on every present;
        // a vanished monitor leads to one call with a null monitor.
        if (!placed_ || !sameArea(wanted, placedOver_)) {
            placeWindow(window_, monitor);
            placedOver_ = wanted;
            placed_ = true;
        }
    }
    // Fails only for a head that places its window and whose adapter has no monitor now; any other
    // full-screen head goes on, and headArea later falls back to the monitor it overlaps most.
    return monitor != nullptr || !placement_.placesWindow;
}

bool HeadPlacer::pictureRect(UINT pictureWidth, UINT pictureHeight, int windowWidth,
                             int windowHeight, RECT* picture) const {
    if (windowWidth <= 0 || windowHeight <= 0) {
        return false;
    }
    if (!placement_.fullScreen) {
        *picture = RECT{0, 0, windowWidth, windowHeight};  // a window of its own: filled
        return true;
    }
    RECT window{};
    // A head that places its window takes that window to sit at its monitor's corner; any other
    // head reads the window's actual position.
    if (placement_.placesWindow) {
        if (placement_.adapter >= monitors_.size()) {
            return false;
        }
        window = monitors_[placement_.adapter];
    } else if (!getWindowRect(window_, &window)) {
        return false;
    }
    // The window may have changed size since its drawable last did: the drawable's size counts.
    window.right = window.left + windowWidth;
    window.bottom = window.top + windowHeight;
    *picture = fitKeepingAspect(pictureWidth, pictureHeight,
                                headArea(window, monitors_, placement_.adapter));
    // False when the fitted picture is empty, for example for a zero-sized picture.
    return picture->right > picture->left && picture->bottom > picture->top;
}

std::vector<RECT> HeadPlacer::picturesForMonitorsWithoutHead(UINT pictureWidth, UINT pictureHeight,
                                                             int windowWidth,
                                                             int windowHeight) const {
    std::vector<RECT> pictures;
    RECT window{};
    // Only a placement that names a first monitor without a head, with a window rectangle that can
    // be read, yields extra pictures.
    if (placement_.firstMonitorWithoutHead == 0 || !getWindowRect(window_, &window)) {
        return pictures;
    }
    window.right = window.left + windowWidth;
    window.bottom = window.top + windowHeight;
    // Starts after the monitors that have heads; the list is the one saved by the last place()
    // call.
    for (std::size_t i = placement_.firstMonitorWithoutHead; i < monitors_.size(); ++i) {
        RECT shared{std::max(window.left, monitors_[i].left),
                    std::max(window.top, monitors_[i].top),
                    std::min(window.right, monitors_[i].right),
                    std::min(window.bottom, monitors_[i].bottom)};
        if (shared.right <= shared.left || shared.bottom <= shared.top) {
            continue;  // not in this window: nothing to show there
        }
        // Converts to window coordinates. Example: a window at x 1920, 3840 wide, and a monitor
        // spanning x 3840 to 5760 share x 3840 to 5760, which in window coordinates is x 1920 to
        // 3840.
        RECT area{shared.left - window.left, shared.top - window.top, shared.right - window.left,
                  shared.bottom - window.top};
        RECT place = fitKeepingAspect(pictureWidth, pictureHeight, area);
        if (place.right > place.left && place.bottom > place.top) {
            pictures.push_back(place);
        }
    }
    return pictures;
}

}  // namespace kestravo
