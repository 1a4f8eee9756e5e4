// The program's own path and where its settings file lives (declared in profile.h).
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/system/profile.h"

namespace kestravo {
namespace {

constexpr const char* SETTINGS_FILE_NAME = "zefScr.ini";
constexpr const char* SETTINGS_FOLDER_NAME = "kestravo";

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

namespace {

std::string programFolder() {
    char program[PATH_MAX];
    DWORD length = GetModuleFileNameA(GetModuleHandleA(nullptr), program, sizeof program);
    if (length == 0 || length >= sizeof program) {
        return "";
    }
    std::string_view path(program, length);
    return std::string(path.substr(0, path.rfind('/') + 1));
}

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else
// ~/.config. Empty when there is no home to put it in.
std::string userConfigFolder() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome != nullptr && configHome[0] == '/') {
        return configHome;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        const passwd* user = ::getpwuid(::getuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    return home != nullptr && home[0] != '\0' ? std::string(home) + "/.config" : "";
}

// Makes the folder and the missing folders above it, private to the user as configuration
// folders are.
void makeFolders(const std::string& folder) {
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        ::mkdir(folder.substr(0, slash).c_str(), 0700);
    }
    ::mkdir(folder.c_str(), 0700);
}

// A portable copy keeps its settings next to it: the file there wins when it exists or could
// be made. An installed program (its folder not the user's to write) keeps them in the user's
// configuration folder, which is made when it is chosen, since every run writes its
// breadcrumb there.
std::string chooseSettingsFile() {
    const char* chosen = std::getenv("KESTRAVO_INI");
    if (chosen != nullptr && *chosen != '\0') {
        return chosen;
    }
    std::string folder = programFolder();
    if (folder.empty()) {
        return "";
    }
    std::string besideProgram = folder + SETTINGS_FILE_NAME;
    if (::access(besideProgram.c_str(), F_OK) == 0 || ::access(folder.c_str(), W_OK) == 0) {
        return besideProgram;
    }
    std::string config = userConfigFolder();
    if (config.empty()) {
        return besideProgram;
    }
    std::string settingsFolder = config + "/" + SETTINGS_FOLDER_NAME;
    makeFolders(settingsFolder);
    return settingsFolder + "/" + SETTINGS_FILE_NAME;
}

}  // namespace

bool settingsFilePath(char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) {
        return false;
    }
    std::string path = chooseSettingsFile();
    if (path.empty()) {
        buffer[0] = '\0';
        return false;
    }
    return copyIfFits(path, buffer, size);
}

std::string settingsWriteProblem(const std::string& path, int error) {
    if (error == 0) {
        return "the file could not be replaced";
    }
    auto folderOf = [](const std::string& file) {
        std::size_t slash = file.rfind('/');
        return slash == std::string::npos ? std::string() : file.substr(0, slash);
    };
    std::string missing = folderOf(path);
    if (error != ENOENT || missing.empty() || ::access(missing.c_str(), F_OK) == 0) {
        return std::strerror(error);
    }
    // The file's folder is missing: the nearest folder that exists could not hold it.
    std::string holder = folderOf(missing);
    while (!holder.empty() && ::access(holder.c_str(), F_OK) != 0) {
        missing = holder;
        holder = folderOf(holder);
    }
    if (::access(holder.empty() ? "/" : holder.c_str(), W_OK) != 0) {
        return "the folder " + missing + " cannot be made: " + std::strerror(errno);
    }
    return "the folder " + missing + " does not exist";
}

}  // namespace kestravo
