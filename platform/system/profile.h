// Settings-file (INI) access with the semantics of the Windows profile functions, and the
// program's own path.
//
// Files are "[section]" headers and "key=value" lines; section and key names compare without
// regard to case. Files may be UTF-8 (with or without a byte-order mark) or UTF-16 with one;
// names and values are UTF-8 to the caller, and a write keeps the file's encoding and every
// byte of the lines it does not change. A file larger than MAX_PROFILE_BYTES is not a
// settings file: it reads as missing and is never written. Writes go to a temporary file in
// the same folder that is then renamed over the old one, so a failed write never loses the
// file.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/system/resources.h"
#include "platform/system/types.h"

namespace kestravo {

constexpr std::size_t MAX_PROFILE_BYTES = 1024 * 1024;

// The value as an integer: optional blanks, an optional sign, decimal digits; anything after
// the digits is ignored; 0 when there are no digits; out-of-range numbers saturate.
// defaultValue when the section or key is missing, the value is empty, or the file cannot be
// read. "-1" gives (UINT)-1.
UINT GetPrivateProfileIntA(const char* section, const char* key, int defaultValue,
                           const char* fileName);

// Copies the value (surrounding blanks and then one pair of surrounding quotes, " or ',
// removed), or defaultValue when the section or key is
// missing, into buffer, truncated to size - 1 characters and NUL-terminated. Returns the
// number of characters copied, without the NUL. Of duplicate keys the first one counts.
DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                               char* buffer, DWORD size, const char* fileName);

// Sets key=value in section, creating the file, section or key as needed, replacing a value
// in place and keeping every other line, comment and the order. A value is kept on one line:
// it is cut at its first line break. A null value removes the key, duplicates included, so
// that it reads as missing afterwards. Returns nonzero on
// success, 0 on failure: a file that cannot be read or replaced (read-only, too large, or one
// the write would make larger than MAX_PROFILE_BYTES: it stays as it was), or a
// section or key name that would not read back (line breaks, "]" in a section, "=" in a key,
// a leading or trailing blank), or a name or value that the file's encoding cannot hold
// (text that is not UTF-8 for a UTF-16 file).
BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* fileName);

class ProfileText;

// One reading of a settings file, for looking up many keys at the cost of one read. The
// lookups give what the functions above give for the file as it was read.
class ProfileSnapshot {
  public:
    explicit ProfileSnapshot(const char* fileName);
    ~ProfileSnapshot();
    ProfileSnapshot(const ProfileSnapshot&) = delete;
    ProfileSnapshot& operator=(const ProfileSnapshot&) = delete;

    // The file exists but is larger than MAX_PROFILE_BYTES; it reads as missing.
    bool tooLarge() const { return tooLarge_; }

    UINT getInt(const char* section, const char* key, int defaultValue) const;
    DWORD getString(const char* section, const char* key, const char* defaultValue, char* buffer,
                    DWORD size) const;

  private:
    std::unique_ptr<ProfileText> text_;  // null when the file could not be read
    bool tooLarge_ = false;
};

// The program's full path (from /proc/self/exe) into buffer. Returns its length; when the
// buffer is too small the path is truncated to size - 1 characters plus NUL and size is
// returned; 0 on failure.
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);

// Appends source to target (no bounds check, like its namesake); returns target, or null
// when either is null.
char* lstrcatA(char* target, const char* source);

// The settings file's path: the environment variable KESTRAVO_INI when set; otherwise
// "zefScr.ini" next to the program when that file exists (a portable copy) or the program runs
// from its build folder (CMake's CMakeCache.txt lies beside it); otherwise
// $XDG_CONFIG_HOME/kestravo/zefScr.ini (~/.config when the variable is unset or relative, the
// home from the password database when HOME is unset or relative). False when there is none.
// Nothing is made or written. Used by the settings store and the options dialog as the
// replacement for "program folder + zefScr.ini".
bool settingsFilePath(char* buffer, std::size_t size);

// Makes the user's settings folder (private to the user) when path is the settings file in
// it and the folder is missing; anything else is left alone. Called before the file is
// first written.
void makeSettingsFolder(const std::string& path);

// Why a write of the settings file at path failed with error (an errno value), in words for
// the user. A missing folder is traced to the folder above it that could not take it.
std::string settingsWriteProblem(const std::string& path, int error);

}  // namespace kestravo
