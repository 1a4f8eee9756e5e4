// The one line on standard error that tells the user why a run could not use its settings,
// next to the breadcrumb in the settings file: what failed, the key behind it and the
// settings file actually used.
#pragma once

#include <string>

namespace kestravo {

// Where the setting with this key came from for this run: "--display on the command line"
// (or "--size", a headless run's own size), ""Display" in PATH", or ""Display" not set in
// PATH" (its default).
std::string settingSource(const char* key, const std::string& iniPath);

// Prints "kestravo: FAILURE (SOURCE)" with the key's source, or "kestravo: FAILURE (PATH)"
// without a key.
void reportSettingsFailure(const std::string& failure, const char* key, const std::string& iniPath);

}  // namespace kestravo
