#include "platform/system/profile.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/ascii_names.h"
#include "platform/system/whole_file.h"

namespace kestravo {
namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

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

// A settings file as its lines, without line endings, so that a write can give back every
// line it does not change. The line ending is the file's own ("\r\n" or "\n").
struct ProfileText {
    bool byteOrderMark = false;
    std::string newline = "\n";
    std::vector<std::string> lines;
};

ProfileText splitLines(std::string_view contents) {
    ProfileText text;
    if (contents.starts_with(UTF8_BOM)) {
        text.byteOrderMark = true;
        contents.remove_prefix(UTF8_BOM.size());
    }
    std::size_t firstBreak = contents.find('\n');
    if (firstBreak != std::string_view::npos && firstBreak > 0 &&
        contents[firstBreak - 1] == '\r') {
        text.newline = "\r\n";
    }
    while (!contents.empty()) {
        std::size_t end = contents.find('\n');
        std::string_view line = contents.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        text.lines.emplace_back(line);
        contents.remove_prefix(end == std::string_view::npos ? contents.size() : end + 1);
    }
    return text;
}

std::string joinLines(const ProfileText& text) {
    std::string contents = text.byteOrderMark ? std::string(UTF8_BOM) : std::string();
    for (const std::string& line : text.lines) {
        contents += line;
        contents += text.newline;
    }
    return contents;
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
    for (std::size_t i = 0; i < text.lines.size(); ++i) {
        ParsedLine line = parseLine(text.lines[i]);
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

// The value of section/key, cut at a NUL byte; nothing when the file, section or key is
// missing or the file cannot be read.
std::optional<std::string> readValue(const char* section, const char* key, const char* fileName) {
    std::string contents;
    if (section == nullptr || key == nullptr || fileName == nullptr ||
        readWholeFile(fileName, contents) != ReadResult::Read) {
        return std::nullopt;
    }
    ProfileText text = splitLines(contents);
    KeyPlace place = findKey(text, section, key);
    if (!place.entry) {
        return std::nullopt;
    }
    std::string_view value = parseLine(text.lines[*place.entry]).value;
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

// Names that would read back as something else, or break the file's structure, are refused.
bool isWritableName(const char* section, const char* key) {
    if (section == nullptr || key == nullptr) {
        return false;
    }
    std::string_view name = trimmed(key);
    return !hasLineBreak(section) && std::strchr(section, ']') == nullptr && !hasLineBreak(name) &&
           !name.empty() && name.find('=') == name.npos && !name.starts_with(';') &&
           !name.starts_with('[');
}

}  // namespace

UINT GetPrivateProfileIntA(const char* section, const char* key, int defaultValue,
                           const char* fileName) {
    std::optional<std::string> value = readValue(section, key, fileName);
    if (!value || value->empty()) {
        return static_cast<UINT>(defaultValue);
    }
    return static_cast<UINT>(parseInteger(*value));
}

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                               char* buffer, DWORD size, const char* fileName) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    std::optional<std::string> value = readValue(section, key, fileName);
    std::string_view text =
        value ? std::string_view(*value) : std::string_view(defaultValue ? defaultValue : "");
    std::size_t copied = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), copied);
    buffer[copied] = '\0';
    return static_cast<DWORD>(copied);
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* fileName) {
    if (fileName == nullptr || !isWritableName(section, key)) {
        return 0;
    }
    std::string contents;
    ReadResult read = readWholeFile(fileName, contents);
    if (read == ReadResult::Failed) {
        return 0;  // never replace a file we could not read
    }
    ProfileText text = splitLines(contents);
    KeyPlace place = findKey(text, section, key);
    if (value == nullptr) {  // a null value removes the key
        if (!place.entry) {
            return 1;
        }
        text.lines.erase(text.lines.begin() + static_cast<std::ptrdiff_t>(*place.entry));
        return replaceWholeFile(fileName, joinLines(text)) ? 1 : 0;
    }
    // One line per value: a line break in it could otherwise add keys or sections.
    std::string_view oneLine(value);
    oneLine = oneLine.substr(0, oneLine.find_first_of("\r\n"));
    if (place.entry) {
        std::string& line = text.lines[*place.entry];
        line = line.substr(0, line.find('=') + 1).append(oneLine);
    } else {
        std::string entry = std::string(key).append("=").append(oneLine);
        if (place.insertAt) {
            text.lines.insert(text.lines.begin() + static_cast<std::ptrdiff_t>(*place.insertAt),
                              entry);
        } else {
            text.lines.push_back("[" + std::string(section) + "]");
            text.lines.push_back(entry);
        }
    }
    return replaceWholeFile(fileName, joinLines(text)) ? 1 : 0;
}

}  // namespace kestravo
