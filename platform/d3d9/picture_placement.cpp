/*
 * Does the rectangle arithmetic for full-screen pictures: headArea chooses which part of a window
 * a head gets, and fitKeepingAspect places the picture inside that part. Intersections are taken
 * in root coordinates and turned into window coordinates last. Areas and scaled sizes use 64-bit
 * products so that large sizes do not overflow 32 bits.
 */
#include "platform/d3d9/picture_placement.h"

#include <algorithm>
#include <cstdint>

namespace kestravo {

namespace {

RECT intersection(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

std::int64_t areaOf(const RECT& r) {
    // Empty or inverted rectangles, such as the intersection of two that do not meet, count as
    // area 0.
    if (r.right <= r.left || r.bottom <= r.top) {
        return 0;
    }
    return std::int64_t(r.right - r.left) * std::int64_t(r.bottom - r.top);
}

RECT relativeTo(const RECT& r, const RECT& window) {
    return RECT{r.left - window.left, r.top - window.top, r.right - window.left,
                r.bottom - window.top};
}

}  // namespace

RECT headArea(const RECT& window, const std::vector<RECT>& monitors, std::size_t adapter) {
    if (adapter < monitors.size()) {
        RECT own = intersection(window, monitors[adapter]);
        if (areaOf(own) > 0) {
            return relativeTo(own, window);
        }
    }
    // Falls back to the largest overlap; strict comparison keeps the earlier monitor on a tie.
    // With no overlap, best stays the window itself, which becomes 0, 0, width, height.
    RECT best = window;
    std::int64_t bestArea = 0;
    for (const RECT& monitor : monitors) {
        RECT shared = intersection(window, monitor);
        if (areaOf(shared) > bestArea) {
            best = shared;
            bestArea = areaOf(shared);
        }
    }
    return relativeTo(best, window);
}

RECT fitKeepingAspect(UINT width, UINT height, const RECT& area) {
    std::int64_t areaWidth = std::max(0, area.right - area.left);
    std::int64_t areaHeight = std::max(0, area.bottom - area.top);
    // An empty result sits at the area's top-left corner.
    if (width == 0 || height == 0 || areaWidth == 0 || areaHeight == 0) {
        return RECT{area.left, area.top, area.left, area.top};
    }
    // Full width unless that makes the picture too tall; sizes rounded to the nearest pixel.
    std::int64_t fitWidth = areaWidth;
    // Rounds width-scaled height to the nearest pixel: a 640x480 picture in 1920x1080 gives
    // (1920*480*2+640)/1280 = 1440, too tall, so the height becomes 1080 and the width
    // (1080*640*2+480)/960 = 1440, placed at left 240.
    std::int64_t fitHeight = (areaWidth * height * 2 + width) / (2 * std::int64_t(width));
    if (fitHeight > areaHeight) {
        fitHeight = areaHeight;
        fitWidth = (areaHeight * width * 2 + height) / (2 * std::int64_t(height));
    }
    auto left = std::int32_t(area.left + (areaWidth - fitWidth) / 2);
    auto top = std::int32_t(area.top + (areaHeight - fitHeight) / 2);
    return RECT{left, top, left + std::int32_t(fitWidth), top + std::int32_t(fitHeight)};
}

}  // namespace kestravo
