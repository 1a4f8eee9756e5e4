#include "platform/system/profile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/ascii_names.h"
#include "platform/system/profile_text.h"
#include "platform/system/whole_file.h"

namespace kestravo {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// What one line of the file says: a "[section]" header, a "key=value" entry, or anything
// else (blank lines, ";" comments, stray text), which is kept but means nothing.
struct ParsedLine {
    enum Kind { Other, Section, Entry } kind = Other;
    std::string_view name;
    std::string_view value;
};

ParsedLine parseLine(std::string_view line) {
    std::string_view text = trimmed(line);
    if (text.starts_with('[')) {
        std::string_view name = text.substr(1);
        return {ParsedLine::Section, trimmed(name.substr(0, name.find(']'))), {}};
    }
    std::size_t equals = text.find('=');
    if (text.starts_with(';') || equals == std::string_view::npos) {
        return {};
    }
    std::string_view key = trimmed(text.substr(0, equals));
    if (key.empty()) {
        return {};
    }
    return {ParsedLine::Entry, key, trimmed(text.substr(equals + 1))};
}

// Where a key is, and where it would go. The first entry of the key wins, as on Windows, also
// when its section is repeated; a new key goes after the last entry of the first such section.
struct KeyPlace {
    std::optional<std::size_t> entry;
    std::optional<std::size_t> insertAt;
};

KeyPlace findKey(const ProfileText& text, std::string_view section, std::string_view key) {
    KeyPlace place;
    bool inSection = false;
    bool inFirstSection = false;
    for (std::size_t i = 0; i < text.lines().size(); ++i) {
        ParsedLine line = parseLine(text.lines()[i].text);
        if (line.kind == ParsedLine::Section) {
            inSection = sameNameIgnoringCase(line.name, section);
            inFirstSection = inSection && !place.insertAt;
            if (inFirstSection) {
                place.insertAt = i + 1;
            }
        } else if (line.kind == ParsedLine::Entry && inSection) {
            if (sameNameIgnoringCase(line.name, key)) {
                place.entry = i;
                return place;
            }
            if (inFirstSection) {
                place.insertAt = i + 1;
            }
        }
    }
    return place;
}

// Windows drops one pair of quotes around a value, so that a value can keep its blanks.
std::string_view withoutQuotes(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// The value of section/key, cut at a NUL byte; nothing when the file, section or key is
// missing or the file could not be read.
std::optional<std::string> findValue(const ProfileText* text, const char* section,
                                     const char* key) {
    if (text == nullptr || section == nullptr || key == nullptr) {
        return std::nullopt;
    }
    KeyPlace place = findKey(*text, section, key);
    if (!place.entry) {
        return std::nullopt;
    }
    std::string_view value = withoutQuotes(parseLine(text->lines()[*place.entry].text).value);
    return std::string(value.substr(0, value.find('\0')));
}

// Decimal digits after blanks and a sign; saturates instead of overflowing.
int parseInteger(std::string_view text) {
    text = trimmed(text);
    bool negative = text.starts_with('-');
    if (negative || text.starts_with('+')) {
        text.remove_prefix(1);
    }
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(INT_MIN) : INT_MAX;
    std::int64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        magnitude = std::min(magnitude * 10 + (c - '0'), limit);
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

bool hasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != text.npos;
}

// A name with a blank at either end would read back without it, as another name.
bool hasOuterBlank(std::string_view name) {
    return trimmed(name).size() != name.size();
}

// Names that would read back as something else, or break the file's structure, are refused.
bool isWritableName(const char* section, const char* key) {
    if (section == nullptr || key == nullptr) {
        return false;
    }
    std::string_view name(key);
    return !hasLineBreak(section) && std::strchr(section, ']') == nullptr &&
           !hasOuterBlank(section) && !hasLineBreak(name) && !hasOuterBlank(name) &&
           !name.empty() && name.find('=') == name.npos && !name.starts_with(';') &&
           !name.starts_with('[');
}

UINT intOrDefault(const std::optional<std::string>& value, int defaultValue) {
    if (!value || value->empty()) {
        return static_cast<UINT>(defaultValue);
    }
    return static_cast<UINT>(parseInteger(*value));
}

DWORD copyString(const std::optional<std::string>& value, const char* defaultValue, char* buffer,
                 DWORD size) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    std::string_view text =
        value ? std::string_view(*value) : std::string_view(defaultValue ? defaultValue : "");
    std::size_t copied = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), copied);
    buffer[copied] = '\0';
    return static_cast<DWORD>(copied);
}

// Replaces the file with the changed text, unless the text would no longer read as a settings
// file: then the file stays as it was and the write fails with "File too large".
BOOL writeBack(const char* fileName, const ProfileText& text) {
    std::string bytes = text.fileBytes();
    if (bytes.size() > MAX_PROFILE_BYTES) {
        errno = EFBIG;
        return 0;
    }
    return replaceWholeFile(fileName, bytes) ? 1 : 0;
}

}  // namespace

ProfileSnapshot::ProfileSnapshot(const char* fileName) {
    std::string contents;
    ReadResult read = fileName == nullptr ? ReadResult::Failed
                                          : readWholeFile(fileName, contents, MAX_PROFILE_BYTES);
    tooLarge_ = read == ReadResult::TooLarge;
    if (read == ReadResult::Read) {
        text_ = std::make_unique<ProfileText>(contents);
    }
}

ProfileSnapshot::~ProfileSnapshot() = default;

UINT ProfileSnapshot::getInt(const char* section, const char* key, int defaultValue) const {
    return intOrDefault(findValue(text_.get(), section, key), defaultValue);
}

DWORD ProfileSnapshot::getString(const char* section, const char* key, const char* defaultValue,
                                 char* buffer, DWORD size) const {
    return copyString(findValue(text_.get(), section, key), defaultValue, buffer, size);
}

UINT GetPrivateProfileIntA(const char* section, const char* key, int defaultValue,
                           const char* fileName) {
    return ProfileSnapshot(fileName).getInt(section, key, defaultValue);
}

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                               char* buffer, DWORD size, const char* fileName) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    return ProfileSnapshot(fileName).getString(section, key, defaultValue, buffer, size);
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* fileName) {
    if (fileName == nullptr || !isWritableName(section, key)) {
        return 0;
    }
    std::string contents;
    ReadResult read = readWholeFile(fileName, contents, MAX_PROFILE_BYTES);
    if (read == ReadResult::Failed || read == ReadResult::TooLarge) {
        if (read == ReadResult::TooLarge) {
            errno = EFBIG;
        }
        return 0;  // never replace a file we could not read, nor one that is not ours
    }
    ProfileText text(contents);
    if (!text.canHold(section) || !text.canHold(key) || (value && !text.canHold(value))) {
        return 0;  // it would read back as something else in this file's encoding
    }
    KeyPlace place = findKey(text, section, key);
    if (value == nullptr) {  // a null value removes the key, with any later duplicates of it
        if (!place.entry) {
            return 1;
        }
        for (; place.entry; place = findKey(text, section, key)) {
            text.eraseLine(*place.entry);
        }
        return writeBack(fileName, text);
    }
    // One line per value: a line break in it could otherwise add keys or sections.
    std::string_view oneLine(value);
    oneLine = oneLine.substr(0, oneLine.find_first_of("\r\n"));
    if (place.entry) {
        const std::string& line = text.lines()[*place.entry].text;
        text.replaceLine(*place.entry, line.substr(0, line.find('=') + 1).append(oneLine));
    } else {
        std::string entry = std::string(key).append("=").append(oneLine);
        if (place.insertAt) {
            text.insertLine(*place.insertAt, entry);
        } else {
            text.insertLine(text.lines().size(), "[" + std::string(section) + "]");
            text.insertLine(text.lines().size(), entry);
        }
    }
    return writeBack(fileName, text);
}

}  // namespace kestravo
