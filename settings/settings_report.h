// The one line on standard error that tells the user why a run could not use its settings,
// next to the breadcrumb in the settings file: what failed, the key behind it and the
// settings file actually used.
#pragma once

#include <string>

namespace kestravo {

// Prints "kestravo: FAILURE ("KEY" in PATH)", or "kestravo: FAILURE (PATH)" without a key.
void reportSettingsFailure(const std::string& failure, const char* key, const std::string& iniPath);

}  // namespace kestravo
