// Basic value types shared by the whole program: result codes, colours, rectangles.
// They mirror the small vocabulary the show's code is written in (HRESULT-style results,
// 32-bit ARGB colours) without depending on any platform header.
#pragma once

#include <cstdint>

namespace kestravo {

using HRESULT = std::int32_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using ULONG = unsigned long;
using BOOL = int;
// A window handle: an X11 window id, or the id of a virtual (headless) window.
using HWND = std::uintptr_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);

inline bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
inline bool FAILED(HRESULT hr) {
    return hr < 0;
}

// 32-bit colour, 8 bits per channel: alpha in bits 24..31, red 16..23, green 8..15, blue 0..7.
using D3DCOLOR = std::uint32_t;

constexpr D3DCOLOR D3DCOLOR_ARGB(int a, int r, int g, int b) {
    return (static_cast<D3DCOLOR>(a & 0xff) << 24) | (static_cast<D3DCOLOR>(r & 0xff) << 16) |
           (static_cast<D3DCOLOR>(g & 0xff) << 8) | static_cast<D3DCOLOR>(b & 0xff);
}

struct RECT {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

// Reference counting of the objects the graphics layer hands out: each object starts with
// one reference owned by whoever created or fetched it; Release() drops it.
class IUnknownLike {
  public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

  protected:
    virtual ~IUnknownLike() = default;
};

// Releases a device object and nulls the pointer (no-op on null).
template <typename T>
void safeRelease(T*& object) {
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

}  // namespace kestravo
