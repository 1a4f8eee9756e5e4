#include "platform/d3d9/head_placement.h"

#include "platform/d3d9/display.h"
#include "platform/d3d9/display_internal.h"
#include "platform/d3d9/picture_placement.h"

namespace kestravo {

namespace {

bool sameArea(const std::optional<RECT>& a, const std::optional<RECT>& b) {
    if (!a || !b) {
        return !a && !b;
    }
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

}  // namespace

bool HeadPlacer::place() {
    if (!placement_.fullScreen) {
        return true;  // a window of its own: nothing to look at
    }
    monitors_ = monitorAreas();
    const RECT* monitor =
        placement_.adapter < monitors_.size() ? &monitors_[placement_.adapter] : nullptr;
    if (placement_.placesWindow) {
        std::optional<RECT> wanted = monitor ? std::optional(*monitor) : std::nullopt;
        if (!placed_ || !sameArea(wanted, placedOver_)) {
            placeWindow(window_, monitor);
            placedOver_ = wanted;
            placed_ = true;
        }
    }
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
    return picture->right > picture->left && picture->bottom > picture->top;
}

}  // namespace kestravo
