/*
 * Reads the user's settings from one snapshot of the settings file into a Settings record, applies
 * the range rule to the levels and parses the Display and Buffer sizes. It also writes the "File"
 * and "Line" keys of the debug breadcrumb. writeBreadcrumbEnd takes its file name and line from
 * the shared failure record, so it writes "OK" unless recordError ran first.
 */
#include "settings/settings_store.h"

#include <cstdio>

#include "platform/system/profile.h"
#include "settings/settings_report.h"
#include "settings/size_text.h"

namespace kestravo {

namespace {

constexpr const char* kMain = "main";
constexpr const char* kDebug = "debug";

// Levels outside 0..10 fall back to the default level.
int levelInRange(int value) {
    // -1 or 11 become 2, the default, so a Burstel of 11 gives showLevel 4.
    return value > 10 || value < 0 ? 2 : value;
}

bool flag(const ProfileSnapshot& file, const char* key, int defaultValue) {
    // Only exactly 1 is on; 2 or -1 read as off.
    return static_cast<int>(file.getInt(kMain, key, defaultValue)) == 1;
}

}  // namespace

void readSettings(const char* iniPath, const char* displayDefault, Settings* settings) {
    // One reading of the file serves every key.
    ProfileSnapshot file(iniPath);
    // This only reports: the reads below still run on the same snapshot.
    if (file.tooLarge()) {
        reportSettingsFailure(
            "the settings file is larger than 1 MiB, so it is not one; the "
            "default settings are used",
            nullptr, iniPath != nullptr ? iniPath : "");
    }
    int burstel = static_cast<int>(file.getInt(kMain, "Burstel", 2));
    settings->showLevel = levelInRange(burstel) + 2;
    int particle = static_cast<int>(file.getInt(kMain, "Particle", 2));
    settings->particleLevel = levelInRange(particle);

    settings->flash = flag(file, "Flash", 1);
    settings->back = flag(file, "Back", 1);
    settings->smoke = flag(file, "Smoke", 1);
    settings->reflect = flag(file, "Reflect", 0);
    settings->multiHead = flag(file, "MultiHead", 0);
    settings->effect = flag(file, "Effect", 0);

    char text[50];
    file.getString(kMain, "Display", displayDefault, text, sizeof(text));
    readSizeText(text, SizeSeparator::BlanksAllowed, &settings->displayWidth,
                 &settings->displayHeight);
    // Tight forbids blanks only before the x; the blank after it is skipped by the number reader,
    // so this default gives 512 by 512.
    file.getString(kMain, "Buffer", "512x 512", text, sizeof(text));
    readSizeText(text, SizeSeparator::Tight, &settings->bufferWidth, &settings->bufferHeight);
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
    // Room for both 256-byte fields, so joining name and extension never cuts either.
    char file[sizeof(location.name) + sizeof(location.extension)];
    std::snprintf(file, sizeof(file), "%s%s", location.name, location.extension);
    return writeBreadcrumb(iniPath, file, location.line);
}

}  // namespace kestravo
