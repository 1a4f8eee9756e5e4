/*
 * Tests the Windows-style settings-file functions on real files in a per-test temporary folder:
 * GetPrivateProfileIntA and GetPrivateProfileStringA reading hand-edited text, and
 * WritePrivateProfileStringA changing one line while keeping every other byte, line ending, byte
 * order mark, permission and link. The fixture's helpers pass its file path to the functions, so
 * each test names only section, key and value. Failure cases check both the zero return and that
 * the old file is left whole with no temporary file beside it. ProfileSnapshot, the size limit,
 * GetModuleFileNameA, lstrcatA and settingsFilePath are checked as well.
 */
#include "platform/system/profile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kestravo {
namespace {

namespace fs = std::filesystem;

class Profile : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so pattern then names the folder it created; a
        // null result stops the test here.
        char pattern[] = "/tmp/kestravo_profile_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        path_ = (folder_ / "zefScr.ini").string();
    }
    // Removing the whole folder also clears the links, subfolders and stray temporary files the
    // tests make.
    void TearDown() override { fs::remove_all(folder_); }

    void writeFile(const std::string& contents) {
        // Binary mode keeps every CR byte, so the line-ending cases reach the functions as
        // written.
        std::ofstream(path_, std::ios::binary) << contents;
    }
    std::string readFile() const {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    int readInt(const char* section, const char* key, int defaultValue) const {
        return static_cast<int>(GetPrivateProfileIntA(section, key, defaultValue, path_.c_str()));
    }
    std::string readString(const char* section, const char* key, const char* defaultValue,
                           DWORD size = 50) const {
        // The '#' filler shows any byte the function leaves unset; the check below requires the
        // returned length to equal strlen, so it never counts the NUL.
        std::string buffer(size, '#');
        DWORD length = GetPrivateProfileStringA(section, key, defaultValue, buffer.data(), size,
                                                path_.c_str());
        EXPECT_EQ(length, std::strlen(buffer.c_str()));
        // Cuts the result at the first NUL, dropping the unused filler.
        return buffer.c_str();
    }
    BOOL write(const char* section, const char* key, const char* value) {
        return WritePrivateProfileStringA(section, key, value, path_.c_str());
    }
    std::size_t filesInFolder() const {
        // Counts every entry in the folder, so a leftover temporary file makes it greater than 1.
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), {}));
    }

    fs::path folder_;
    std::string path_;
};

// A file written on Windows (CRLF, no final line break) with the mistakes people make by hand.
const std::string HAND_EDITED =
    "; Kestravo settings=1\r\n"
    "[Main]\r\n"
    "Burstel = 12abc\r\n"
    "Particle=-1\r\n"
    "Flash=abc\r\n"
    " Reflect =  1  \r\n"
    "Smoke=\r\n"
    "Display=1024 x 768\r\n"
    "display=800 x 600\r\n"
    "Huge=99999999999\r\n"
    "Low=-99999999999\r\n"
    "Plus=+5\r\n"
    "Spaced=- 5\r\n"
    "Long=" +
    std::string(100000, 'x') +
    "\r\n"
    "NoEquals\r\n"
    "\r\n"
    "[debug]\r\n"
    "File=START\r\n"
    "[MAIN]\r\n"
    "Burstel=3\r\n"
    "Effect=1\r\n"
    "[other]\r\n"
    "Last=42";

TEST_F(Profile, ReadsIntegersTheWindowsWay) {
    writeFile(HAND_EDITED);
    // Values out of int range clamp to INT_MAX or INT_MIN; a sign followed by a space and text
    // without leading digits give 0, while an empty value gives the default.
    struct Case {
        const char* section;
        const char* key;
        int expected;  // default is -7
    } const cases[] = {
        {"main", "Burstel", 12},  // trailing text ignored; the first of duplicates wins
        {"MAIN", "BURSTEL", 12},  // names ignore case
        {"main", "Particle", -1},
        {"main", "Flash", 0},  // no digits
        {"main", "Reflect", 1},
        {"main", "Smoke", -7},  // empty value
        {"main", "Display", 1024},
        {"main", "Huge", INT_MAX},
        {"main", "Low", INT_MIN},
        {"main", "Plus", 5},
        {"main", "Spaced", 0},
        {"main", "Effect", 1},  // from the second [MAIN]
        {"main", "NoEquals", -7},
        {"main", "File", -7},  // in another section
        {"main", "; Kestravo settings", -7},
        {"other", "Last", 42},  // no final line break
        {"missing", "Burstel", -7},
    };
    for (const Case& c : cases) {
        // readInt casts the unsigned result back to int, so -1 and INT_MIN compare as written.
        EXPECT_EQ(readInt(c.section, c.key, -7), c.expected) << c.section << "/" << c.key;
    }
}

TEST_F(Profile, ReadsStringsTrimmedAndTruncated) {
    writeFile(HAND_EDITED);
    EXPECT_EQ(readString("main", "Display", "d"), "1024 x 768");  // no stray CR, first wins
    EXPECT_EQ(readString("main", "Reflect", "d"), "1");
    EXPECT_EQ(readString("main", "Smoke", "d"), "");
    // A buffer of 50 holds 49 characters of the 100000-long value plus the NUL.
    EXPECT_EQ(readString("main", "Long", "d"), std::string(49, 'x'));
    EXPECT_EQ(readString("main", "Missing", "512x 512"), "512x 512");
    // With size 4 the default is cut to 3 characters and a NUL.
    EXPECT_EQ(readString("main", "Missing", "512x 512", 4), "512");
    EXPECT_EQ(readString("main", "Missing", nullptr), "");
    // A null section gives the default, not the value of any section.
    EXPECT_EQ(readString(nullptr, "Display", "d"), "d");
    char one[1] = {'#'};
    // A one-byte buffer fits only the NUL: the length is 0 and one[0] is set to '\0'.
    EXPECT_EQ(GetPrivateProfileStringA("main", "Display", "d", one, 1, path_.c_str()), 0u);
    EXPECT_EQ(one[0], '\0');
    // A null buffer with size 0 returns 0 and writes nothing.
    EXPECT_EQ(GetPrivateProfileStringA("main", "Display", "d", nullptr, 0, path_.c_str()), 0u);
}

TEST_F(Profile, UnreadableFilesGiveDefaults) {
    // The fixture makes no file, so these reads see none.
    EXPECT_EQ(readInt("main", "Burstel", 2), 2);  // no file
    EXPECT_EQ(readString("main", "Buffer", "512x 512"), "512x 512");

    std::string binary;
    for (int i = 0; i < 4096; ++i) {
        binary += static_cast<char>((i * 7919) % 256);
    }
    // The valid section sits between runs of arbitrary bytes, and its value holds a NUL in the
    // middle.
    writeFile(binary + "\n[main]\nKey=ab" + std::string(1, '\0') + "cd\n" + binary);
    EXPECT_EQ(readString("main", "Key", "d"), "ab");  // cut at the NUL
    // Burstel is not in this file, so the default comes back.
    EXPECT_EQ(readInt("main", "Burstel", 2), 2);

    fs::remove(path_);
    // A directory at the file's path reads as no file at all.
    fs::create_directory(path_);  // a folder where the file should be
    EXPECT_EQ(readInt("main", "Burstel", 2), 2);
    EXPECT_EQ(readString("main", "Buffer", "512x 512"), "512x 512");
}

TEST_F(Profile, WriteCreatesTheFileSectionAndKey) {
    ASSERT_NE(write("main", "Burstel", "5"), 0);
    // A new file gets LF endings, no comment and no byte order mark.
    EXPECT_EQ(readFile(), "[main]\nBurstel=5\n");
    ASSERT_NE(write("main", "Buffer", "256x 256"), 0);
    ASSERT_NE(write("debug", "File", "START"), 0);
    EXPECT_EQ(readFile(), "[main]\nBurstel=5\nBuffer=256x 256\n[debug]\nFile=START\n");
    EXPECT_EQ(readInt("main", "Burstel", 0), 5);
    EXPECT_EQ(readString("main", "Buffer", ""), "256x 256");
    EXPECT_EQ(filesInFolder(), 1u);  // no temporary file left behind
}

TEST_F(Profile, WriteReplacesInPlaceAndKeepsEverythingElse) {
    writeFile(
        "; written by hand\r\n"
        "[main]\r\n"
        "Burstel = 2 ; old\r\n"
        "Flash=1\r\n"
        "\r\n"
        "; next\r\n"
        "[debug]\r\n"
        "[MAIN]\r\n"
        "Smoke=0\r\n");
    // Section and key match without regard to case; the key's spelling and the blank before '='
    // stay, only the text after '=' is replaced, and the trailing " ; old" goes with it.
    ASSERT_NE(write("MAIN", "burstel", "10"), 0);
    ASSERT_NE(write("main", "Smoke", "1"), 0);   // found in the second [MAIN]
    ASSERT_NE(write("main", "Effect", "1"), 0);  // new: after the last entry of the first
    // An empty section gets its first key directly after its header, before the next section
    // starts.
    ASSERT_NE(write("debug", "Line", "0"), 0);
    EXPECT_EQ(readFile(),
              "; written by hand\r\n"
              "[main]\r\n"
              "Burstel =10\r\n"
              "Flash=1\r\n"
              "Effect=1\r\n"
              "\r\n"
              "; next\r\n"
              "[debug]\r\n"
              "Line=0\r\n"
              "[MAIN]\r\n"
              "Smoke=1\r\n");
}

TEST_F(Profile, WriteKeepsValuesOnOneLineAndRefusesBrokenNames) {
    // Only the value's text up to the first line break is written, so no new section or key can be
    // slipped in through it.
    ASSERT_NE(write("main", "Display", "1024 x 768\r\n[evil]\nBurstel=10"), 0);
    EXPECT_EQ(readFile(), "[main]\nDisplay=1024 x 768\n");
    EXPECT_EQ(readString("evil", "Burstel", "none"), "none");

    // Each is refused: '=' or a line break in a key, ']' or a line break in a section, an empty
    // key, a key that begins like a comment, a null section or key; none of them changes the file.
    const char* refused[][2] = {{"main", "a=b"}, {"main", "a\nb"}, {"ma]in", "a"},
                                {"ma\nin", "a"}, {"main", ""},     {"main", " ; a"},
                                {nullptr, "a"},  {"main", nullptr}};
    for (const auto& [section, key] : refused) {
        EXPECT_EQ(write(section, key, "1"), 0)
            << (section ? section : "null") << "/" << (key ? key : "null");
    }
    EXPECT_EQ(readFile(), "[main]\nDisplay=1024 x 768\n");

    ASSERT_NE(write("main", "Display", nullptr), 0);  // a null value removes the key
    EXPECT_EQ(readFile(), "[main]\n");
}

TEST_F(Profile, WriteKeepsPermissionsAndFollowsLinks) {
    writeFile("[main]\nFlash=1\n");
    // Mode 0600 is set before the write and checked after it, so a replacement of the file must
    // carry the permissions over.
    ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
    fs::path link = folder_ / "link.ini";
    fs::create_symlink(path_, link);
    // Writing through the link must change its target and leave the link itself a link.
    ASSERT_NE(WritePrivateProfileStringA("main", "Flash", "0", link.c_str()), 0);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(), "[main]\nFlash=0\n");
    EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// Tests run as root, which ignores permission bits: failures are made in other ways.
TEST_F(Profile, FailedWriteReturnsZeroAndLeavesTheOldFileWhole) {
    // A missing parent folder makes the write return 0.
    EXPECT_EQ(WritePrivateProfileStringA("main", "Flash", "1",
                                         (folder_ / "no/such/folder/zefScr.ini").c_str()),
              0);

    fs::create_directory(path_);  // a folder in the file's place is neither read nor replaced
    EXPECT_EQ(write("main", "Flash", "1"), 0);
    EXPECT_TRUE(fs::is_directory(path_));
    fs::remove(path_);

    // The old file is larger than the 4096-byte limit set below, so rewriting it cannot finish.
    const std::string old = "[main]\nFlash=1\n; " + std::string(10000, 'c') + "\n";
    writeFile(old);
    // A file-size limit makes the write of the new contents fail halfway.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    // Ignoring SIGXFSZ lets the oversized write fail with an error instead of killing the test
    // process.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit and the handler are restored right after the call, before any assertion can leave
    // the test.
    BOOL result = write("main", "Flash", "0");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(result, 0);
    // The old contents and a single entry in the folder show the failed write neither changed the
    // file nor left a partial one beside it.
    EXPECT_EQ(readFile(), old);
    EXPECT_EQ(filesInFolder(), 1u);
}

TEST_F(Profile, WriteRefusesNamesWithBlanksAtTheirEnds) {
    writeFile("[main]\nBurstel=2\n");
    // Leading or trailing spaces or tabs in either name are refused.
    const char* refused[][2] = {{"main", "Burstel "}, {"main", " Burstel"}, {"main", "Burstel\t"},
                                {"main ", "Burstel"}, {" main", "Burstel"}, {"main\t", "Flash"}};
    for (const auto& [section, key] : refused) {
        EXPECT_EQ(write(section, key, "7"), 0) << "[" << section << "] " << key;
    }
    EXPECT_EQ(readFile(), "[main]\nBurstel=2\n");  // also no growing "[main ]" sections
}

// A write changes the one line it writes (or adds lines); every other byte stays, whatever
// mix of line endings the file has.
TEST_F(Profile, WriteKeepsEveryOtherLineEnding) {
    struct Case {
        const char* name;
        std::string before;
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    } const cases[] = {
        {"crlf after lf", "[main]\nA=1\r\nB=2\r\n", "main", "A", "9", "[main]\nA=9\r\nB=2\r\n"},
        {"lf after crlf", "[main]\r\nA=1\nB=2\n", "main", "B", "9", "[main]\r\nA=1\nB=9\n"},
        {"doubled cr", "[main]\nA=1\r\r\nB=2\n", "main", "B", "9", "[main]\nA=1\r\r\nB=9\n"},
        {"cr only", "[main]\rA=1\rB=2", "main", "B", "9", "[main]\rA=1\rB=9"},
        {"new key takes the first ending", "[main]\r\nA=1\nB=2", "main", "C", "3",
         "[main]\r\nA=1\nB=2\r\nC=3\r\n"},
        {"new section", "[main]\nA=1\r\n", "debug", "File", "OK",
         "[main]\nA=1\r\n[debug]\nFile=OK\n"},
        {"removal", "[main]\r\nA=1\nB=2\r\n", "main", "A", nullptr, "[main]\r\nB=2\r\n"},
        {"removal of duplicates", "[main]\nA=1\n[MAIN]\na=2\nB=3\n", "main", "A", nullptr,
         "[main]\n[MAIN]\nB=3\n"},
    };
    for (const Case& c : cases) {
        writeFile(c.before);
        EXPECT_NE(write(c.section, c.key, c.value), 0) << c.name;
        EXPECT_EQ(readFile(), c.after) << c.name;
    }
    // The same mixed endings read back: B's value has its blanks trimmed, and C is read without a
    // final line break.
    writeFile("[main]\rA=1\rB= 2 \r\r\nC=3");
    EXPECT_EQ(readInt("main", "A", -1), 1);  // a lone CR ends a line
    EXPECT_EQ(readString("main", "B", "d"), "2");
    EXPECT_EQ(readInt("main", "C", -1), 3);
}

TEST_F(Profile, ReadsAndWritesUtf16AndUtf8WithByteOrderMarks) {
    // Builds UTF-16 bytes after a byte order mark in the chosen order, splitting each code unit
    // into two bytes; a character above U+FFFF is already two units in the u16string.
    auto utf16 = [](const std::u16string& text, bool littleEndian) {
        std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
        for (char16_t unit : text) {
            char low = static_cast<char>(unit & 0xFF);
            char high = static_cast<char>(unit >> 8);
            bytes += littleEndian ? low : high;
            bytes += littleEndian ? high : low;
        }
        return bytes;
    };
    for (bool littleEndian : {true, false}) {
        writeFile(utf16(u"[main]\r\nBurstel=7\r\nName=K\u00e4fer \U0001F386\r\n", littleEndian));
        EXPECT_EQ(readInt("main", "Burstel", -1), 7);
        // Text read from a UTF-16 file comes back as UTF-8.
        EXPECT_EQ(readString("main", "Name", "d"),
                  "K\xC3\xA4"
                  "fer \xF0\x9F\x8E\x86");
        // Bytes that are not UTF-8 would not read back from a UTF-16 file.
        EXPECT_EQ(write("main", "Name", "\xFF"), 0);
        EXPECT_EQ(write("main", "\xC3", "1"), 0);
        // The new section is stored in the file's own encoding and its first line ending, after
        // the last section.
        ASSERT_NE(write("debug", "File", "\xC3\x84"), 0);
        EXPECT_EQ(readFile(), utf16(u"[main]\r\nBurstel=7\r\nName=K\u00e4fer \U0001F386\r\n"
                                    u"[debug]\r\nFile=\u00c4\r\n",
                                    littleEndian));
    }
    // Lines not written keep their bytes, even units that are not text.
    const std::string lines = std::string(
        "\xFF\xFE"
        "[\0m\0]\0\n\0"
        "\x00\xD8"
        "=\0\n\0",
        16);
    const std::string lastLine("A\0", 2);
    writeFile(lines + lastLine);
    // The last line has no '=', so it is no entry; the new key goes after the section's last
    // entry, before it, in UTF-16 with the file's LF ending.
    ASSERT_NE(write("m", "K", "1"), 0);
    EXPECT_EQ(readFile(), lines +
                              std::string("K\0=\0"
                                          "1\0\n\0",
                                          8) +
                              lastLine);

    // A UTF-8 byte order mark is read past and kept when the file is rewritten.
    writeFile("\xEF\xBB\xBF[main]\nBurstel=8\n");
    EXPECT_EQ(readInt("main", "Burstel", -1), 8);
    ASSERT_NE(write("main", "Burstel", "9"), 0);
    EXPECT_EQ(readFile(), "\xEF\xBB\xBF[main]\nBurstel=9\n");
}

TEST_F(Profile, ReadDropsOnePairOfQuotes) {
    // Only one matching pair of double or single quotes around the whole value is dropped; an
    // unmatched or mixed pair stays.
    writeFile(
        "[main]\nDisplay=\"1024 x 768\"\nSingle=' a '\nTwice=\"\"b\"\"\nOpen=\"c\n"
        "Mixed=\"d'\nEmpty=\"\"\nLevel=\"7\"\n");
    EXPECT_EQ(readString("main", "Display", "x"), "1024 x 768");
    EXPECT_EQ(readString("main", "Single", "x"), " a ");
    EXPECT_EQ(readString("main", "Twice", "x"), "\"b\"");
    EXPECT_EQ(readString("main", "Open", "x"), "\"c");
    EXPECT_EQ(readString("main", "Mixed", "x"), "\"d'");
    EXPECT_EQ(readString("main", "Empty", "x"), "");
    EXPECT_EQ(readInt("main", "Level", -1), 7);
}

TEST_F(Profile, FileLargerThanTheLimitIsNeitherReadNorWritten) {
    // One byte over the limit: MAX_PROFILE_BYTES filler characters plus the surrounding text.
    const std::string huge = "[main]\nBurstel=9\n;" + std::string(MAX_PROFILE_BYTES, 'x') + "\n";
    writeFile(huge);
    // A file over the limit reads as if absent, so the default comes back.
    EXPECT_EQ(readInt("main", "Burstel", -1), -1);
    EXPECT_TRUE(ProfileSnapshot(path_.c_str()).tooLarge());
    EXPECT_EQ(write("main", "Burstel", "2"), 0);
    EXPECT_EQ(readFile(), huge);

    // The fixed text is 19 bytes (18 before the filler, one line break after), so the file is
    // exactly MAX_PROFILE_BYTES long and still readable.
    const std::string largest =
        "[main]\nBurstel=9\n;" + std::string(MAX_PROFILE_BYTES - 19, 'x') + "\n";
    ASSERT_EQ(largest.size(), MAX_PROFILE_BYTES);
    writeFile(largest);
    EXPECT_EQ(readInt("main", "Burstel", -1), 9);
    EXPECT_FALSE(ProfileSnapshot(path_.c_str()).tooLarge());
    // A write that would push it past the limit would make it unreadable: refused, unchanged.
    errno = 0;
    // Adding a section and key would grow the file past the limit: the write returns 0 and sets
    // errno to EFBIG.
    EXPECT_EQ(write("debug", "File", "START"), 0);
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(readFile(), largest);
    // Replacing 9 by 3 keeps the size the same, so this write stays within the limit.
    EXPECT_NE(write("main", "Burstel", "3"), 0) << "a write that keeps it in the limit is done";
    EXPECT_EQ(readInt("main", "Burstel", -1), 3);
}

TEST_F(Profile, SnapshotReadsLikeTheFunctions) {
    writeFile(HAND_EDITED);
    // The snapshot reads the file once, when constructed.
    ProfileSnapshot snapshot(path_.c_str());
    writeFile("[main]\nBurstel=3\n");  // the snapshot keeps what it read
    EXPECT_EQ(static_cast<int>(snapshot.getInt("main", "Burstel", -7)), 12);
    char buffer[50];
    // The returned 10 is the value's length without the NUL.
    EXPECT_EQ(snapshot.getString("main", "Display", "d", buffer, sizeof buffer), 10u);
    EXPECT_STREQ(buffer, "1024 x 768");
    // A missing file does not count as too large.
    EXPECT_FALSE(ProfileSnapshot((folder_ / "missing.ini").c_str()).tooLarge());
}

TEST_F(Profile, WriteCreatesTheTargetOfADanglingLink) {
    fs::path target = folder_ / "real" / "settings.ini";
    fs::create_directory(folder_ / "real");
    fs::path link = folder_ / "link.ini";
    // A relative link resolves from its own folder, so it points to real/settings.ini inside
    // folder_.
    fs::create_symlink("real/settings.ini", link);  // relative, and nothing there yet
    fs::path chained = folder_ / "chained.ini";
    fs::create_symlink(link, chained);
    // Writing through a chain of two links creates the final target file and keeps both links.
    ASSERT_NE(WritePrivateProfileStringA("main", "Flash", "0", chained.c_str()), 0);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_symlink(chained));
    ASSERT_TRUE(fs::is_regular_file(target));
    EXPECT_EQ(GetPrivateProfileIntA("main", "Flash", 5, link.c_str()), 0u);

    fs::path loop = folder_ / "loop.ini";
    // A link to itself never resolves: the write returns 0 and the link stays.
    fs::create_symlink(loop, loop);
    EXPECT_EQ(WritePrivateProfileStringA("main", "Flash", "0", loop.c_str()), 0);
    EXPECT_TRUE(fs::is_symlink(loop));
}

// As on Windows, a read-only settings file is not written, also not by root.
TEST_F(Profile, WriteLeavesAReadOnlyFileAlone) {
    writeFile("[main]\r\nFlash=1\r\n");
    // 0444 gives no write bit to anyone.
    ASSERT_EQ(::chmod(path_.c_str(), 0444), 0);
    EXPECT_EQ(write("main", "Flash", "0"), 0);
    EXPECT_EQ(write("debug", "File", "START"), 0);
    EXPECT_EQ(readFile(), "[main]\r\nFlash=1\r\n");
    // The mode is unchanged after both refused writes.
    EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(filesInFolder(), 1u);
}

// A writer killed at any moment leaves no temporary file behind once the next write is done.
TEST_F(Profile, KilledWritersLeaveNoTemporaryFiles) {
    // A 200000-byte file makes each write long enough that the kills land in the middle of writes.
    writeFile("[main]\nFlash=1\n; " + std::string(200000, 'c') + "\n");
    for (int round = 0; round < 20; ++round) {
        pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        // The child writes in an endless loop until it is killed; it never returns into the test.
        if (writer == 0) {
            for (;;) {
                write("main", "Flash", "0");
            }
        }
        ::usleep(static_cast<useconds_t>(1000 + round * 700));
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
    }
    // A named temporary file of a process that is gone, as a kill between naming and renaming
    // would leave; one of a running process is not touched.
    pid_t gone = ::fork();
    // The child exits at once, so after waitpid its pid names a process that is gone.
    if (gone == 0) {
        ::_exit(0);
    }
    ::waitpid(gone, nullptr, 0);
    // A temporary name of the form path.tmp-<pid>-0 with the reaped pid, as a killed writer would
    // leave.
    std::ofstream(path_ + ".tmp-" + std::to_string(gone) + "-0") << "stale";
    // getppid is the parent of this test process, which is still running, so its file counts as in
    // use.
    const std::string live = path_ + ".tmp-" + std::to_string(::getppid()) + "-0";
    std::ofstream(live) << "in use";
    ASSERT_NE(write("main", "Flash", "1"), 0);
    EXPECT_TRUE(fs::exists(live));
    fs::remove(live);
    // Only the settings file remains: the stale file and the killed writers' temporary files are
    // gone.
    EXPECT_EQ(filesInFolder(), 1u);
    EXPECT_EQ(readInt("main", "Flash", -1), 1);
}

TEST(ModulePath, GetModuleFileNameFollowsTheWindowsRules) {
    const std::string program = fs::read_symlink("/proc/self/exe").string();
    char buffer[PATH_MAX];
    // The result is the length of the program's path without the NUL.
    EXPECT_EQ(GetModuleFileNameA(GetModuleHandleA(nullptr), buffer, sizeof buffer), program.size());
    EXPECT_EQ(buffer, program);

    char small[5];
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 5u);  // truncated: the size
    EXPECT_EQ(std::string(small), program.substr(0, 4));
    // A size of 0 returns 0.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, 0), 0u);

    char joined[32] = "/opt/";
    // lstrcatA returns its first argument; a null for either argument gives null.
    EXPECT_EQ(lstrcatA(joined, "zefScr.ini"), joined);
    EXPECT_STREQ(joined, "/opt/zefScr.ini");
    EXPECT_EQ(lstrcatA(nullptr, "x"), nullptr);
    EXPECT_EQ(lstrcatA(joined, nullptr), nullptr);
}

// The tests' program lies in a folder of the build folder, not in the build folder itself
// (CMake's cache is not beside it) and has no settings file beside it: its settings go to the
// user's configuration folder, which choosing does not make.
TEST(ModulePath, SettingsFileIsTheUsersUnlessTheEnvironmentNamesOne) {
    // Both variables are saved before being changed, since setenv and unsetenv change them for the
    // whole process, and are restored below.
    const char* saved = std::getenv("KESTRAVO_INI");
    const std::string savedValue = saved ? saved : "";
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfigValue = savedConfig ? savedConfig : "";
    char buffer[PATH_MAX];
    const fs::path program = fs::read_symlink("/proc/self/exe");
    // The expected path below holds only when neither of these files lies beside the program.
    ASSERT_FALSE(fs::exists(program.parent_path() / "CMakeCache.txt"));
    ASSERT_FALSE(fs::exists(program.parent_path() / "zefScr.ini"));

    ::unsetenv("KESTRAVO_INI");
    // A folder name unique to this process, which the test never creates.
    const fs::path config =
        fs::temp_directory_path() / ("kestravo-config-" + std::to_string(::getpid()));
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ASSERT_TRUE(settingsFilePath(buffer, sizeof buffer));
    EXPECT_EQ(fs::path(buffer), config / "kestravo" / "zefScr.ini");
    EXPECT_FALSE(fs::exists(config)) << "choosing made the folder";
    // Eight bytes cannot hold the path: the result is false and the buffer is left empty.
    EXPECT_FALSE(settingsFilePath(buffer, 8));
    EXPECT_STREQ(buffer, "");
    if (savedConfig) {
        ::setenv("XDG_CONFIG_HOME", savedConfigValue.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }

    ::setenv("KESTRAVO_INI", "/tmp/elsewhere.ini", 1);
    ASSERT_TRUE(settingsFilePath(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "/tmp/elsewhere.ini");
    EXPECT_FALSE(settingsFilePath(buffer, 18));  // no room for the NUL

    if (saved) {
        ::setenv("KESTRAVO_INI", savedValue.c_str(), 1);
    } else {
        ::unsetenv("KESTRAVO_INI");
    }
}

}  // namespace
}  // namespace kestravo
