/*
 * Checks and completes one D3DPRESENT_PARAMETERS block per head in place. Heads are walked in
 * order, with head i paired to adapter firstAdapter + i, and the first head that cannot be settled
 * ends the walk with false.
 */
#include "platform/d3d9/present_parameters.h"

#include <algorithm>

namespace kestravo {

bool settlePresentParameters(std::vector<D3DPRESENT_PARAMETERS>& heads, HWND focusWindow,
                             const std::vector<AdapterInfo>& adapters, UINT firstAdapter,
                             UINT maxSize) {
    if (heads.empty()) {
        return false;
    }
    // Heads before a failing one are already completed, and the failing head may be partly filled,
    // so on false the blocks mix settled and caller values.
    for (std::size_t i = 0; i < heads.size(); ++i) {
        D3DPRESENT_PARAMETERS& p = heads[i];
        // Example: firstAdapter 1 with three heads uses adapters 1, 2 and 3, so adapters needs at
        // least four entries.
        UINT adapter = firstAdapter + UINT(i);
        if (adapter >= adapters.size()) {
            return false;
        }
        // Only head 0 may fall back to the focus window; any other head without its own
        // hDeviceWindow fails.
        HWND window = p.hDeviceWindow != 0 ? p.hDeviceWindow : (i == 0 ? focusWindow : 0);
        RECT rect{};
        if (window == 0 || !getWindowRect(window, &rect)) {
            return false;
        }
        if (p.Windowed) {
            if (p.BackBufferWidth == 0) {
                p.BackBufferWidth = UINT(std::max(0, rect.right - rect.left));
            }
            if (p.BackBufferHeight == 0) {
                p.BackBufferHeight = UINT(std::max(0, rect.bottom - rect.top));
            }
            if (p.BackBufferFormat == D3DFMT_UNKNOWN) {
                p.BackBufferFormat = adapters[adapter].currentMode.Format;
            }
        }
        // Full screen never changes the monitor's mode: a back buffer of another size than the
        // monitor's is scaled onto it, keeping its aspect, when it is presented.
        if (p.BackBufferFormat != D3DFMT_X8R8G8B8 && p.BackBufferFormat != D3DFMT_A8R8G8B8) {
            return false;
        }
        // A zero size here is a full-screen block left at 0, or a window with no area.
        if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0 || p.BackBufferWidth > maxSize ||
            p.BackBufferHeight > maxSize) {
            return false;
        }
        if (p.EnableAutoDepthStencil && p.AutoDepthStencilFormat != D3DFMT_D16) {
            return false;
        }
        // A count of 0 is taken as one back buffer.
        p.BackBufferCount = std::max(1u, p.BackBufferCount);
        p.hDeviceWindow = window;
    }
    return true;
}

}  // namespace kestravo
