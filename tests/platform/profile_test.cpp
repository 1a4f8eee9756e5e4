#include "platform/system/profile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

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
        char pattern[] = "/tmp/kestravo_profile_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        path_ = (folder_ / "zefScr.ini").string();
    }
    void TearDown() override { fs::remove_all(folder_); }

    void writeFile(const std::string& contents) {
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
        std::string buffer(size, '#');
        DWORD length = GetPrivateProfileStringA(section, key, defaultValue, buffer.data(), size,
                                                path_.c_str());
        EXPECT_EQ(length, std::strlen(buffer.c_str()));
        return buffer.c_str();
    }
    BOOL write(const char* section, const char* key, const char* value) {
        return WritePrivateProfileStringA(section, key, value, path_.c_str());
    }
    std::size_t filesInFolder() const {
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
        EXPECT_EQ(readInt(c.section, c.key, -7), c.expected) << c.section << "/" << c.key;
    }
}

TEST_F(Profile, ReadsStringsTrimmedAndTruncated) {
    writeFile(HAND_EDITED);
    EXPECT_EQ(readString("main", "Display", "d"), "1024 x 768");  // no stray CR, first wins
    EXPECT_EQ(readString("main", "Reflect", "d"), "1");
    EXPECT_EQ(readString("main", "Smoke", "d"), "");
    EXPECT_EQ(readString("main", "Long", "d"), std::string(49, 'x'));
    EXPECT_EQ(readString("main", "Missing", "512x 512"), "512x 512");
    EXPECT_EQ(readString("main", "Missing", "512x 512", 4), "512");
    EXPECT_EQ(readString("main", "Missing", nullptr), "");
    EXPECT_EQ(readString(nullptr, "Display", "d"), "d");
    char one[1] = {'#'};
    EXPECT_EQ(GetPrivateProfileStringA("main", "Display", "d", one, 1, path_.c_str()), 0u);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(GetPrivateProfileStringA("main", "Display", "d", nullptr, 0, path_.c_str()), 0u);
}

TEST_F(Profile, UnreadableFilesGiveDefaults) {
    EXPECT_EQ(readInt("main", "Burstel", 2), 2);  // no file
    EXPECT_EQ(readString("main", "Buffer", "512x 512"), "512x 512");

    std::string binary;
    for (int i = 0; i < 4096; ++i) {
        binary += static_cast<char>((i * 7919) % 256);
    }
    writeFile(binary + "\n[main]\nKey=ab" + std::string(1, '\0') + "cd\n" + binary);
    EXPECT_EQ(readString("main", "Key", "d"), "ab");  // cut at the NUL
    EXPECT_EQ(readInt("main", "Burstel", 2), 2);

    fs::remove(path_);
    fs::create_directory(path_);  // a folder where the file should be
    EXPECT_EQ(readInt("main", "Burstel", 2), 2);
    EXPECT_EQ(readString("main", "Buffer", "512x 512"), "512x 512");
}

TEST_F(Profile, WriteCreatesTheFileSectionAndKey) {
    ASSERT_NE(write("main", "Burstel", "5"), 0);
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
    ASSERT_NE(write("MAIN", "burstel", "10"), 0);
    ASSERT_NE(write("main", "Smoke", "1"), 0);   // found in the second [MAIN]
    ASSERT_NE(write("main", "Effect", "1"), 0);  // new: after the last entry of the first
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
    ASSERT_NE(write("main", "Display", "1024 x 768\r\n[evil]\nBurstel=10"), 0);
    EXPECT_EQ(readFile(), "[main]\nDisplay=1024 x 768\n");
    EXPECT_EQ(readString("evil", "Burstel", "none"), "none");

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
    ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
    fs::path link = folder_ / "link.ini";
    fs::create_symlink(path_, link);
    ASSERT_NE(WritePrivateProfileStringA("main", "Flash", "0", link.c_str()), 0);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(), "[main]\nFlash=0\n");
    EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// Tests run as root, which ignores permission bits: failures are made in other ways.
TEST_F(Profile, FailedWriteReturnsZeroAndLeavesTheOldFileWhole) {
    EXPECT_EQ(WritePrivateProfileStringA("main", "Flash", "1",
                                         (folder_ / "no/such/folder/zefScr.ini").c_str()),
              0);

    fs::create_directory(path_);  // a folder in the file's place is neither read nor replaced
    EXPECT_EQ(write("main", "Flash", "1"), 0);
    EXPECT_TRUE(fs::is_directory(path_));
    fs::remove(path_);

    const std::string old = "[main]\nFlash=1\n; " + std::string(10000, 'c') + "\n";
    writeFile(old);
    // A file-size limit makes the write of the new contents fail halfway.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    BOOL result = write("main", "Flash", "0");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFile(), old);
    EXPECT_EQ(filesInFolder(), 1u);
}

TEST(ModulePath, GetModuleFileNameFollowsTheWindowsRules) {
    const std::string program = fs::read_symlink("/proc/self/exe").string();
    char buffer[PATH_MAX];
    EXPECT_EQ(GetModuleFileNameA(GetModuleHandleA(nullptr), buffer, sizeof buffer), program.size());
    EXPECT_EQ(buffer, program);

    char small[5];
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 5u);  // truncated: the size
    EXPECT_EQ(std::string(small), program.substr(0, 4));
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, 0), 0u);

    char joined[32] = "/opt/";
    EXPECT_EQ(lstrcatA(joined, "zefScr.ini"), joined);
    EXPECT_STREQ(joined, "/opt/zefScr.ini");
    EXPECT_EQ(lstrcatA(nullptr, "x"), nullptr);
    EXPECT_EQ(lstrcatA(joined, nullptr), nullptr);
}

TEST(ModulePath, SettingsFileIsNextToTheProgramUnlessTheEnvironmentNamesOne) {
    const char* saved = std::getenv("KESTRAVO_INI");
    const std::string savedValue = saved ? saved : "";
    char buffer[PATH_MAX];

    ::unsetenv("KESTRAVO_INI");
    ASSERT_TRUE(settingsFilePath(buffer, sizeof buffer));
    EXPECT_EQ(fs::path(buffer), fs::read_symlink("/proc/self/exe").parent_path() / "zefScr.ini");
    EXPECT_FALSE(settingsFilePath(buffer, 8));
    EXPECT_STREQ(buffer, "");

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
