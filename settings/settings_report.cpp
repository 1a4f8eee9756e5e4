#include "settings/settings_report.h"

#include <cstdio>

namespace kestravo {

void reportSettingsFailure(const std::string& failure, const char* key,
                           const std::string& iniPath) {
    const std::string path = iniPath.empty() ? "no settings file" : iniPath;
    if (key != nullptr) {
        std::fprintf(stderr, "kestravo: %s (\"%s\" in %s)\n", failure.c_str(), key, path.c_str());
    } else {
        std::fprintf(stderr, "kestravo: %s (%s)\n", failure.c_str(), path.c_str());
    }
}

}  // namespace kestravo
