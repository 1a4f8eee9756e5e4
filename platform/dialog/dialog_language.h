// The dialogs' texts in the user's language. Templates hold English texts; a message
// catalogue ("kestravo", gettext) gives them in the language the locale names (LC_ALL,
// LC_MESSAGES, LANG), falling back to English where it has no translation.
#pragma once

#include <string>

namespace kestravo {

// Takes the user's locale for messages and finds the catalogues: under the program's own
// folder as installed (../share/locale, ../../share/locale), or in the build tree (locale/
// beside the program or one folder up). KESTRAVO_LOCALEDIR names a folder that wins over
// both. Safe to call more than once.
void useUserLanguage();

// text in the user's language; an empty text stays empty.
std::string translated(const std::string& text);

}  // namespace kestravo
