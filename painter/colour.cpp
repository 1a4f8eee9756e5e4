/*
 * Maps a palette row to an opaque colour; the table holds nine RGB rows.
 */
#include "painter/colour.h"

namespace kestravo {

Colour PickColour(int index) {
    static const float palette[9][3] = {
        {200, 170, 120}, {170, 170, 200}, {255, 255, 255}, {255, 150, 150}, {255, 255, 150},
        {150, 255, 150}, {150, 255, 255}, {150, 150, 255}, {255, 150, 205},
    };
    // Index 11 gives row 2; -9 gives row 0, not black.
    int row = index % 9;
    if (row < 0) {
        return {0.0f, 0.0f, 0.0f, 255.0f};
    }
    return {palette[row][0], palette[row][1], palette[row][2], 255.0f};
}

}  // namespace kestravo
