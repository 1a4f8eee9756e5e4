// Colours of the show: four floats on a 0..255 scale, and the nine-colour palette.
#pragma once

namespace kestravo {

// Red, green, blue, alpha on a 0..255 scale; the painter divides by 255.
struct Colour {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 0.0f;
};

// The palette: row index % 9 (the remainder keeps the index's sign); a negative remainder
// gives black. Alpha is always 255.
Colour PickColour(int index);

}  // namespace kestravo
