// Reading the settings file into the Settings record, and the debug breadcrumb in its
// "debug" section ("File", "Line"): "START" while a run is going, the last recorded failure
// (or "OK") after a clean shutdown.
#pragma once

#include <string>

#include "settings/settings.h"

namespace kestravo {

// Reads section "main" in the program's order: "Burstel", "Particle", the six flags,
// "Display" (displayDefault when missing) and "Buffer". Sizes that cannot be parsed leave
// their fields as they were.
void readSettings(const char* iniPath, const char* displayDefault, Settings* settings);

// Stars of the sky for a show level.
int starCountFor(int showLevel);

// Both return false when the file could not be written (errno tells why).
bool writeBreadcrumb(const std::string& iniPath, const char* file, int line);
// "File" = the last failure's name and extension (or "OK"), "Line" = its line.
bool writeBreadcrumbEnd(const std::string& iniPath);

}  // namespace kestravo
