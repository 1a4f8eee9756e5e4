// The options dialog on a real X server (Xvfb started by the test): it opens over its owner,
// a screenshot of it is kept in the build folder, Enter and Escape leave it open, and real
// mouse clicks toggle a check box and press OK, which writes the file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/profile.h"
#include "saver/option_dialog.h"
#include "tests/saver/fake_direct3d.h"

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
    std::string line = "DISPLAY=" + display + " " + command;
    FILE* pipe = ::popen(line.c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string output;
    char chunk[256];
    while (std::fgets(chunk, sizeof(chunk), pipe) != nullptr) {
        output += chunk;
    }
    int status = ::pclose(pipe);
    if (status != 0) {
        return std::nullopt;
    }
    return output;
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

class XvfbServer {
  public:
    // Starts Xvfb on the first free display of :80..:89.
    bool start() {
        for (int number = 80; number <= 89; ++number) {
            std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
            std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
            if (fs::exists(socket) || fs::exists(lock)) {
                continue;
            }
            display_ = ":" + std::to_string(number);
            pid_ = ::fork();
            if (pid_ == 0) {
                std::freopen("/dev/null", "w", stdout);
                std::freopen("/dev/null", "w", stderr);
                ::execlp("Xvfb", "Xvfb", display_.c_str(), "-screen", "0", "800x600x24",
                         "-nolisten", "tcp", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            for (int i = 0; i < 200; ++i) {
                int status = 0;
                if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                    pid_ = -1;  // it lost the race for this display: try the next
                    break;
                }
                if (fs::exists(socket)) {
                    return true;
                }
                std::this_thread::sleep_for(50ms);
            }
            stop();
        }
        return false;
    }

    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            if (!waitForExit(pid_, &status, 10s)) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
            }
        }
        pid_ = -1;
    }

    ~XvfbServer() { stop(); }
    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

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

TEST(OptionDialogX11, OpensOverItsOwnerShowsItsLabelsAndOkClickWritesTheFile) {
    for (const char* program : {"Xvfb", "xdotool", "xprop", "import"}) {
        if (!haveProgram(program)) {
            GTEST_SKIP() << program << " is not installed (scripts/bootstrap installs it)";
        }
    }
    XvfbServer server;
    ASSERT_TRUE(server.start()) << "no free display in :80..:89";
    const std::string& display = server.display();

    fs::path folder =
        fs::temp_directory_path() / ("kestravo_dialog_x11_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::string ini = (folder / "zefScr.ini").string();
    std::ofstream(ini) << "[main]\nBurstel=7\nReflect=0\nDisplay=800 x 600\n";

    // The owner: a plain window of another client, as the "c:ID" argument names one.
    ::Display* x = XOpenDisplay(display.c_str());
    ASSERT_NE(x, nullptr);
    Window owner = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 300, 200, 0, 0, 0);
    XMapWindow(x, owner);
    XSync(x, False);

    pid_t child = ::fork();
    if (child == 0) {
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("KESTRAVO_INI", ini.c_str(), 1);
        FakeDirect3D direct3D;
        direct3D.currentMode = {800, 600, 60, D3DFMT_X8R8G8B8};
        direct3D.modes = {{640, 480, 60, D3DFMT_X8R8G8B8},
                          {800, 600, 60, D3DFMT_X8R8G8B8},
                          {1024, 768, 60, D3DFMT_X8R8G8B8}};
        OptionDialog dialog([&direct3D] {
            direct3D.AddRef();
            return static_cast<IDirect3D9*>(&direct3D);
        });
        int result = runOptionDialog(owner, dialog);
        ::_exit(result == IDC_SAVE ? 0 : result == IDC_CANCEL ? 2 : 3);
    }
    ASSERT_GT(child, 0);

    auto found = run(display, "timeout 30 xdotool search --sync --onlyvisible --pid " +
                                  std::to_string(child) + " | head -n 1");
    bool opened = found.has_value() && !found->empty();
    std::string window = opened ? found->substr(0, found->find('\n')) : "";
    int status = 0;
    if (opened) {
        std::this_thread::sleep_for(1s);  // let it draw before the picture is taken
        std::string picture = std::string(KESTRAVO_BINARY_DIR) + "/option_dialog.png";
        EXPECT_TRUE(run(display, "import -window root " + picture).has_value());
        EXPECT_GT(fs::exists(picture) ? fs::file_size(picture) : 0, 0u);

        auto transient = run(display, "xprop -id " + window + " WM_TRANSIENT_FOR");
        ASSERT_TRUE(transient.has_value());
        char ownerHex[32];
        std::snprintf(ownerHex, sizeof(ownerHex), "0x%lx", owner);
        EXPECT_NE(transient->find(ownerHex), std::string::npos) << *transient;

        auto geometry = run(display, "xdotool getwindowgeometry --shell " + window);
        ASSERT_TRUE(geometry.has_value());
        std::map<std::string, int> g = shellValues(*geometry);
        // Places in dialog units, scaled by the window's size (139 x 195 units).
        auto click = [&](int xUnits, int yUnits) {
            int px = xUnits * g["WIDTH"] / 139;
            int py = yUnits * g["HEIGHT"] / 195;
            return run(display, "xdotool mousemove --window " + window + " " + std::to_string(px) +
                                    " " + std::to_string(py) + " click 1")
                .has_value();
        };

        // Enter and Escape press nothing: the dialog stays open.
        EXPECT_TRUE(run(display, "xdotool windowfocus --sync " + window + " key Return key Escape")
                        .has_value());
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "Enter or Escape closed it";

        EXPECT_TRUE(click(16, 135)) << "the box of 反射";
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(click(54 + 18, 176 + 7)) << "OK";
    }

    bool exited = waitForExit(child, &status, 30s);
    if (!exited) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    XDestroyWindow(x, owner);
    XCloseDisplay(x);
    server.stop();

    ASSERT_TRUE(opened) << "the dialog's window did not appear";
    ASSERT_TRUE(exited) << "OK did not close the dialog";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the dialog did not end with OK";

    char text[64];
    auto value = [&](const char* key) {
        GetPrivateProfileStringA("main", key, "<missing>", text, sizeof(text), ini.c_str());
        return std::string(text);
    };
    EXPECT_EQ(value("Reflect"), "1") << "the click checked the box";
    EXPECT_EQ(value("Burstel"), "7");
    EXPECT_EQ(value("Flash"), "1");
    EXPECT_EQ(value("Display"), "800 x 600");
    EXPECT_EQ(value("Buffer"), "256x 256");
    fs::remove_all(folder);
}

}  // namespace
}  // namespace kestravo
