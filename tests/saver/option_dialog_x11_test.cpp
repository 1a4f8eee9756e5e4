// The options dialog on a real X server (Xvfb started by the test): it opens over its owner,
// a screenshot of it is kept in the build folder (build/option_dialog.png), Enter and Escape
// leave it open, real clicks and typing change it, OK writes the file and Cancel does not.
// Its texts follow the locale (screenshots build/option_dialog_<language>_<position>.png
// with both sliders at 0 and at 10); the sliders move by real keys and wheel notches one
// step or one page at a time; Enter leaves a focused check box alone; without a renderer the
// modes still come from RandR, and without any mode "Display" is left out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/d3d9/adapter_modes_direct3d.h"
#include "platform/d3d9/display.h"
#include "platform/dialog/gtk_dialog.h"
#include "platform/system/profile.h"
#include "saver/option_dialog.h"
#include "tests/saver/fake_direct3d.h"
#include "tests/support/display_shell.h"
#include "tests/support/xvfb_server.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the names of gtest.
#include <X11/Xlib.h>

namespace kestravo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool haveProgram(const char* name) {
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command on the test's display; its standard output, or nullopt on failure.
std::optional<std::string> run(const std::string& display, const std::string& command) {
    return testing::runOnDisplay(display, command);
}

// Waits for a child process; false when it is still running after the wait.
bool waitForExit(pid_t child, int* status, std::chrono::seconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (::waitpid(child, status, WNOHANG) == child) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

std::map<std::string, int> shellValues(const std::string& text) {
    std::map<std::string, int> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        auto eq = line.find('=');
        if (eq != std::string::npos) {
            values[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
        }
    }
    return values;
}

// How the child process shows the dialog.
struct DialogRun {
    const char* language = "C";  // LANG of the child; LC_ALL, LC_MESSAGES, LANGUAGE unset
    bool renderer = true;        // false: no Direct3D object can be made (as without EGL)
    bool monitorModes = true;    // false: no monitor modes either
};

// Records the texts of the push buttons as the dialog shows them, then runs the options
// dialog's procedure.
class LabelRecordingDialog : public DialogProcedure {
  public:
    LabelRecordingDialog(OptionDialog& dialog, std::string file)
        : dialog_(dialog), file_(std::move(file)) {}
    BOOL handleMessage(DialogControls& controls, UINT message, WPARAM wParam) override {
        if (message == WM_INITDIALOG) {
            std::ofstream out(file_);
            for (int id : {IDC_SAVE, IDC_CANCEL, IDC_DEFAULTS}) {
                out << controls.getDlgItemText(id) << "\n";
            }
        }
        return dialog_.handleMessage(controls, message, wParam);
    }

  private:
    OptionDialog& dialog_;
    std::string file_;
};

// One Xvfb for the suite; each test opens the dialog in a child process (GTK stays out of
// the test process) and drives it with real X input.
class OptionDialogX11 : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        for (const char* program : {"Xvfb", "xdotool", "xprop", "import"}) {
            if (!haveProgram(program)) {
                missing_ = program;
                return;
            }
        }
        server_ = new kestravo::testing::XvfbServer("800x600x24");
        if (!server_->running()) {
            delete server_;
            server_ = nullptr;
        }
    }

    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        if (missing_ != nullptr) {
            GTEST_SKIP() << missing_ << " is not installed (scripts/bootstrap installs it)";
        }
        ASSERT_NE(server_, nullptr) << "Xvfb could not be started";
        folder_ = fs::temp_directory_path() /
                  ("kestravo_dialog_x11_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
        ini_ = (folder_ / "zefScr.ini").string();
    }

    void TearDown() override {
        if (child_ > 0) {
            int status = 0;
            ::kill(child_, SIGKILL);
            ::waitpid(child_, &status, 0);
        }
        if (!folder_.empty()) {
            fs::remove_all(folder_);
        }
    }

    std::string display() const { return server_->name(); }

    // Opens the dialog in a child process; returns its window id, or "" when none appeared.
    std::string openDialog(unsigned long owner, DialogRun how = {}) {
        child_ = ::fork();
        if (child_ == 0) {
            ::setenv("DISPLAY", display().c_str(), 1);
            ::setenv("KESTRAVO_INI", ini_.c_str(), 1);
            ::setenv("LANG", how.language, 1);
            for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) {
                ::unsetenv(variable);
            }
            FakeDirect3D direct3D;
            direct3D.currentMode = {800, 600, 60, D3DFMT_X8R8G8B8};
            direct3D.modes = {{640, 480, 60, D3DFMT_X8R8G8B8},
                              {800, 600, 60, D3DFMT_X8R8G8B8},
                              {1024, 768, 60, D3DFMT_X8R8G8B8}};
            auto fake = [&direct3D] {
                direct3D.AddRef();
                return static_cast<IDirect3D9*>(&direct3D);
            };
            auto none = [] { return static_cast<IDirect3D9*>(nullptr); };
            openX11Display(display().c_str());
            OptionDialog dialog = how.renderer ? OptionDialog(fake)
                                  : how.monitorModes
                                      ? OptionDialog(none, createAdapterModesDirect3D)
                                      : OptionDialog(none, none);
            LabelRecordingDialog recording(dialog, (folder_ / "labels.txt").string());
            int result = runModalDialog(optionDialogTemplate(), owner, recording);
            ::_exit(result == IDC_SAVE ? 0 : result == IDC_CANCEL ? 2 : 3);
        }
        auto found = run(display(), "timeout 30 xdotool search --sync --onlyvisible --pid " +
                                        std::to_string(child_) + " | head -n 1");
        if (!found.has_value() || found->empty()) {
            return "";
        }
        window_ = found->substr(0, found->find('\n'));
        auto geometry = run(display(), "xdotool getwindowgeometry --shell " + window_);
        if (geometry.has_value()) {
            geometry_ = shellValues(*geometry);
        }
        std::this_thread::sleep_for(1s);  // let it draw
        return window_;
    }

    // A mouse click at a place given in dialog units (the window is 139 x 195 units).
    bool click(int xUnits, int yUnits) { return mouse(xUnits, yUnits, "click 1"); }

    bool keys(const std::string& keys) {
        bool done =
            run(display(), "xdotool windowfocus --sync " + window_ + " " + keys).has_value();
        std::this_thread::sleep_for(300ms);
        return done;
    }

    bool stillOpen() {
        int status = 0;
        return ::waitpid(child_, &status, WNOHANG) == 0;
    }

    // The child's exit: 0 after OK, 2 after Cancel; -1 when it did not end.
    int waitForDialogEnd() {
        int status = 0;
        if (!waitForExit(child_, &status, 30s)) {
            return -1;
        }
        child_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // A mouse action over a place given in dialog units.
    bool mouse(int xUnits, int yUnits, const std::string& action) {
        int px = xUnits * geometry_["WIDTH"] / 139;
        int py = yUnits * geometry_["HEIGHT"] / 195;
        bool done = run(display(), "xdotool mousemove --window " + window_ + " " +
                                       std::to_string(px) + " " + std::to_string(py) + " " + action)
                        .has_value();
        std::this_thread::sleep_for(300ms);
        return done;
    }

    bool pressOk() { return click(54 + 18, 176 + 7) && waitForDialogEnd() == 0; }

    // A picture of the dialog's window, kept in the build folder; its size in bytes.
    std::uintmax_t screenshot(const std::string& name) {
        std::string picture = std::string(KESTRAVO_BINARY_DIR) + "/" + name;
        run(display(), "import -window " + window_ + " " + picture);
        return fs::exists(picture) ? fs::file_size(picture) : 0;
    }

    std::string labels() {
        std::ifstream in(folder_ / "labels.txt");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::string value(const char* key) {
        char text[64];
        GetPrivateProfileStringA("main", key, "<missing>", text, sizeof(text), ini_.c_str());
        return text;
    }

    static inline const char* missing_ = nullptr;
    static inline kestravo::testing::XvfbServer* server_ = nullptr;
    fs::path folder_;
    std::string ini_;
    pid_t child_ = -1;
    std::string window_;
    std::map<std::string, int> geometry_;
};

TEST_F(OptionDialogX11, OpensOverItsOwnerAndSavesOnRealClicks) {
    std::ofstream(ini_) << "[main]\nBurstel=7\nReflect=0\nDisplay=800 x 600\n";

    // The owner: a plain window of another client, as the "c:ID" argument names one.
    ::Display* x = XOpenDisplay(display().c_str());
    ASSERT_NE(x, nullptr);
    Window owner = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 300, 200, 0, 0, 0);
    XMapWindow(x, owner);
    XSync(x, False);

    std::string window = openDialog(owner);
    ASSERT_NE(window, "") << "the dialog's window did not appear";

    std::string picture = std::string(KESTRAVO_BINARY_DIR) + "/option_dialog.png";
    EXPECT_TRUE(run(display(), "import -window root " + picture).has_value());
    EXPECT_GT(fs::exists(picture) ? fs::file_size(picture) : 0, 0u);

    auto transient = run(display(), "xprop -id " + window + " WM_TRANSIENT_FOR");
    ASSERT_TRUE(transient.has_value());
    char ownerHex[32];
    std::snprintf(ownerHex, sizeof(ownerHex), "0x%lx", owner);
    EXPECT_NE(transient->find(ownerHex), std::string::npos) << *transient;

    EXPECT_TRUE(keys("key Return key Escape"));
    EXPECT_TRUE(stillOpen()) << "Enter or Escape closed the dialog";

    EXPECT_TRUE(click(16, 135)) << "the box of 反射";
    EXPECT_TRUE(click(80, 135)) << "the edit field of the back-buffer list";
    EXPECT_TRUE(keys("key ctrl+a type '300x 300'"));
    EXPECT_TRUE(click(54 + 18, 176 + 7)) << "OK";
    EXPECT_EQ(waitForDialogEnd(), 0) << "the dialog did not end with OK";

    XDestroyWindow(x, owner);
    XCloseDisplay(x);

    EXPECT_EQ(value("Reflect"), "1") << "the click checked the box";
    EXPECT_EQ(value("Buffer"), "300x 300") << "typed text is written as typed";
    EXPECT_EQ(value("Burstel"), "7");
    EXPECT_EQ(value("Flash"), "1");
    EXPECT_EQ(value("Display"), "800 x 600");
}

TEST_F(OptionDialogX11, AnOwnerThatIsGoneIsIgnoredAndCancelWritesNothing) {
    const std::string before = "[main]\nBurstel=3\n";
    std::ofstream(ini_) << before;
    ASSERT_NE(openDialog(0x3fffff0), "") << "the dialog's window did not appear";

    EXPECT_TRUE(click(16, 135));
    EXPECT_TRUE(click(96 + 18, 176 + 7)) << "キャンセル";
    EXPECT_EQ(waitForDialogEnd(), 2) << "the dialog did not end with Cancel";

    std::ifstream in(ini_);
    std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, before);
}

struct LanguageCase {
    const char* language;
    const char* title;
    const char* buttons;  // OK, Cancel, Defaults, one a line
    const char* pictureName;
};

TEST_F(OptionDialogX11, TextsFollowTheLocaleWithBothSlidersAtEitherEnd) {
    const LanguageCase cases[] = {
        {"ja_JP.UTF-8", "設定", "OK\nキャンセル\n初期設定\n", "ja"},
        {"C", "Settings", "OK\nCancel\nDefaults\n", "en"},
        {"de_DE.UTF-8", "Settings", "OK\nCancel\nDefaults\n", nullptr},
    };
    for (const LanguageCase& c : cases) {
        for (int position : {0, 10}) {
            if (c.pictureName == nullptr && position == 10) {
                continue;
            }
            SCOPED_TRACE(std::string(c.language) + " at " + std::to_string(position));
            std::ofstream(ini_) << "[main]\nBurstel=" << position << "\nParticle=" << position
                                << "\n";
            ASSERT_NE(openDialog(0, {c.language}), "") << "the dialog's window did not appear";
            auto title = run(display(), "xdotool getwindowname " + window_);
            EXPECT_EQ(title.value_or(""), std::string(c.title) + "\n");
            EXPECT_EQ(labels(), c.buttons);
            if (c.pictureName != nullptr) {
                std::string name = std::string("option_dialog_") + c.pictureName + "_" +
                                   std::to_string(position) + ".png";
                EXPECT_GT(screenshot(name), 0u);
            }
            EXPECT_TRUE(click(96 + 18, 176 + 7)) << "Cancel";
            EXPECT_EQ(waitForDialogEnd(), 2);
        }
    }
}

struct SliderCase {
    const char* name;
    const char* keys;   // pressed with the first slider focused, or
    const char* wheel;  // wheel buttons clicked over it
    int burstel;        // after starting at 5
};

TEST_F(OptionDialogX11, KeysAndWheelNotchesMoveOneStepOrOnePage) {
    const SliderCase cases[] = {
        {"right arrow", "Right", nullptr, 6},
        {"left arrow", "Left", nullptr, 4},
        {"up arrow", "Up", nullptr, 6},
        {"down arrow", "Down", nullptr, 4},
        {"page down", "Next", nullptr, 7},
        {"page up", "Prior", nullptr, 3},
        {"page up and back", "Prior Next", nullptr, 5},
        {"pages stop at the end", "Next Next Next", nullptr, 10},
        {"home", "Home", nullptr, 0},
        {"wheel up", nullptr, "click 4", 6},
        {"wheel down", nullptr, "click 5", 4},
        {"two notches", nullptr, "click 4 click 4", 7},
    };
    for (const SliderCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(ini_) << "[main]\nBurstel=5\nParticle=5\n";
        ASSERT_NE(openDialog(0), "") << "the dialog's window did not appear";
        if (c.keys != nullptr) {
            // Tab walks OK, Cancel, then the first slider.
            EXPECT_TRUE(keys("key Tab Tab Tab"));
            EXPECT_TRUE(keys(std::string("key ") + c.keys));
        } else {
            EXPECT_TRUE(mouse(83, 27, c.wheel));
        }
        ASSERT_TRUE(pressOk());
        EXPECT_EQ(value("Burstel"), std::to_string(c.burstel));
        EXPECT_EQ(value("Particle"), "5") << "only the slider under the keys or the mouse moves";
    }
}

TEST_F(OptionDialogX11, EnterLeavesAFocusedCheckBoxAloneAndSpaceTogglesIt) {
    std::ofstream(ini_) << "[main]\nFlash=1\nMultiHead=0\n";
    ASSERT_NE(openDialog(0), "") << "the dialog's window did not appear";
    EXPECT_TRUE(click(16, 83));  // フラッシュ: off, and focused
    EXPECT_TRUE(click(16, 83));  // on again
    EXPECT_TRUE(keys("key Return"));
    EXPECT_TRUE(stillOpen());
    EXPECT_TRUE(click(58, 162));  // マルチヘッド: on
    EXPECT_TRUE(click(58, 162));  // off again
    EXPECT_TRUE(keys("key Return key KP_Enter key space"));
    ASSERT_TRUE(pressOk());
    EXPECT_EQ(value("Flash"), "1") << "Return toggled the focused box";
    EXPECT_EQ(value("MultiHead"), "1") << "only Space toggles";
}

struct NoRendererCase {
    const char* name;
    bool monitorModes;
    const char* display;  // "Display" after OK
};

TEST_F(OptionDialogX11, WithoutARendererDisplayIsNeverWrittenEmpty) {
    const NoRendererCase cases[] = {
        {"the monitor's modes from RandR", true, "800 x 600"},
        {"no mode at all", false, "<missing>"},
    };
    for (const NoRendererCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(ini_) << "[main]\nBurstel=4\n";
        ASSERT_NE(openDialog(0, {"C", false, c.monitorModes}), "");
        ASSERT_TRUE(pressOk());
        EXPECT_EQ(value("Display"), c.display);
        EXPECT_EQ(value("Burstel"), "4") << "the other keys are written all the same";
        EXPECT_EQ(value("Buffer"), "256x 256");
    }
}

}  // namespace
}  // namespace kestravo
