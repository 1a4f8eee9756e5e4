/*
 * Tests the options dialog's message handling against recording controls instead of real windows.
 * WM_INITDIALOG fills the two sliders, six check boxes and two resolution lists from the settings
 * file named by KESTRAVO_INI and from the modes the Direct3D object reports, and WM_COMMAND with
 * the save, cancel or defaults id decides what reaches the file. Each test gets its own folder and
 * settings path, and SetUp clears the process-wide error location and pending quit, which several
 * tests read afterwards. Tests open the dialog first, change controls, press a button, then read
 * the file back through GetPrivateProfileStringA or as raw text.
 */
#include "saver/option_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system/message_box.h"
#include "platform/system/messages.h"
#include "platform/system/profile.h"
#include "settings/settings.h"
#include "tests/saver/fake_dialog_controls.h"
#include "tests/saver/fake_direct3d.h"

namespace kestravo {
namespace {

namespace fs = std::filesystem;

// Fixture shared by every test below; each test runs in a fresh temporary folder and starts from
// the same five display modes.
class OptionDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("kestravo_option_dialog_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removing first clears anything left by an earlier run whose process id and test name
        // happened to match.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // Only the path is set, no file is created, so a test that writes nothing sees the dialog
        // open without a settings file.
        iniPath_ = (folder_ / "zefScr.ini").string();
        ::setenv("KESTRAVO_INI", iniPath_.c_str(), 1);
        // The error location and the quit message are global, and the failure tests check them, so
        // a value left by an earlier test must not leak in.
        errorLocation() = ErrorLocation{};
        clearQuitMessage();
        // All five modes share one 32-bit format and include 1024 x 768, the size the open table
        // expects to find listed by default.
        direct3D_.modes = {
            {640, 480, 60, D3DFMT_X8R8G8B8},   {800, 600, 60, D3DFMT_X8R8G8B8},
            {800, 600, 75, D3DFMT_X8R8G8B8},   {1024, 768, 60, D3DFMT_X8R8G8B8},
            {1280, 1024, 60, D3DFMT_X8R8G8B8},
        };
    }

    // KESTRAVO_INI is unset so a later test in the same process cannot write into a folder that is
    // being removed.
    void TearDown() override {
        ::unsetenv("KESTRAVO_INI");
        fs::remove_all(folder_);
        clearQuitMessage();
    }

    // The factory adds a reference before handing the object out, so the dialog's own release
    // brings the count back to zero, which the open table checks.
    OptionDialog makeDialog() {
        return OptionDialog([this] {
            direct3D_.AddRef();
            return static_cast<IDirect3D9*>(&direct3D_);
        });
    }

    // The temporary stream is destroyed at the end of the statement, so the text is flushed before
    // the dialog reads the file.
    void writeIni(const std::string& text) { std::ofstream(iniPath_) << text; }

    std::string readIni() {
        std::ifstream in(iniPath_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The "<missing>" default tells a key that is absent apart from one written empty.
    std::string value(const char* key, const char* section = "main") {
        char text[256] = "";
        GetPrivateProfileStringA(section, key, "<missing>", text, sizeof(text), iniPath_.c_str());
        return text;
    }

    // Opens the dialog as its window would: WM_INITDIALOG first.
    void open(OptionDialog& dialog) { dialog.handleMessage(controls_, WM_INITDIALOG, 0); }
    // The command carries only the control id in wParam, as a click on that control would.
    void press(OptionDialog& dialog, int id) {
        dialog.handleMessage(controls_, WM_COMMAND, static_cast<WPARAM>(id));
    }

    fs::path folder_;
    std::string iniPath_;
    FakeDirect3D direct3D_;
    FakeDialogControls controls_;
};

// Expected state of every control right after opening; the "Listed" flags say whether the combo
// has a selection or the text sits only in its edit field.
struct OpenCase {
    const char* name;
    const char* ini;  // null: no file
    int burstel, particle;
    bool flash, back, smoke, reflect, multiHead, effect;
    const char* display;
    bool displayListed;
    const char* buffer;
    bool bufferListed;
};

// Each row is one stored file and the control values it must produce; a null ini means no file
// exists.
const OpenCase kOpenCases[] = {
    {"NoFile", nullptr, 2, 2, true, true, true, false, false, false, "1024 x 768", true, "256x 256",
     true},
    {"EveryKey",
     "[main]\nBurstel=7\nParticle=0\nFlash=0\nBack=0\nSmoke=0\nReflect=1\nMultiHead=1\n"
     "Effect=1\nDisplay=800 x 600\nBuffer=1024x1024\n",
     7, 0, false, false, false, true, true, true, "800 x 600", true, "1024x1024", true},
    // The position goes in before the range: out-of-range values end at the nearer end.
    {"SlidersPulledIntoRange", "[main]\nBurstel=15\nParticle=-1\n", 10, 0, true, true, true, false,
     false, false, "1024 x 768", true, "256x 256", true},
    {"SlidersFarOutside", "[main]\nBurstel=500\nParticle=10\n", 10, 10, true, true, true, false,
     false, false, "1024 x 768", true, "256x 256", true},
    // Only exactly 1 checks a box.
    {"FlagsOtherThanOne", "[main]\nFlash=2\nBack=-1\nSmoke=yes\nReflect=1\nEffect=01\n", 2, 2,
     false, false, false, true, false, true, "1024 x 768", true, "256x 256", true},
    // Stored sizes the lists lack are kept in the edit field, selecting nothing.
    {"UnlistedValuesKept", "[main]\nDisplay=320 x 240\nBuffer=512 x 512\n", 2, 2, true, true, true,
     false, false, false, "320 x 240", false, "512 x 512", false},
    {"OtherSectionsIgnored", "[debug]\nFile=START\nLine=0\n[other]\nBurstel=9\n", 2, 2, true, true,
     true, false, false, false, "1024 x 768", true, "256x 256", true},
};

// Runs the fixture once for each row of kOpenCases.
class OptionDialogOpen : public OptionDialogTest, public ::testing::WithParamInterface<OpenCase> {};

// Besides the control values, checks that opening ends nothing, posts no quit, releases Direct3D
// and leaves the file byte for byte as written, or still absent.
TEST_P(OptionDialogOpen, ShowsTheStoredSettings) {
    const OpenCase& c = GetParam();
    if (c.ini != nullptr) {
        writeIni(c.ini);
    }
    OptionDialog dialog = makeDialog();
    open(dialog);

    EXPECT_EQ(controls_.trackbarGetPos(IDC_BURSTEL), c.burstel);
    EXPECT_EQ(controls_.trackbarGetPos(IDC_PARTICLE), c.particle);
    for (int id : {IDC_BURSTEL, IDC_PARTICLE}) {
        // Range and tic frequency do not depend on the stored value, even when it lay outside 0 to
        // 10.
        EXPECT_EQ(controls_.trackbars[id].minimum(), 0);
        EXPECT_EQ(controls_.trackbars[id].maximum(), 10);
        EXPECT_EQ(controls_.ticFrequencies[id], 1);
    }
    auto checked = [&](int id) { return controls_.isDlgButtonChecked(id) == BST_CHECKED; };
    EXPECT_EQ(checked(IDC_FLASH), c.flash);
    EXPECT_EQ(checked(IDC_BACK), c.back);
    EXPECT_EQ(checked(IDC_SMOKE), c.smoke);
    EXPECT_EQ(checked(IDC_REFLECT), c.reflect);
    EXPECT_EQ(checked(IDC_MULTIHEAD), c.multiHead);
    EXPECT_EQ(checked(IDC_EFFECT), c.effect);

    EXPECT_EQ(controls_.getDlgItemText(IDC_DISPLAY), c.display);
    EXPECT_EQ(controls_.combos[IDC_DISPLAY].selection() != -1, c.displayListed);
    EXPECT_EQ(controls_.getDlgItemText(IDC_BUFFER), c.buffer);
    EXPECT_EQ(controls_.combos[IDC_BUFFER].selection() != -1, c.bufferListed);

    EXPECT_FALSE(controls_.ended.has_value());
    EXPECT_FALSE(isQuitPending(nullptr));
    EXPECT_EQ(direct3D_.references, 0) << "the Direct3D object is released after use";
    if (c.ini != nullptr) {
        EXPECT_EQ(readIni(), c.ini) << "opening writes nothing";
    } else {
        EXPECT_FALSE(fs::exists(iniPath_));
    }
}

// Test names come from the rows' names, which gtest requires to consist of letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(Table, OptionDialogOpen, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Modes under 5 bits a channel or smaller than 640 x 480 are dropped, equal sizes are merged, and
// the survivors are sorted as strings rather than by size.
TEST_F(OptionDialogTest, ResolutionListFiltersModesAndSortsAsText) {
    direct3D_.currentMode = {1280, 1024, 60, D3DFMT_R5G6B5};
    direct3D_.modes = {
        {800, 600, 60, D3DFMT_R5G6B5},         // 5 bits: listed
        {800, 600, 85, D3DFMT_R5G6B5},         // same size again: listed once
        {1152, 864, 60, D3DFMT_A4R4G4B4},      // 4 bits: not listed
        {720, 576, 60, D3DFMT_R3G3B2},         // 2 bits: not listed
        {1600, 1200, 60, D3DFMT_A2R10G10B10},  // 10 bits: listed
        {640, 479, 60, D3DFMT_R5G6B5},         // too low
        {639, 480, 60, D3DFMT_R5G6B5},         // too narrow
        {640, 480, 60, D3DFMT_R5G6B5},         // the smallest listed
        {1024, 768, 60, D3DFMT_X1R5G5B5},      //
        {1280, 1024, 60, D3DFMT_UNKNOWN},      // unknown format: 0 bits
        {1280, 1024, 75, D3DFMT_A8R8G8B8},     //
    };
    OptionDialog dialog = makeDialog();
    open(dialog);

    // String order puts "1024" and "1280" before "640" because '1' sorts before '6' and '8'.
    EXPECT_EQ(controls_.combos[IDC_DISPLAY].items(),
              (std::vector<std::string>{"1024 x 768", "1280 x 1024", "1600 x 1200", "640 x 480",
                                        "800 x 600"}));
    // The back-buffer list is sorted as text as well: "1024x1024" precedes "125x 125" because '0'
    // sorts before '2' at the second character.
    EXPECT_EQ(controls_.combos[IDC_BUFFER].items(),
              (std::vector<std::string>{"1024x1024", "125x 125", "256x 256", "512x 512"}));
    // The modes are asked for in the format of the current mode, whose size is the default.
    EXPECT_EQ(direct3D_.queriedFormats.front(), D3DFMT_R5G6B5);
    // With no stored Display, the current mode's size is shown and, after sorting, it sits at
    // index 1.
    EXPECT_EQ(controls_.getDlgItemText(IDC_DISPLAY), "1280 x 1024");
    EXPECT_EQ(controls_.combos[IDC_DISPLAY].selection(), 1);
}

// The width reported is that of the colour channels, not alpha: A8R3G3B2 gives 2, and a depth
// format such as D16 gives 0.
TEST(DisplayFormatBits, ChannelWidths) {
    EXPECT_EQ(bitsPerChannel(D3DFMT_X8R8G8B8), 8);
    EXPECT_EQ(bitsPerChannel(D3DFMT_R8G8B8), 8);
    EXPECT_EQ(bitsPerChannel(D3DFMT_A1R5G5B5), 5);
    EXPECT_EQ(bitsPerChannel(D3DFMT_X4R4G4B4), 4);
    EXPECT_EQ(bitsPerChannel(D3DFMT_A8R3G3B2), 2);
    EXPECT_EQ(bitsPerChannel(D3DFMT_A2B10G10R10), 10);
    EXPECT_EQ(bitsPerChannel(D3DFMT_D16), 0);
}

// A factory returning null leaves the resolution list empty, yet the stored values and the
// remaining controls are still filled in.
TEST_F(OptionDialogTest, WithoutDirect3DTheListStaysEmptyAndTheFailureIsRecorded) {
    writeIni("[main]\nDisplay=1024 x 768\nBurstel=5\n");
    OptionDialog dialog([] { return static_cast<IDirect3D9*>(nullptr); });
    open(dialog);

    EXPECT_TRUE(controls_.combos[IDC_DISPLAY].items().empty());
    EXPECT_EQ(controls_.getDlgItemText(IDC_DISPLAY), "1024 x 768");
    EXPECT_EQ(controls_.trackbarGetPos(IDC_BURSTEL), 5) << "the rest still opens";
    EXPECT_EQ(controls_.getDlgItemText(IDC_BUFFER), "256x 256");
    // The failure is recorded with the source name and a pending quit with code 1, while the
    // dialog itself stays usable.
    EXPECT_STREQ(errorLocation().name, "OptionDialog");
    EXPECT_STREQ(errorLocation().extension, ".cpp");
    EXPECT_EQ(errorLocation().line, 55);
    int code = 0;
    EXPECT_TRUE(isQuitPending(&code));
    EXPECT_EQ(code, 1);
}

// Every one of the ten keys is written from the controls, including values the user left
// untouched, while the comment line and the debug section survive.
TEST_F(OptionDialogTest, OkWritesTheTenKeysAsShown) {
    writeIni("; kept\n[debug]\nFile=START\nLine=0\n[main]\nBurstel=3\nDisplay=800 x 600\n");
    OptionDialog dialog = makeDialog();
    open(dialog);
    controls_.trackbarSetPos(IDC_BURSTEL, 10);
    controls_.trackbarSetPos(IDC_PARTICLE, 0);
    controls_.checkDlgButton(IDC_FLASH, BST_UNCHECKED);
    controls_.checkDlgButton(IDC_REFLECT, BST_CHECKED);
    controls_.checkDlgButton(IDC_EFFECT, BST_CHECKED);
    // Text typed into the edit field is saved verbatim even though the list has no such entry.
    controls_.type(IDC_DISPLAY, "1920 x 1080");  // typed, not in the list
    controls_.comboSetCurSel(IDC_BUFFER, controls_.comboFindStringExact(IDC_BUFFER, "125x 125"));
    press(dialog, IDC_SAVE);

    ASSERT_EQ(controls_.ended, IDC_SAVE);
    const std::pair<const char*, const char*> expected[] = {
        {"Burstel", "10"},      {"Particle", "0"}, {"Flash", "0"},
        {"Back", "1"},          {"Smoke", "1"},    {"Reflect", "1"},
        {"MultiHead", "0"},     {"Effect", "1"},   {"Display", "1920 x 1080"},
        {"Buffer", "125x 125"},
    };
    for (const auto& [key, text] : expected) {
        EXPECT_EQ(value(key), text) << key;
    }
    EXPECT_EQ(value("File", "debug"), "START") << "the breadcrumb is left alone";
    EXPECT_NE(readIni().find("; kept"), std::string::npos);
    EXPECT_FALSE(isQuitPending(nullptr));
}

// With no file at all, OK writes the defaults exactly as the controls showed them after opening.
TEST_F(OptionDialogTest, OkWithoutBufferKeyWritesTheShownDefault) {
    OptionDialog dialog = makeDialog();
    open(dialog);
    press(dialog, IDC_SAVE);
    EXPECT_EQ(value("Buffer"), "256x 256");
    EXPECT_EQ(value("Display"), "1024 x 768");
    EXPECT_EQ(value("Burstel"), "2");
}

// Cancel ends the dialog with its id and leaves the file byte for byte unchanged, whatever the
// controls were set to.
TEST_F(OptionDialogTest, CancelWritesNothing) {
    const std::string before = "[main]\nBurstel=4\nBuffer=512x 512\n";
    writeIni(before);
    OptionDialog dialog = makeDialog();
    open(dialog);
    controls_.trackbarSetPos(IDC_BURSTEL, 9);
    controls_.type(IDC_BUFFER, "64x64");
    press(dialog, IDC_CANCEL);

    EXPECT_EQ(controls_.ended, IDC_CANCEL);
    EXPECT_EQ(readIni(), before);
}

// IDOK and IDCANCEL, which Enter and Escape send, and notifications from other controls are
// ignored: nothing ends, no control resets and nothing is written.
TEST_F(OptionDialogTest, EnterEscapeAndOtherCommandsDoNothing) {
    const std::string before = "[main]\nBurstel=4\n";
    writeIni(before);
    OptionDialog dialog = makeDialog();
    open(dialog);
    controls_.trackbarSetPos(IDC_BURSTEL, 9);
    for (int id : {IDOK, IDCANCEL, IDC_BURSTEL, IDC_DISPLAY, 0}) {
        press(dialog, id);
    }
    EXPECT_FALSE(controls_.ended.has_value());
    EXPECT_EQ(controls_.trackbarGetPos(IDC_BURSTEL), 9);
    EXPECT_EQ(readIni(), before);
}

// Defaults resets the sliders, check boxes and back-buffer size, but keeps the displayed
// resolution and the list, and writes nothing.
TEST_F(OptionDialogTest, DefaultsResetTheControlsButNotTheResolutionOrTheFile) {
    const std::string before =
        "[main]\nBurstel=9\nParticle=8\nFlash=0\nBack=0\nSmoke=0\nReflect=1\nMultiHead=1\n"
        "Effect=1\nDisplay=800 x 600\nBuffer=1024x1024\n";
    writeIni(before);
    OptionDialog dialog = makeDialog();
    open(dialog);
    press(dialog, IDC_DEFAULTS);

    EXPECT_EQ(controls_.trackbarGetPos(IDC_BURSTEL), 2);
    EXPECT_EQ(controls_.trackbarGetPos(IDC_PARTICLE), 2);
    for (int id : {IDC_FLASH, IDC_BACK, IDC_SMOKE}) {
        EXPECT_EQ(controls_.isDlgButtonChecked(id), BST_CHECKED) << id;
    }
    for (int id : {IDC_REFLECT, IDC_MULTIHEAD, IDC_EFFECT}) {
        EXPECT_EQ(controls_.isDlgButtonChecked(id), BST_UNCHECKED) << id;
    }
    EXPECT_EQ(controls_.getDlgItemText(IDC_BUFFER), "256x 256");
    EXPECT_EQ(controls_.getDlgItemText(IDC_DISPLAY), "800 x 600");
    // Four entries, because the five modes contain 800 x 600 twice.
    EXPECT_EQ(controls_.combos[IDC_DISPLAY].items().size(), 4u);
    EXPECT_FALSE(controls_.ended.has_value());
    EXPECT_EQ(readIni(), before);
}

// Each saved value stops at its first line break, so text after a CR or LF never becomes a new key
// or section.
TEST_F(OptionDialogTest, TypedLineBreaksCannotAddKeysOrSections) {
    OptionDialog dialog = makeDialog();
    open(dialog);
    controls_.type(IDC_DISPLAY, "800 x 600\n[debug]\nFile=EVIL");
    controls_.type(IDC_BUFFER, "512x 512\r\nBurstel=10\n[x]");
    press(dialog, IDC_SAVE);

    EXPECT_EQ(value("Display"), "800 x 600");
    EXPECT_EQ(value("Buffer"), "512x 512");
    EXPECT_EQ(value("Burstel"), "2");
    EXPECT_EQ(value("File", "debug"), "<missing>");
    std::string text = readIni();
    EXPECT_EQ(text.find("EVIL"), std::string::npos);
    EXPECT_EQ(text.find("[x]"), std::string::npos);
    EXPECT_EQ(text.find("[debug]"), std::string::npos);
}

// Each typed value is capped at 49 bytes without splitting a UTF-8 character.
TEST_F(OptionDialogTest, LongTypedTextIsCutTo49BytesOnACharacterBoundary) {
    OptionDialog dialog = makeDialog();
    open(dialog);
    controls_.type(IDC_DISPLAY, std::string(60, '9'));
    // 16 three-byte characters after one ASCII byte: the 49th byte is inside a character.
    std::string wide = "1";
    for (int i = 0; i < 20; ++i) {
        wide += "解";
    }
    controls_.type(IDC_BUFFER, wide);
    press(dialog, IDC_SAVE);

    EXPECT_EQ(value("Display"), std::string(49, '9'));
    // Twenty characters make 61 bytes; the saved value keeps the leading digit and 16 whole
    // characters, exactly 49 bytes.
    EXPECT_EQ(value("Buffer"), wide.substr(0, 1 + 16 * 3));
}

// The message boxes shown while a test runs.
std::vector<std::string>* shownMessages = nullptr;
// Stores the box as "caption: text" so tests can search for the file name and the reason together;
// returns 1 as the box's result.
int keepMessage(const char* text, const char* caption) {
    shownMessages->push_back(std::string(caption) + ": " + text);
    return 1;
}

// Routes message boxes into messages_ for the test; TearDown removes the handler before the
// pointer it uses is cleared.
class OptionDialogWriteFailure : public OptionDialogTest {
  protected:
    void SetUp() override {
        OptionDialogTest::SetUp();
        shownMessages = &messages_;
        setMessageBoxHandler(keepMessage);
    }
    void TearDown() override {
        setMessageBoxHandler(nullptr);
        shownMessages = nullptr;
        OptionDialogTest::TearDown();
    }
    std::vector<std::string> messages_;
};

// A failed save keeps the dialog open with the user's choices, shows one message naming the file
// and the missing folder, and records where it failed.
TEST_F(OptionDialogWriteFailure, IsRecordedShownWithFileAndReasonAndKeepsTheDialogOpen) {
    // A settings path inside a missing folder: every write fails.
    std::string unwritable = (folder_ / "missing" / "zefScr.ini").string();
    ::setenv("KESTRAVO_INI", unwritable.c_str(), 1);
    OptionDialog dialog = makeDialog();
    open(dialog);
    controls_.trackbarSetPos(IDC_BURSTEL, 7);
    press(dialog, IDC_SAVE);

    EXPECT_FALSE(controls_.ended.has_value()) << "the dialog closed and lost the choice";
    EXPECT_EQ(controls_.trackbarGetPos(IDC_BURSTEL), 7);
    // All ten writes are attempted, yet their failures produce a single message.
    ASSERT_EQ(messages_.size(), 1u) << "one message for the ten failed writes";
    EXPECT_NE(messages_[0].find(unwritable + ": the folder " + (folder_ / "missing").string() +
                                " does not exist"),
              std::string::npos)
        << messages_[0];
    EXPECT_STREQ(errorLocation().name, "OptionDialog");
    EXPECT_EQ(errorLocation().line, 133) << "the last write is tried too";
    int code = 0;
    EXPECT_TRUE(isQuitPending(&code));
    EXPECT_EQ(code, 1);
}

// A 600-character path cannot be used: opening records the failure and shows the defaults, and a
// later save fails on every write.
TEST_F(OptionDialogWriteFailure, AnUnobtainablePathIsRecordedAndTheDefaultsShown) {
    std::string tooLong(600, 'x');
    ::setenv("KESTRAVO_INI", tooLong.c_str(), 1);
    OptionDialog dialog = makeDialog();
    open(dialog);
    EXPECT_EQ(errorLocation().line, 15);
    EXPECT_EQ(controls_.trackbarGetPos(IDC_BURSTEL), 2);
    EXPECT_EQ(controls_.getDlgItemText(IDC_BUFFER), "256x 256");

    press(dialog, IDC_SAVE);
    EXPECT_FALSE(controls_.ended.has_value());
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_STREQ(errorLocation().name, "OptionDialog");
    EXPECT_EQ(errorLocation().line, 133) << "nowhere to write: every write fails too";
}

// Without DISPLAY the configure mode returns 1 and creates no settings file; the variable is put
// back so later tests still find their display.
TEST_F(OptionDialogTest, WithoutADisplayTheConfigureModeFails) {
    const char* display = std::getenv("DISPLAY");
    std::string saved = display != nullptr ? display : "";
    ::unsetenv("DISPLAY");
    EXPECT_EQ(runOptionDialog(0), 1);
    if (display != nullptr) {
        ::setenv("DISPLAY", saved.c_str(), 1);
    }
    EXPECT_FALSE(fs::exists(iniPath_));
}

}  // namespace
}  // namespace kestravo
