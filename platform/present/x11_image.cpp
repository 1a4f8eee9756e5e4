#include "platform/present/x11_image.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>

namespace kestravo {

namespace {

int trappedErrors = 0;

int trapError(::Display*, XErrorEvent*) {
    ++trappedErrors;
    return 0;
}

// Asks the server to attach the segment and waits for its answer: a server that cannot reach
// the segment (another machine, or a client it cannot identify and a segment only its owner
// may use) answers with an error, which is caught here instead of going to the usual handler.
bool attachSegment(::Display* display, XShmSegmentInfo* segment) {
    XSync(display, False);  // errors of earlier requests go where they always go
    trappedErrors = 0;
    auto previous = XSetErrorHandler(trapError);
    Bool sent = XShmAttach(display, segment);
    XSync(display, False);
    XSetErrorHandler(previous);
    return sent && trappedErrors == 0;
}

int lowestBit(unsigned long mask) {
    return mask == 0 ? 0 : std::countr_zero(mask);
}

}  // namespace

X11Image::X11Image(::Display* display, XImage* image, int width, int height)
    : display_(display), image_(image), width_(width), height_(height) {}

std::unique_ptr<X11Image> X11Image::make(::Display* display, Visual* visual, int depth, int width,
                                         int height, bool tryShared, bool* sharedRefused) {
    if (visual == nullptr || visual->red_mask == 0 || visual->green_mask == 0 ||
        visual->blue_mask == 0 || width <= 0 || height <= 0) {
        return nullptr;
    }
    if (tryShared && XShmQueryExtension(display)) {
        std::unique_ptr<X11Image> image(new X11Image(display, nullptr, width, height));
        XShmSegmentInfo& segment = image->segment_;
        image->image_ = XShmCreateImage(display, visual, unsigned(depth), ZPixmap, nullptr,
                                        &segment, unsigned(width), unsigned(height));
        if (image->image_ != nullptr) {
            std::size_t bytes = std::size_t(image->image_->bytes_per_line) * std::size_t(height);
            segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
            void* address = segment.shmid >= 0 ? shmat(segment.shmid, nullptr, 0) : nullptr;
            if (address != nullptr && address != reinterpret_cast<void*>(-1)) {
                segment.shmaddr = image->image_->data = static_cast<char*>(address);
                segment.readOnly = False;
                bool attached = attachSegment(display, &segment);
                // The segment goes once both sides have let it go, even if this process dies.
                shmctl(segment.shmid, IPC_RMID, nullptr);
                if (attached) {
                    image->shared_ = true;
                    image->describeLayout();
                    return image;
                }
                *sharedRefused = true;
                shmdt(address);
            } else if (segment.shmid >= 0) {
                shmctl(segment.shmid, IPC_RMID, nullptr);
            }
            image->image_->data = nullptr;
        }
        // The rest of the image goes with the object; fall back to one in our own memory.
    }
    XImage* plain = XCreateImage(display, visual, unsigned(depth), ZPixmap, 0, nullptr,
                                 unsigned(width), unsigned(height), 32, 0);
    if (plain == nullptr) {
        return nullptr;
    }
    std::unique_ptr<X11Image> image(new X11Image(display, plain, width, height));
    image->ownMemory_.resize(std::size_t(plain->bytes_per_line) * std::size_t(height));
    plain->data = image->ownMemory_.data();
    image->describeLayout();
    return image;
}

X11Image::~X11Image() {
    if (image_ == nullptr) {
        return;
    }
    if (shared_) {
        if (display_ != nullptr) {
            XShmDetach(display_, &segment_);
        }
        shmdt(segment_.shmaddr);
    }
    // The pixels and the segment's record are not Xlib's to free.
    image_->data = nullptr;
    image_->obdata = nullptr;
    XDestroyImage(image_);
}

void X11Image::describeLayout() {
    const XImage& image = *image_;
    const unsigned long colour = image.red_mask | image.green_mask | image.blue_mask;
    const unsigned long depthMask = image.depth >= 32 ? 0xFFFFFFFFul : (1ul << image.depth) - 1;
    opaqueBits_ = std::uint32_t(depthMask & ~colour);
    const int native = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    direct_ = image.bits_per_pixel == 32 && image.byte_order == native &&
              image.red_mask == 0xFF0000u && image.green_mask == 0xFF00u &&
              image.blue_mask == 0xFFu;
    if (!direct_) {
        staging_.resize(std::size_t(width_) * std::size_t(height_));
        const unsigned long masks[3] = {image.red_mask, image.green_mask, image.blue_mask};
        for (int c = 0; c < 3; ++c) {
            shifts_[c] = lowestBit(masks[c]);
            bits_[c] = std::popcount(masks[c]);
        }
    }
}

// Any other layout (16-bit colour, a server of the other byte order, 10-bit channels): each
// channel scaled to its mask, pixel by pixel. Slow, but such displays are rare.
void X11Image::convertStaging() {
    for (int y = 0; y < height_; ++y) {
        const std::uint32_t* row = staging_.data() + std::size_t(y) * std::size_t(width_);
        for (int x = 0; x < width_; ++x) {
            unsigned long pixel = opaqueBits_;
            for (int c = 0; c < 3; ++c) {
                unsigned long value = (row[x] >> (16 - 8 * c)) & 0xFFu;
                unsigned long top = (1ul << bits_[c]) - 1;
                pixel |= ((value * top + 127) / 255) << shifts_[c];
            }
            XPutPixel(image_, x, y, pixel);
        }
    }
}

void X11Image::put(Drawable drawable, GC gc, int x, int y) {
    if (display_ == nullptr) {
        return;
    }
    if (!direct_) {
        convertStaging();
    }
    if (shared_) {
        XShmPutImage(display_, drawable, gc, image_, 0, 0, x, y, unsigned(width_),
                     unsigned(height_), False);
    } else {
        XPutImage(display_, drawable, gc, image_, 0, 0, x, y, unsigned(width_), unsigned(height_));
    }
}

}  // namespace kestravo
