// Settings files: any bytes in the file, and any section, key and value written to it. Beyond
// memory safety it checks what the profile functions promise:
//  - the settings read from any file have their levels in range;
//  - a string read never writes past its buffer, and its length is its return value;
//  - a key written reads back as written (cut at a line break, trimmed, one pair of quotes
//    dropped), and a key removed reads as missing;
//  - every other key reads the same before and after a write;
//  - a write changes at most the one line it targets, or adds one entry, or one section and
//    its entry; a removal only removes lines.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/system/profile.h"
#include "platform/system/profile_text.h"
#include "settings/settings_store.h"

namespace {

using kestravo::ProfileText;

std::string& settingsPath() {
    static std::string path;
    return path;
}

void writeFile(const std::string& bytes) {
    std::ofstream(settingsPath(), std::ios::binary | std::ios::trunc) << bytes;
}

std::string readFile() {
    std::ifstream in(settingsPath(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

constexpr const char* MISSING = "\x01missing";

// The value as GetPrivateProfileStringA gives it, with guard bytes checked behind the buffer.
std::string readString(const std::string& section, const std::string& key, unsigned size) {
    constexpr unsigned GUARD = 16;
    std::vector<char> buffer(size + GUARD, '\x7f');
    kestravo::DWORD length = kestravo::GetPrivateProfileStringA(
        section.c_str(), key.c_str(), MISSING, buffer.data(), size, settingsPath().c_str());
    for (unsigned i = size; i < size + GUARD; ++i) {
        check(buffer[i] == '\x7f', "a string read writes past its buffer");
    }
    check(length < size && buffer[length] == '\0' && std::strlen(buffer.data()) == length,
          "a string read's length is not its return value");
    return std::string(buffer.data(), length);
}

std::string readValue(const std::string& section, const std::string& key) {
    return readString(section, key, 8192);  // more than any fuzz input holds
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// What a written value reads back as.
std::string readBack(std::string value) {
    value = value.substr(0, value.find_first_of("\r\n"));
    while (!value.empty() && isBlank(value.front())) {
        value.erase(0, 1);
    }
    while (!value.empty() && isBlank(value.back())) {
        value.pop_back();
    }
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

std::string trimmed(std::string text) {
    text.erase(0, text.find_first_not_of(" \t"));
    return text.substr(0, text.find_last_not_of(" \t") + 1);
}

struct Name {
    std::string section;
    std::string key;
};

// Keys to watch: those the file seems to hold, under the sections it seems to hold, and the
// program's own.
std::vector<Name> keysOf(const std::string& bytes, const Name& written) {
    std::vector<Name> names = {{"main", "Burstel"}, {"main", "Display"}, {"debug", "File"}};
    std::string section;
    const ProfileText text(bytes);
    for (const ProfileText::Line& line : text.lines()) {
        std::string content = line.text.substr(0, line.text.find('\0'));
        std::size_t start = content.find_first_not_of(" \t");
        if (start != std::string::npos && content[start] == '[') {
            section = content.substr(start + 1, content.find(']') - start - 1);
        } else if (content.find('=') != std::string::npos && names.size() < 16) {
            std::string key = trimmed(content.substr(0, content.find('=')));
            names.push_back({trimmed(section), key});
            names.push_back({written.section, key});
        }
    }
    return names;
}

bool sameLine(const ProfileText::Line& a, const ProfileText::Line& b) {
    return a.bytes == b.bytes && a.ending == b.ending;
}

// A removal only removes lines: the file after is the file before with some of its lines
// (as the file before splits them, each with its ending) left out, every other byte kept. It
// is checked on the bytes, because a line ending can read differently once the line between
// was removed: a lone CR before an empty LF line becomes one CRLF.
void checkOnlyRemoved(const std::string& before, const std::string& after) {
    const ProfileText old(before);
    std::string lineBytes;
    for (const ProfileText::Line& line : old.lines()) {
        lineBytes += line.bytes + line.ending;
    }
    // Around the lines: a byte-order mark before them, and an odd byte of UTF-16 after.
    const std::size_t longestMark = std::min<std::size_t>(3, before.size());
    std::size_t head = 0;
    while (head <= longestMark && before.compare(head, lineBytes.size(), lineBytes) != 0) {
        ++head;
    }
    check(head <= longestMark, "the lines of a file do not make up its bytes");
    const std::string tail = before.substr(head + lineBytes.size());
    check(after.size() >= head + tail.size() && after.compare(0, head, before, 0, head) == 0 &&
              after.compare(after.size() - tail.size(), tail.size(), tail) == 0,
          "a removal changes the bytes around the lines");
    // Where the kept lines can end, as each line of the file before is kept or left out in
    // turn. A place from which the lines still to come cannot reach the end is dropped, so at
    // most one place for each byte removed is kept.
    const std::size_t end = after.size() - tail.size();
    std::size_t still = lineBytes.size();
    std::vector<std::size_t> reachable = {head};
    for (const ProfileText::Line& line : old.lines()) {
        const std::string chunk = line.bytes + line.ending;
        still -= chunk.size();
        std::vector<std::size_t> next;
        for (std::size_t at : reachable) {
            if (at + still >= end) {
                next.push_back(at);
            }
            if (at + chunk.size() <= end && after.compare(at, chunk.size(), chunk) == 0) {
                next.push_back(at + chunk.size());
            }
        }
        std::sort(next.begin(), next.end());
        next.erase(std::unique(next.begin(), next.end()), next.end());
        reachable.swap(next);
    }
    check(std::find(reachable.begin(), reachable.end(), end) != reachable.end(),
          "a removal changes or adds lines");
}

// The lines a write removed and added, between the lines both files share at their start
// and end. A last line that only gained a line ending counts as kept.
void checkOneLineChanged(const std::vector<ProfileText::Line>& old,
                         const std::vector<ProfileText::Line>& now) {
    std::size_t prefix = 0;
    while (prefix < old.size() && prefix < now.size() && sameLine(old[prefix], now[prefix])) {
        ++prefix;
    }
    std::size_t suffix = 0;
    while (suffix < old.size() - prefix && suffix < now.size() - prefix &&
           sameLine(old[old.size() - 1 - suffix], now[now.size() - 1 - suffix])) {
        ++suffix;
    }
    std::size_t removed = old.size() - prefix - suffix;
    std::size_t added = now.size() - prefix - suffix;
    if (removed == 1 && added >= 2 && old[prefix].ending.empty() &&
        old[prefix].bytes == now[prefix].bytes && prefix + 1 == old.size()) {
        removed = 0;
        added -= 1;
    }
    check((removed <= 1 && added <= 1) || (removed == 0 && added == 2),
          "a write changes more than its one line");
}

void checkChangedLines(const std::string& before, const std::string& after, bool removal) {
    if (removal) {
        checkOnlyRemoved(before, after);
    } else {
        checkOneLineChanged(ProfileText(before).lines(), ProfileText(after).lines());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // In memory where there is a tmpfs: every write ends in an fsync.
    char folder[] = "/dev/shm/kestravo-fuzz-profile-XXXXXX";
    if (!std::filesystem::is_directory("/dev/shm")) {
        std::strcpy(folder, "/tmp/kestravo-fuzz-profile-XXXXXX");
    }
    if (::mkdtemp(folder) == nullptr) {
        std::abort();
    }
    settingsPath() = std::string(folder) + "/zefScr.ini";
    std::atexit(
        [] { std::filesystem::remove_all(std::filesystem::path(settingsPath()).parent_path()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // The functions take C strings: a name ends at its first NUL.
    Name name{input.ConsumeRandomLengthString(16).c_str(),
              input.ConsumeRandomLengthString(16).c_str()};
    bool removes = input.ConsumeBool();
    std::string value = input.ConsumeRandomLengthString(64);
    unsigned bufferSize = input.ConsumeIntegralInRange<unsigned>(1, 64);
    const std::string before = input.ConsumeRemainingBytesAsString();
    writeFile(before);

    kestravo::Settings settings;
    kestravo::readSettings(settingsPath().c_str(), "800 x 600", &settings);
    check(settings.showLevel >= 2 && settings.showLevel <= 12, "show level out of range");
    check(settings.particleLevel >= 0 && settings.particleLevel <= 10,
          "particle level out of range");
    readString(name.section, name.key, bufferSize);

    std::vector<Name> watched = keysOf(before, name);
    std::vector<std::string> valuesBefore;
    for (const Name& other : watched) {
        valuesBefore.push_back(readValue(other.section, other.key));
    }

    kestravo::BOOL written = kestravo::WritePrivateProfileStringA(
        name.section.c_str(), name.key.c_str(), removes ? nullptr : value.c_str(),
        settingsPath().c_str());
    const std::string after = readFile();
    if (!written) {
        check(after == before, "a failed write changed the file");
        return 0;
    }
    checkChangedLines(before, after, removes);
    std::string expected = removes ? MISSING : readBack(value.c_str());
    check(readValue(name.section, name.key) == expected, "a key written does not read back");
    for (std::size_t i = 0; i < watched.size(); ++i) {
        const Name& other = watched[i];
        // Names compare without regard to case, in ASCII only.
        bool same = strcasecmp(other.section.c_str(), name.section.c_str()) == 0 &&
                    strcasecmp(other.key.c_str(), name.key.c_str()) == 0;
        if (!same) {
            check(readValue(other.section, other.key) == valuesBefore[i],
                  "a write changed another key");
        }
    }

    kestravo::writeBreadcrumb(settingsPath(), "START", 0);
    check(readValue("debug", "File") == "START", "the breadcrumb does not read back");
    return 0;
}
