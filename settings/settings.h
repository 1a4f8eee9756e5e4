// The user's settings, read once at start from the settings file, and the location of the
// last recorded failure (the debug breadcrumb).
#pragma once

#include <cstdint>

namespace kestravo {

struct Settings {
    std::int32_t showLevel = 0;      // "Burstel" after the range rule, plus 2 (2..12)
    std::int32_t particleLevel = 0;  // "Particle" after the range rule (0..10)
    bool flash = false;
    bool back = false;
    bool smoke = false;
    bool reflect = false;
    bool multiHead = false;
    bool effect = false;
    std::int32_t displayWidth = 0;
    std::int32_t displayHeight = 0;
    std::int32_t bufferWidth = 0;
    std::int32_t bufferHeight = 0;
};

// The last recorded failure: module name, source extension and line. "OK" until a failure.
struct ErrorLocation {
    std::int32_t line = 0;
    char name[256] = "OK";
    char extension[256] = "";
};

ErrorLocation& errorLocation();

// Records a failure: the module's name and extension and the line, then posts the quit
// message with exit code 1. The caller carries on and decides what to return.
// sourcePath is the module's relative source path, e.g. ".\\ScreenMain.cpp".
void recordError(const char* sourcePath, int line);

}  // namespace kestravo
