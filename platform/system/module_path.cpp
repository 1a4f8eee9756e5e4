// The program's own path and the settings file next to it (declared in profile.h).
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/system/profile.h"

namespace kestravo {
namespace {

constexpr const char* SETTINGS_FILE_NAME = "zefScr.ini";

bool copyIfFits(std::string_view text, char* buffer, std::size_t size) {
    if (text.size() >= size) {
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return true;
}

}  // namespace

DWORD GetModuleFileNameA(HMODULE, char* buffer, DWORD size) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    char path[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) {
        buffer[0] = '\0';
        return 0;
    }
    if (static_cast<DWORD>(length) >= size) {  // truncated, and says so by returning size
        std::memcpy(buffer, path, size - 1);
        buffer[size - 1] = '\0';
        return size;
    }
    std::memcpy(buffer, path, static_cast<std::size_t>(length));
    buffer[length] = '\0';
    return static_cast<DWORD>(length);
}

char* lstrcatA(char* target, const char* source) {
    if (target == nullptr || source == nullptr) {
        return nullptr;
    }
    return std::strcat(target, source);
}

bool settingsFilePath(char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) {
        return false;
    }
    const char* chosen = std::getenv("KESTRAVO_INI");
    if (chosen != nullptr && *chosen != '\0') {
        return copyIfFits(chosen, buffer, size);
    }
    char program[PATH_MAX];
    DWORD length = GetModuleFileNameA(GetModuleHandleA(nullptr), program, sizeof program);
    if (length == 0 || length >= sizeof program) {
        buffer[0] = '\0';
        return false;
    }
    std::string_view folder(program, length);
    folder = folder.substr(0, folder.rfind('/') + 1);
    return copyIfFits(std::string(folder) + SETTINGS_FILE_NAME, buffer, size);
}

}  // namespace kestravo
