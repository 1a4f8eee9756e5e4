// The firework sprite pictures and the small textures beside them. Sprites are grey (the
// firework shaders use the red channel as alpha) and fall to black before the border so an
// additive quad never shows its square edge.
#pragma once

#include "tools/resgen/image.h"

namespace kestravo::resgen {

Image makeSoftGlow();      // img/burstel0.bmp, 50 x 50
Image makeGroundNoise();   // img/burstel1.bmp, 100 x 100, grey 64..104, tiles seamlessly
Image makeUniformGrey();   // img/White.bmp, 5 x 5, grey 43
Image makeGlint();         // img/burstel2.bmp, 100 x 100, eight-pointed
Image makeHorizonStrip();  // img/burstel3.bmp, 200 x 3, blue band around the middle
Image makeDotBurst();      // img/burstel4.bmp, 100 x 100, grainy burst of dots
Image makeSmokePuff();     // img/burstel5.bmp, 200 x 200
Image makeFlashGlow();     // img/flash.bmp, 63 x 63

}  // namespace kestravo::resgen
