#include "platform/present/x11_picture_presenter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>

#include "platform/d3d9/display.h"
#include "platform/d3d9/display_internal.h"
#include "platform/d3d9/x11_connection.h"
#include "platform/present/x11_image.h"

namespace kestravo {

namespace {

bool sharedMemoryTurnedOff() {
    const char* noShm = std::getenv("KESTRAVO_NO_SHM");
    return noShm != nullptr && std::strcmp(noShm, "1") == 0;
}

}  // namespace

// What drawing into the window needs, made on the first picture for the connection in use.
struct X11PicturePresenter::WindowLook {
    ::Display* display;
    int generation;
    Visual* visual;
    int depth;
    GC gc;
};

X11PicturePresenter::X11PicturePresenter(HWND window, HeadPlacement placement,
                                         bool allowSharedMemory)
    : placer_(window, placement), allowShared_(allowSharedMemory && !sharedMemoryTurnedOff()) {}

X11PicturePresenter::~X11PicturePresenter() {
    bool alive = look_ != nullptr && look_->display == x11Connection() &&
                 look_->generation == displayGeneration();
    forgetServer(alive);
}

void X11PicturePresenter::forgetServer(bool displayAlive) {
    if (image_ != nullptr && !displayAlive) {
        image_->forgetDisplay();
    }
    image_.reset();
    if (look_ != nullptr && displayAlive) {
        XFreeGC(look_->display, look_->gc);
    }
    look_.reset();
}

bool X11PicturePresenter::connect() {
    ::Display* display = x11Connection();
    if (look_ != nullptr &&
        (look_->display != display || look_->generation != displayGeneration())) {
        forgetServer(false);  // that connection is closed or lost
    }
    if (display == nullptr) {
        return false;
    }
    if (look_ != nullptr) {
        return true;
    }
    auto window = ::Window(placer_.window());
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0 || isDisplayLost()) {
        return false;
    }
    // Pixels are colours themselves only in these two classes (a colour-mapped visual of
    // 8 bits is not served).
    if (attributes.visual == nullptr ||
        (attributes.visual->c_class != TrueColor && attributes.visual->c_class != DirectColor)) {
        return false;
    }
    GC gc = XCreateGC(display, window, 0, nullptr);
    look_.reset(
        new WindowLook{display, displayGeneration(), attributes.visual, attributes.depth, gc});
    return true;
}

bool X11PicturePresenter::ensureImage(int width, int height) {
    if (image_ != nullptr && image_->width() == width && image_->height() == height) {
        return true;
    }
    image_.reset();
    image_ = X11Image::make(look_->display, look_->visual, look_->depth, width, height,
                            allowShared_ && !sharedRefused_, &sharedRefused_);
    return image_ != nullptr;
}

void X11PicturePresenter::fillBars(const RECT& picture, int windowWidth, int windowHeight) {
    auto band = [](int left, int top, int right, int bottom) {
        return XRectangle{static_cast<short>(left), static_cast<short>(top),
                          static_cast<unsigned short>(right - left),
                          static_cast<unsigned short>(bottom - top)};
    };
    const XRectangle bands[4] = {
        band(0, 0, windowWidth, picture.top),
        band(0, picture.bottom, windowWidth, windowHeight),
        band(0, picture.top, picture.left, picture.bottom),
        band(picture.right, picture.top, windowWidth, picture.bottom),
    };
    XRectangle bars[4];
    int count = 0;
    for (const XRectangle& bar : bands) {
        if (bar.width > 0 && bar.height > 0) {
            bars[count++] = bar;
        }
    }
    if (count > 0) {
        XSetForeground(look_->display, look_->gc, image_->black());
        XFillRectangles(look_->display, ::Window(placer_.window()), look_->gc, bars, count);
    }
}

bool X11PicturePresenter::present(const CpuPicture& picture) {
    if (picture.pixels == nullptr || picture.width == 0 || picture.height == 0 ||
        picture.pitch < std::size_t(picture.width) * 4 || picture.pitch % 4 != 0) {
        return false;
    }
    int headlessWidth = 0, headlessHeight = 0;
    if (headlessWindowSize(placer_.window(), &headlessWidth, &headlessHeight)) {
        return true;  // a headless window: the picture stays where the device keeps it
    }
    if (!connect()) {
        return false;
    }
    ::Display* display = look_->display;
    auto window = ::Window(placer_.window());
    if (!placer_.place()) {
        return !isDisplayLost();  // nothing to show on this head now
    }
    // A round trip for the window's size now. Its reply also says that the server has done
    // with the last picture, so that a shared image may be written again.
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth) == 0 ||
        isDisplayLost()) {
        return false;
    }
    RECT area{};
    if (!placer_.pictureRect(picture.width, picture.height, int(width), int(height), &area)) {
        return true;  // an empty window or monitor
    }
    const int areaWidth = area.right - area.left, areaHeight = area.bottom - area.top;
    if (!ensureImage(areaWidth, areaHeight)) {
        return false;
    }
    fillBars(area, int(width), int(height));
    scaler_.scale(picture, image_->pixels(), image_->pitch(), areaWidth, areaHeight,
                  image_->black());
    image_->put(window, look_->gc, area.left, area.top);
    transport_ = image_->shared() ? Transport::sharedMemory : Transport::putImage;
    XFlush(display);
    return !isDisplayLost();
}

}  // namespace kestravo
