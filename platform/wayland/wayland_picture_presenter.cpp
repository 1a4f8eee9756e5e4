#include "platform/wayland/wayland_picture_presenter.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/wayland/wayland_surfaces.h"

namespace kestravo {

// One wl_buffer of XRGB8888 pixels (the words 0x00RRGGBB of a CPU picture) in a memory file
// of its own, shared with the compositor.
struct WaylandPicturePresenter::ShmBuffer {
    wl_buffer* buffer = nullptr;
    std::uint32_t* pixels = nullptr;
    std::size_t bytes = 0;
    int width = 0, height = 0;
    bool held = false;  // attached, and not yet released by the compositor

    static std::unique_ptr<ShmBuffer> make(wl_shm* shm, int width, int height);
    static void released(void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->held = false; }
    static const wl_buffer_listener listener;
    ~ShmBuffer() {
        if (buffer != nullptr) {
            wl_buffer_destroy(buffer);
        }
        if (pixels != nullptr) {
            munmap(pixels, bytes);
        }
    }
    std::uint32_t* row(int y) { return pixels + std::size_t(y) * std::size_t(width); }
};

const wl_buffer_listener WaylandPicturePresenter::ShmBuffer::listener = {released};

std::unique_ptr<WaylandPicturePresenter::ShmBuffer> WaylandPicturePresenter::ShmBuffer::make(
    wl_shm* shm, int width, int height) {
    // A pool's size is a 32-bit signed number of bytes.
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    if (shm == nullptr || width <= 0 || height <= 0 ||
        bytes > std::size_t(std::numeric_limits<std::int32_t>::max())) {
        return nullptr;
    }
    int fd = memfd_create("kestravo-picture", MFD_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    auto made = std::make_unique<ShmBuffer>();
    made->width = width;
    made->height = height;
    if (ftruncate(fd, off_t(bytes)) == 0) {
        void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (memory != MAP_FAILED) {
            made->pixels = static_cast<std::uint32_t*>(memory);
            made->bytes = bytes;
            wl_shm_pool* pool = wl_shm_create_pool(shm, fd, std::int32_t(bytes));
            made->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4,
                                                     WL_SHM_FORMAT_XRGB8888);
            wl_shm_pool_destroy(pool);
        }
    }
    close(fd);
    if (made->buffer == nullptr) {
        return nullptr;
    }
    wl_buffer_add_listener(made->buffer, &listener, made.get());
    return made;
}

WaylandPicturePresenter::WaylandPicturePresenter(WaylandScreens& screens, wl_display* display,
                                                 wl_shm* shm, HWND window, HeadPlacement placement)
    : screens_(screens), display_(display), shm_(shm), placer_(window, placement) {}

// A buffer still held is destroyed all the same: the compositor keeps what it shows.
WaylandPicturePresenter::~WaylandPicturePresenter() = default;

WaylandPicturePresenter::ShmBuffer* WaylandPicturePresenter::freeBuffer(int width, int height,
                                                                        bool* failed) {
    for (std::unique_ptr<ShmBuffer>& buffer : buffers_) {
        if (buffer != nullptr && (buffer->width != width || buffer->height != height)) {
            buffer.reset();  // of a size the surface had before
        }
    }
    for (std::unique_ptr<ShmBuffer>& buffer : buffers_) {
        if (buffer == nullptr) {
            buffer = ShmBuffer::make(shm_, width, height);
            *failed = buffer == nullptr;
            return buffer.get();
        }
        if (!buffer->held) {
            return buffer.get();
        }
    }
    return nullptr;
}

bool WaylandPicturePresenter::present(const CpuPicture& picture) {
    if (picture.pixels == nullptr || picture.width == 0 || picture.height == 0 ||
        picture.pitch < std::size_t(picture.width) * 4 || picture.pitch % 4 != 0) {
        return false;
    }
    if (!screens_.alive() || screens_.surfaceOf(placer_.window()) == nullptr) {
        return false;
    }
    if (!placer_.place()) {
        return screens_.alive();  // nothing to show on this head now
    }
    // Placing may have given the surface another role: it is looked up after.
    WaylandSurface* surface = screens_.surfaceOf(placer_.window());
    if (surface == nullptr || !surface->configured) {
        return surface != nullptr;  // on no output now
    }
    RECT area{};
    if (!placer_.pictureRect(picture.width, picture.height, surface->width, surface->height,
                             &area)) {
        return true;  // an empty surface or monitor
    }
    bool failed = false;
    ShmBuffer* buffer = freeBuffer(surface->width, surface->height, &failed);
    if (buffer == nullptr) {
        return !failed;  // both held: this frame is not sent
    }
    places_.assign(1, area);
    for (const RECT& more : placer_.picturesForMonitorsWithoutHead(
             picture.width, picture.height, surface->width, surface->height)) {
        places_.push_back(more);
    }
    scalers_.resize(places_.size());
    const bool filled = places_.size() == 1 && area.left == 0 && area.top == 0 &&
                        area.right == buffer->width && area.bottom == buffer->height;
    if (!filled) {
        // Whatever of the surface the picture leaves is black.
        std::fill(buffer->pixels, buffer->pixels + buffer->bytes / 4, 0u);
    }
    const std::size_t pitch = std::size_t(buffer->width) * 4;
    for (std::size_t i = 0; i < places_.size(); ++i) {
        const RECT& place = places_[i];
        if (place.left < 0 || place.top < 0 || place.right > buffer->width ||
            place.bottom > buffer->height) {
            continue;  // placed in the surface, always; never written past the buffer
        }
        scalers_[i].scale(picture, buffer->row(place.top) + place.left, pitch,
                          place.right - place.left, place.bottom - place.top);
    }
    wl_surface_attach(surface->surface, buffer->buffer, 0, 0);
    wl_surface_damage(surface->surface, 0, 0, buffer->width, buffer->height);
    wl_surface_commit(surface->surface);
    buffer->held = true;
    wl_display_flush(display_);  // on its way now, not when the message loop next reads
    return screens_.alive();
}

std::unique_ptr<PicturePresenter> WaylandScreens::picturePresenter(HWND window,
                                                                   HeadPlacement placement) {
    if (connection_.shm() == nullptr) {
        return nullptr;
    }
    return std::make_unique<WaylandPicturePresenter>(*this, connection_.display(),
                                                     connection_.shm(), window, placement);
}

}  // namespace kestravo
