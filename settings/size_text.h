// Sizes in the settings file: "Display" is "W x H" (blanks around the x optional), "Buffer"
// is "WxH" (none before the x). Read as the C library's scanf reads "%d x %d" and "%dx%d",
// except that a number too large for an int is not a number: it ends the reading there, like
// any other text that is not one, so an impossible size is refused rather than wrapped.
#pragma once

#include <string_view>

namespace kestravo {

enum class SizeSeparator { BlanksAllowed, Tight };

// Stores the width once it is read, and the height once the separator and height are read;
// a field that is not reached keeps its value. Returns how many fields were stored.
int readSizeText(std::string_view text, SizeSeparator separator, int* width, int* height);

}  // namespace kestravo
