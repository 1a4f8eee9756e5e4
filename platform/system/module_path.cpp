// The program's own path and where its settings file lives (declared in profile.h).
#include <pwd.h>
#include <sys/auxv.h>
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

// Without /proc (a chroot, a container): the file that was executed, as the kernel tells it
// to the program, made absolute. Its length, or 0.
ssize_t programPathWithoutProc(char (&path)[PATH_MAX]) {
    const char* executed = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    if (executed == nullptr || ::realpath(executed, path) == nullptr) {
        return 0;
    }
    return static_cast<ssize_t>(std::strlen(path));
}

}  // namespace

DWORD GetModuleFileNameA(HMODULE, char* buffer, DWORD size) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    char path[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) {
        length = programPathWithoutProc(path);
    }
    if (length <= 0) {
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

// An absolute path from the environment; a relative one would depend on the working folder,
// so it counts as unset.
const char* absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? value : nullptr;
}

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else
// ~/.config, with $HOME when it is absolute and the user's entry in the password database
// otherwise. Empty when there is no home to put it in.
std::string userConfigFolder() {
    if (const char* configHome = absoluteVariable("XDG_CONFIG_HOME")) {
        return configHome;
    }
    const char* home = absoluteVariable("HOME");
    if (home == nullptr) {
        const passwd* user = ::getpwuid(::getuid());
        home = user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] == '/' ? user->pw_dir
                                                                                    : nullptr;
    }
    return home != nullptr ? std::string(home) + "/.config" : "";
}

std::string userSettingsFolder() {
    std::string config = userConfigFolder();
    return config.empty() ? "" : config + "/" + SETTINGS_FOLDER_NAME;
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

// CMake's cache lies in the folder it builds into, so a program beside it runs from its build
// folder; an installed program never has it beside it.
bool isBuildFolder(const std::string& folder) {
    return ::access((folder + "CMakeCache.txt").c_str(), F_OK) == 0;
}

// A portable copy keeps its settings next to it (the file there wins when it exists), and so
// does a program run from its build folder. An installed program keeps them in the user's
// configuration folder: never next to it, where a run as root would make a file that every
// user then chooses and none may write. Choosing touches nothing.
std::string chooseSettingsFile() {
    const char* chosen = std::getenv("KESTRAVO_INI");
    if (chosen != nullptr && *chosen != '\0') {
        return chosen;
    }
    std::string folder = programFolder();
    std::string besideProgram = folder + SETTINGS_FILE_NAME;
    if (!folder.empty() && (::access(besideProgram.c_str(), F_OK) == 0 || isBuildFolder(folder))) {
        return besideProgram;
    }
    std::string settingsFolder = userSettingsFolder();
    return settingsFolder.empty() ? "" : settingsFolder + "/" + SETTINGS_FILE_NAME;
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

void makeSettingsFolder(const std::string& path) {
    std::string settingsFolder = userSettingsFolder();
    if (!settingsFolder.empty() && path == settingsFolder + "/" + SETTINGS_FILE_NAME) {
        makeFolders(settingsFolder);
    }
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
