#include "platform/dialog/dialog_language.h"

#include <libintl.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace kestravo {

namespace {

namespace fs = std::filesystem;

constexpr const char* kDomain = "kestravo";

fs::path programFolder() {
    std::error_code error;
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : program.parent_path();
}

// A folder holds catalogues when some language in it has ours.
bool holdsCatalogues(const fs::path& folder) {
    std::error_code error;
    for (const fs::directory_entry& language : fs::directory_iterator(folder, error)) {
        if (fs::exists(language.path() / "LC_MESSAGES" / "kestravo.mo", error)) {
            return true;
        }
    }
    return false;
}

fs::path catalogueFolder() {
    if (const char* chosen = std::getenv("KESTRAVO_LOCALEDIR"); chosen != nullptr && *chosen) {
        return chosen;
    }
    fs::path program = programFolder();
    // Installed: <prefix>/bin or <prefix>/libexec/xscreensaver; built: build/ or build/tests/.
    std::vector<fs::path> candidates = {program / ".." / "share" / "locale",
                                        program / ".." / ".." / "share" / "locale",
                                        program / "locale", program / ".." / "locale"};
    for (const fs::path& candidate : candidates) {
        if (holdsCatalogues(candidate)) {
            return fs::weakly_canonical(candidate);
        }
    }
    return {};
}

// The language the user asked for, by the usual precedence of the variables.
const char* requestedLanguage() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return nullptr;
}

// Takes the locale the user asked for messages. A user may ask for a language whose locale
// is not generated on this machine: the messages then still follow the request, over the
// built-in UTF-8 locale, as gettext honours LANGUAGE whenever the locale is not plain "C".
void takeMessagesLocale() {
    if (std::setlocale(LC_MESSAGES, "") != nullptr) {
        return;
    }
    const char* language = requestedLanguage();
    const char* chosen = std::getenv("LANGUAGE");
    if (language != nullptr && std::setlocale(LC_MESSAGES, "C.UTF-8") != nullptr &&
        (chosen == nullptr || *chosen == '\0')) {
        ::setenv("LANGUAGE", language, 1);
    }
}

}  // namespace

void useUserLanguage() {
    std::setlocale(LC_ALL, "");
    takeMessagesLocale();
    fs::path folder = catalogueFolder();
    if (!folder.empty()) {
        bindtextdomain(kDomain, folder.c_str());
    }
    bind_textdomain_codeset(kDomain, "UTF-8");
}

std::string translated(const std::string& text) {
    // gettext("") would answer with the catalogue's header.
    return text.empty() ? text : dgettext(kDomain, text.c_str());
}

}  // namespace kestravo
