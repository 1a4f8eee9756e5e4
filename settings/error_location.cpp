/*
 * Fills the one shared failure record from a source path and line, then posts the quit message
 * with code 1. errorLocation's function-local static is that record, so every caller sees the same
 * one, holding "OK" until recordError first runs.
 */
#include <cstring>
#include <string>

#include "platform/system/messages.h"
#include "settings/settings.h"

namespace kestravo {

ErrorLocation& errorLocation() {
    static ErrorLocation location;
    return location;
}

void recordError(const char* sourcePath, int line) {
    ErrorLocation& location = errorLocation();
    location.line = line;

    // Keep the file-name part and the extension; drive and folders are dropped.
    std::string path = sourcePath != nullptr ? sourcePath : "";
    // For ".\\ScreenMain.cpp" the file is "ScreenMain.cpp", which splits at its last dot into name
    // "ScreenMain" and extension ".cpp".
    std::size_t slash = path.find_last_of("\\/:");
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t dot = file.find_last_of('.');
    std::string name = dot == std::string::npos ? file : file.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : file.substr(dot);

    // Copying at most size minus one bytes and then writing the terminator cuts a long part to 255
    // characters.
    std::strncpy(location.name, name.c_str(), sizeof(location.name) - 1);
    location.name[sizeof(location.name) - 1] = '\0';
    std::strncpy(location.extension, extension.c_str(), sizeof(location.extension) - 1);
    location.extension[sizeof(location.extension) - 1] = '\0';

    PostQuitMessage(1);
}

}  // namespace kestravo
