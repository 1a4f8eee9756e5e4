// The flash of a burst: three sprites of the flash texture, green in the middle and red and
// blue a little to either side, so the flash shows a colour fringe.
#pragma once

#include "platform/d3d9/d3d9.h"

namespace kestravo {

class BurstelPainter;

// offset is the fringe's shift as a share of size; a negative offset mirrors it.
void drawBurstFlash(IDirect3DDevice9* device, BurstelPainter* painter, D3DXVECTOR3 position,
                    float intensity, float size, float offset);

}  // namespace kestravo
