// An image of one size that the X server can put into windows of one visual: in a shared
// memory segment (MIT-SHM) when that is allowed and the server takes it, otherwise in the
// process's own memory, sent with every put (a remote display). Made once per size.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kestravo {

class X11Image {
  public:
    // Null when no image can be made (a visual without red, green and blue masks, or no
    // memory). *sharedRefused turns true when the server refused the shared segment; the image
    // is then made in the process's memory.
    static std::unique_ptr<X11Image> make(::Display* display, Visual* visual, int depth, int width,
                                          int height, bool tryShared, bool* sharedRefused);
    ~X11Image();
    X11Image(const X11Image&) = delete;
    X11Image& operator=(const X11Image&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    bool shared() const { return shared_; }
    // The value of a black pixel (with the alpha bits of a 32-bit visual set: opaque).
    std::uint32_t black() const { return opaqueBits_; }

    // Where the picture is written: 0x00RRGGBB words (ORed with black()), rows pitch() bytes
    // apart. For a visual of another layout this is a staging copy that put() converts.
    std::uint32_t* pixels() { return direct_ ? words() : staging_.data(); }
    std::size_t pitch() const { return direct_ ? std::size_t(image_->bytes_per_line) : rowBytes(); }

    // Sends the image to the drawable at (x, y). Before pixels() is written again the server
    // must have read a shared image: a round trip (any request with a reply) after the put
    // makes sure.
    void put(Drawable drawable, GC gc, int x, int y);

    // The display has gone: frees the memory without a word to the server.
    void forgetDisplay() { display_ = nullptr; }

  private:
    X11Image(::Display* display, XImage* image, int width, int height);
    std::uint32_t* words() { return reinterpret_cast<std::uint32_t*>(image_->data); }
    std::size_t rowBytes() const { return std::size_t(width_) * 4; }
    void describeLayout();
    void convertStaging();

    ::Display* display_;
    XImage* image_;
    int width_, height_;
    bool shared_ = false;
    XShmSegmentInfo segment_{};
    std::vector<char> ownMemory_;  // the image's pixels when not shared
    bool direct_ = false;          // the image's own pixels are 0x00RRGGBB words
    std::uint32_t opaqueBits_ = 0;
    std::vector<std::uint32_t> staging_;
    int shifts_[3] = {};  // red, green, blue: where each channel's top bit goes...
    int bits_[3] = {};    // ...and how many bits it keeps
};

}  // namespace kestravo
