// Every text of the options dialog's template in the user's language, through the message
// catalogue the build compiles (build/locale): the Japanese texts under a Japanese locale,
// English under any other, and English when no catalogue is found. Each case runs in a child
// process, as the locale belongs to the whole process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/dialog/dialog_language.h"
#include "saver/option_dialog.h"

namespace kestravo {
namespace {

const std::map<std::string, std::string> kJapanese = {
    {"Settings", "設定"},
    {"OK", "OK"},
    {"Cancel", "キャンセル"},
    {"Defaults", "初期設定"},
    {"Fireworks", "burstel"},
    {"Shells", "burstelの数"},
    {"Particles", "粒子の数"},
    {"Few", "少"},
    {"Many", "多"},
    {"Flash", "フラッシュ"},
    {"Scene", "バック"},
    {"City", "背景"},
    {"Smoke", "煙"},
    {"Reflect", "反射"},
    {"Resolution", "解像度"},
    {"Back buffer", "バックバッファ"},
    {"Other", "その他"},
    {"Effects", "画面効果"},
    {"Multi-head", "マルチヘッド"},
};

struct LocaleCase {
    const char* name;
    std::map<std::string, const char*> environment;  // null: unset
    bool japanese;
    const char* earlierLocale = nullptr;  // taken before (as GTK or a library may have)
};

// In a child: sets the environment, takes the language and counts the template's texts that
// are not as expected (the exit status).
int mismatches(const LocaleCase& c) {
    pid_t child = ::fork();
    if (child == 0) {
        for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) {
            ::unsetenv(variable);
        }
        for (const auto& [variable, value] : c.environment) {
            if (value != nullptr) {
                ::setenv(variable.c_str(), value, 1);
            }
        }
        if (c.earlierLocale != nullptr) {
            std::setlocale(LC_ALL, c.earlierLocale);
        }
        useUserLanguage();
        const DialogTemplate& dialog = optionDialogTemplate();
        int wrong = translated(dialog.caption) ==
                            (c.japanese ? kJapanese.at(dialog.caption) : dialog.caption)
                        ? 0
                        : 1;
        for (const DialogItemTemplate& item : dialog.items) {
            if (item.text.empty()) {
                wrong += translated(item.text).empty() ? 0 : 1;
                continue;
            }
            auto japanese = kJapanese.find(item.text);
            if (japanese == kJapanese.end()) {
                ++wrong;  // a text the catalogue does not know
                continue;
            }
            std::string expected = c.japanese ? japanese->second : item.text;
            wrong += translated(item.text) == expected ? 0 : 1;
        }
        ::_exit(wrong > 100 ? 100 : wrong);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(OptionDialogLanguage, TemplateTextsInTheUsersLanguage) {
    std::string catalogues = std::string(KESTRAVO_BINARY_DIR) + "/locale";
    const LocaleCase cases[] = {
        {"LANG Japanese", {{"LANG", "ja_JP.UTF-8"}}, true},
        {"empty variables are unset",
         {{"LANG", "ja_JP.UTF-8"}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANGUAGE", ""}},
         true},
        {"LC_MESSAGES Japanese", {{"LANG", "C"}, {"LC_MESSAGES", "ja_JP.UTF-8"}}, true},
        {"LC_ALL Japanese", {{"LANG", "en_US.UTF-8"}, {"LC_ALL", "ja_JP.UTF-8"}}, true},
        {"LC_ALL wins", {{"LANG", "ja_JP.UTF-8"}, {"LC_ALL", "C"}}, false},
        {"C", {{"LANG", "C"}}, false},
        {"after another locale was taken", {{"LANG", "ja_JP.UTF-8"}}, true, "C.UTF-8"},
        {"nothing set", {}, false},
        {"German falls back", {{"LANG", "de_DE.UTF-8"}}, false},
        {"no catalogue", {{"LANG", "ja_JP.UTF-8"}, {"KESTRAVO_LOCALEDIR", "/nonexistent"}}, false},
        {"catalogue named",
         {{"LANG", "ja_JP.UTF-8"}, {"KESTRAVO_LOCALEDIR", catalogues.c_str()}},
         true},
    };
    for (const LocaleCase& c : cases) {
        EXPECT_EQ(mismatches(c), 0) << c.name;
    }
}

}  // namespace
}  // namespace kestravo
