// Every draw pass of the firework manager in the order of a frame of the render host, without
// the render targets between them: for the runs that drive the show without a host (the show
// fingerprint, the show benchmark, the soak).
#pragma once

#include "director/firework_manager.h"

namespace kestravo {

inline void drawEveryPass(FireworkManager& manager, IDirect3DDevice9* device,
                          BurstelPainter* painter) {
    manager.drawSceneLights(device, painter);
    manager.drawMirrored(device, painter);
    manager.drawRibbons(device, painter);
    manager.drawMain(device, painter);
    manager.drawRibbons(device, painter);
    manager.drawSmoke(device, painter);
    manager.drawSmokeLights(device, painter);
}

}  // namespace kestravo
