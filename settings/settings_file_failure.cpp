/*
 * Builds the user's message for a failed settings write, naming the file, or that none was found,
 * and settingsWriteProblem's reason.
 */
#include "settings/settings_file_failure.h"

#include "platform/system/profile.h"

namespace kestravo {

std::string settingsFileFailure(const std::string& path, int error) {
    std::string file = path.empty() ? "(no settings file could be found for this program)" : path;
    return "Kestravo cannot write its settings file " + file + ": " +
           settingsWriteProblem(path, error);
}

}  // namespace kestravo
