/*
 * Presents CPU pictures in an X11 window. connect() records the window's visual and creates a GC
 * for the connection in use. ensureImage() keeps one X11Image per picture rectangle. present()
 * gets the rectangles from the placer, blacks out the rest of the window, scales the picture into
 * each image and puts it. On each call the connection and its generation are compared with those
 * recorded, and when either changed, everything made for the old server is dropped without sending
 * it requests. A refusal of shared memory is kept in sharedRefused_, so later images go straight
 * to plain memory.
 */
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

// Only the exact value "1" turns shared memory off.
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
    // The GC may be freed only on the connection it was made on. If that connection was replaced
    // or lost, the images only forget it.
    bool alive = look_ != nullptr && look_->display == x11Connection() &&
                 look_->generation == displayGeneration();
    forgetServer(alive);
}

void X11PicturePresenter::forgetServer(bool displayAlive) {
    for (Place& place : places_) {
        // forgetDisplay() keeps an image's destructor from sending requests to a server that has
        // gone.
        if (place.image != nullptr && !displayAlive) {
            place.image->forgetDisplay();
        }
    }
    places_.clear();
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
    // The GC is created with default values; fillBars() later sets its foreground and clip.
    GC gc = XCreateGC(display, window, 0, nullptr);
    look_.reset(
        new WindowLook{display, displayGeneration(), attributes.visual, attributes.depth, gc});
    return true;
}

// Image i belongs to picture rectangle i and is remade only when that rectangle's size changes.
// sharedRefused_ is both the guard and the output, so one refusal stops every later attempt.
bool X11PicturePresenter::ensureImage(std::size_t index, int width, int height) {
    if (places_.size() <= index) {
        places_.resize(index + 1);
    }
    std::unique_ptr<X11Image>& image = places_[index].image;
    if (image != nullptr && image->width() == width && image->height() == height) {
        return true;
    }
    image.reset();
    image = X11Image::make(look_->display, look_->visual, look_->depth, width, height,
                           allowShared_ && !sharedRefused_, &sharedRefused_);
    return image != nullptr;
}

// Everything of the window that no picture covers is black.
void X11PicturePresenter::fillBars(const std::vector<RECT>& pictures, int windowWidth,
                                   int windowHeight) {
    auto rectangle = [](const RECT& r) {
        return XRectangle{static_cast<short>(r.left), static_cast<short>(r.top),
                          static_cast<unsigned short>(r.right - r.left),
                          static_cast<unsigned short>(r.bottom - r.top)};
    };
    Region bars = XCreateRegion();
    Region shown = XCreateRegion();
    // Example: for an 800x600 window with one picture at {100, 0, 700, 600}, the bars are the
    // 100-pixel strips on the left and right.
    XRectangle window = rectangle(RECT{0, 0, windowWidth, windowHeight});
    XUnionRectWithRegion(&window, bars, bars);
    for (const RECT& picture : pictures) {
        XRectangle place = rectangle(picture);
        XUnionRectWithRegion(&place, shown, shown);
    }
    XSubtractRegion(bars, shown, bars);
    // The fill covers the whole window, but the clip region limits it to the bars. The clip is
    // removed afterwards so that the following puts are not clipped.
    if (XEmptyRegion(bars) == 0) {
        // All images use the window's visual, so the first image's black suits every bar.
        XSetForeground(look_->display, look_->gc, places_.front().image->black());
        XSetRegion(look_->display, look_->gc, bars);
        XFillRectangle(look_->display, ::Window(placer_.window()), look_->gc, 0, 0,
                       unsigned(windowWidth), unsigned(windowHeight));
        XSetClipMask(look_->display, look_->gc, None);
    }
    XDestroyRegion(shown);
    XDestroyRegion(bars);
}

bool X11PicturePresenter::present(const CpuPicture& picture) {
    // A pitch shorter than a row of 4-byte pixels, or not a multiple of 4, would put row() off
    // pixel boundaries.
    if (picture.pixels == nullptr || picture.width == 0 || picture.height == 0 ||
        picture.pitch < std::size_t(picture.width) * 4 || picture.pitch % 4 != 0) {
        return false;
    }
    int headlessWidth = 0, headlessHeight = 0;
    // The headless check comes before connect(), so a headless window needs no X connection.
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
    // The first rectangle is this head's. The others are for monitors without a head of their own,
    // and all show the same picture scaled.
    if (!placer_.pictureRect(picture.width, picture.height, int(width), int(height), &area)) {
        return true;  // an empty window or monitor
    }
    std::vector<RECT> pictures = {area};
    for (const RECT& more : placer_.picturesForMonitorsWithoutHead(picture.width, picture.height,
                                                                   int(width), int(height))) {
        pictures.push_back(more);
    }
    // Every image is made before anything is drawn, so a failure leaves the window as it was.
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        if (!ensureImage(i, pictures[i].right - pictures[i].left,
                         pictures[i].bottom - pictures[i].top)) {
            return false;
        }
    }
    // Drops the images of rectangles left over from a frame that had more of them.
    places_.resize(pictures.size());
    fillBars(pictures, int(width), int(height));
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        X11Image& image = *places_[i].image;
        // Each scaler stays with its place, so its tables survive between frames of the same size.
        places_[i].scaler.scale(picture, image.pixels(), image.pitch(), image.width(),
                                image.height(), image.black());
        image.put(window, look_->gc, pictures[i].left, pictures[i].top);
    }
    // The transport is taken from the first image only.
    transport_ = places_.front().image->shared() ? Transport::sharedMemory : Transport::putImage;
    // XFlush sends the puts without waiting. The XGetGeometry round trip of the next present() is
    // what frees a shared image to be written again.
    XFlush(display);
    return !isDisplayLost();
}

}  // namespace kestravo
