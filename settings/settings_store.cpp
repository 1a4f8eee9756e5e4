#include "settings/settings_store.h"

#include <cstdio>

#include "platform/system/profile.h"

namespace kestravo {

namespace {

constexpr const char* kMain = "main";
constexpr const char* kDebug = "debug";

// Levels outside 0..10 fall back to the default level.
int levelInRange(int value) {
    return value > 10 || value < 0 ? 2 : value;
}

bool flag(const char* key, int defaultValue, const char* iniPath) {
    return static_cast<int>(GetPrivateProfileIntA(kMain, key, defaultValue, iniPath)) == 1;
}

}  // namespace

void readSettings(const char* iniPath, const char* displayDefault, Settings* settings) {
    int burstel = static_cast<int>(GetPrivateProfileIntA(kMain, "Burstel", 2, iniPath));
    settings->showLevel = levelInRange(burstel) + 2;
    int particle = static_cast<int>(GetPrivateProfileIntA(kMain, "Particle", 2, iniPath));
    settings->particleLevel = levelInRange(particle);

    settings->flash = flag("Flash", 1, iniPath);
    settings->back = flag("Back", 1, iniPath);
    settings->smoke = flag("Smoke", 1, iniPath);
    settings->reflect = flag("Reflect", 0, iniPath);
    settings->multiHead = flag("MultiHead", 0, iniPath);
    settings->effect = flag("Effect", 0, iniPath);

    char text[50];
    GetPrivateProfileStringA(kMain, "Display", displayDefault, text, sizeof(text), iniPath);
    std::sscanf(text, "%d x %d", &settings->displayWidth, &settings->displayHeight);
    GetPrivateProfileStringA(kMain, "Buffer", "512x 512", text, sizeof(text), iniPath);
    std::sscanf(text, "%dx%d", &settings->bufferWidth, &settings->bufferHeight);
}

int starCountFor(int showLevel) {
    return 50 * showLevel + 500;
}

bool writeBreadcrumb(const std::string& iniPath, const char* file, int line) {
    char lineText[16];
    std::snprintf(lineText, sizeof(lineText), "%d", line);
    return WritePrivateProfileStringA(kDebug, "File", file, iniPath.c_str()) != 0 &&
           WritePrivateProfileStringA(kDebug, "Line", lineText, iniPath.c_str()) != 0;
}

bool writeBreadcrumbEnd(const std::string& iniPath) {
    const ErrorLocation& location = errorLocation();
    char file[sizeof(location.name) + sizeof(location.extension)];
    std::snprintf(file, sizeof(file), "%s%s", location.name, location.extension);
    return writeBreadcrumb(iniPath, file, location.line);
}

}  // namespace kestravo
