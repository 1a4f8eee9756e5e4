// What the user is told when the settings file cannot be written: the file and the reason.
#pragma once

#include <string>

namespace kestravo {

// error is the errno of the failed write (0 when it is not known).
std::string settingsFileFailure(const std::string& path, int error);

}  // namespace kestravo
