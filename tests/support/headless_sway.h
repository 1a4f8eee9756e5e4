// A headless sway compositor of the test's own, run as a throwaway user (sway refuses root),
// with no input devices and the software renderer, stopped with everything its user runs when
// the object goes. Its outputs are HEADLESS-1, HEADLESS-2, ... (createOutput adds one); what no
// client covers is black. Tests drive it as a user would: swaymsg for commands, grim for
// screenshots of one output, wtype for keys. Every wait is bounded.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3dx/png_decoder.h"
#include "tests/support/eventually.h"
#include "tests/support/saver_program.h"
#include "tests/support/screen_picture.h"
#include "tests/support/throwaway_user.h"

namespace kestravo::testing {

struct HeadlessSwayOptions {
    // XWayland for X clients; sway starts it when the first X client connects.
    bool xwayland = false;
    // Each output's mode: small, so that the software renderer keeps up, and no smaller than
    // 640 x 480, below which the saver takes its window for a preview.
    std::string mode = "640x480";
    // swaybg, where installed, puts a black picture on every output's background layer, above
    // any background surface that comes later: a wallpaper's test turns it off.
    bool swaybg = true;
    // Further lines of sway's configuration.
    std::vector<std::string> configLines;
};

class HeadlessSway {
  public:
    explicit HeadlessSway(HeadlessSwayOptions options = {}) : options_(std::move(options)) {
        start();
    }
    ~HeadlessSway() { stop(); }
    HeadlessSway(const HeadlessSway&) = delete;
    HeadlessSway& operator=(const HeadlessSway&) = delete;

    bool running() const { return pid_ > 0 && !socketName_.empty() && !ipcSocket_.empty(); }
    pid_t pid() const { return pid_; }
    const ThrowawayUser& user() const { return user_; }
    // The user's folder (its home and runtime folder): files clients write go here.
    const std::filesystem::path& folder() const { return folder_; }
    // WAYLAND_DISPLAY's value for clients.
    const std::string& socketName() const { return socketName_; }
    // The X display XWayland serves (":N"), empty without XWayland.
    std::string xDisplay() const {
        std::string display = readWholeFile((folder_ / "x-display").string());
        while (!display.empty() && (display.back() == '\n' || display.back() == ' ')) {
            display.pop_back();
        }
        return display;
    }

    // The environment of a client of this compositor: no X display unless asked for.
    std::vector<std::string> clientEnvironment(const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> environment{
            "PATH=/usr/bin:/bin", "HOME=" + folder_.string(), "XDG_RUNTIME_DIR=" + folder_.string(),
            "WAYLAND_DISPLAY=" + socketName_, "SWAYSOCK=" + ipcSocket_};
        // A variable given again takes the place of the first.
        for (const std::string& variable : extra) {
            std::string name = variable.substr(0, variable.find('=') + 1);
            std::erase_if(environment,
                          [&](const std::string& kept) { return kept.starts_with(name); });
            environment.push_back(variable);
        }
        return environment;
    }

    // Starts a client as the compositor's user (see ThrowawayUser::start).
    pid_t startClient(const std::vector<std::string>& argv,
                      const std::vector<std::string>& extraEnvironment = {},
                      const std::string& outputPath = "", const std::string& errorPath = "") const {
        return user_.start(argv, clientEnvironment(extraEnvironment), outputPath, errorPath);
    }

    // Runs a short-lived client to its end: true when it exits 0 within the limit (a client
    // still running then is killed).
    bool runClient(const std::vector<std::string>& argv,
                   std::chrono::milliseconds limit = std::chrono::seconds(20),
                   const std::string& outputPath = "") const {
        pid_t child = startClient(argv, {}, outputPath);
        return child > 0 && finishSaverProgram(child, limit) == 0;
    }

    // A sway command through its IPC socket ("output HEADLESS-2 disable"); its reply when
    // wanted.
    bool swaymsg(const std::string& command, std::string* reply = nullptr) const {
        return runSwaymsg({command}, reply);
    }

    // sway's description of its outputs (JSON, as "swaymsg -t get_outputs" prints it).
    std::string outputs() const {
        std::string reply;
        runSwaymsg({"-r", "-t", "get_outputs"}, &reply);
        return reply;
    }

    // Adds an output (HEADLESS-2, HEADLESS-3, ...) in the same mode as the others.
    bool createOutput() {
        ++outputs_;
        return swaymsg("create_output") && setMode("HEADLESS-" + std::to_string(outputs_));
    }

    // A screenshot of one output ("HEADLESS-1"), or nothing when grim fails.
    std::optional<ScreenPicture> screenshot(const std::string& output) const {
        std::filesystem::path path = folder_ / ("screenshot-" + output + ".png");
        std::filesystem::remove(path);
        if (!runClient({"/usr/bin/grim", "-t", "png", "-o", output, path.string()})) {
            return std::nullopt;
        }
        std::string bytes = readWholeFile(path.string());
        Picture picture;
        if (!decodePng(bytes.data(), bytes.size(), &picture)) {
            return std::nullopt;
        }
        return ScreenPicture::fromPixels(int(picture.width), int(picture.height), picture.pixels);
    }

    // Presses and releases a key (an xkb keysym name) through a virtual keyboard. The pauses
    // let the client see the new keyboard before the key, and the key before it goes.
    bool typeKey(const std::string& key = "space") const {
        return runClient({"/usr/bin/wtype", "-s", "1000", "-k", key, "-s", "300"});
    }

    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            if (!waitForSaverExit(pid_, std::chrono::seconds(5)).has_value()) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
            }
            pid_ = -1;
        }
        user_.endProcesses();
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
            folder_.clear();
        }
    }

  private:
    void start() {
        if (!user_.ready()) {
            return;
        }
        static int made = 0;
        folder_ = std::filesystem::temp_directory_path() /
                  ("kestravo-sway-" + std::to_string(::getpid()) + "-" + std::to_string(made++));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        ::chmod(folder_.c_str(), 0700);
        user_.own(folder_);

        std::filesystem::path config = folder_ / "sway.config";
        {
            std::ofstream out(config);
            if (!options_.swaybg) {
                out << "swaybg_command -\n";  // before the output lines that would start it
            }
            out << "output * bg #000000 solid_color\n"
                << "output * mode " << options_.mode << "\n"
                << "xwayland " << (options_.xwayland ? "enable" : "disable") << "\n";
            if (options_.xwayland) {
                // Tells the test which X display XWayland serves.
                out << "exec sh -c 'echo \"$DISPLAY\" > " << (folder_ / "x-display").string()
                    << "'\n";
            }
            for (const std::string& line : options_.configLines) {
                out << line << "\n";
            }
        }
        user_.own(config);

        pid_ = user_.start({"/usr/bin/sway", "-c", config.string()},
                           {"PATH=/usr/bin:/bin", "HOME=" + folder_.string(),
                            "XDG_RUNTIME_DIR=" + folder_.string(), "WLR_BACKENDS=headless",
                            "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"},
                           "", (folder_ / "sway.log").string());
        if (pid_ <= 0) {
            pid_ = -1;
            return;
        }
        std::string ipcPrefix =
            "sway-ipc." + std::to_string(user_.uid()) + "." + std::to_string(pid_) + ".sock";
        bool ready = eventually(
            [&] {
                if (waitForSaverExit(pid_, std::chrono::milliseconds(0)).has_value()) {
                    pid_ = -1;
                    return true;
                }
                for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
                    std::string name = entry.path().filename().string();
                    if (name.starts_with("wayland-") && !name.ends_with(".lock")) {
                        socketName_ = name;
                    }
                }
                if (std::filesystem::exists(folder_ / ipcPrefix)) {
                    ipcSocket_ = (folder_ / ipcPrefix).string();
                }
                return !socketName_.empty() && !ipcSocket_.empty();
            },
            std::chrono::seconds(20));
        if (!ready || pid_ <= 0 || !setMode("HEADLESS-1")) {
            socketName_.clear();
            ipcSocket_.clear();
        }
    }

    bool runSwaymsg(const std::vector<std::string>& args, std::string* reply) const {
        std::vector<std::string> argv{"/usr/bin/swaymsg"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::filesystem::path replyPath = folder_ / "swaymsg-reply";
        bool ok = runClient(argv, std::chrono::seconds(20), replyPath.string());
        if (reply != nullptr) {
            *reply = readWholeFile(replyPath.string());
        }
        return ok;
    }

    bool setMode(const std::string& output) const {
        return swaymsg("output " + output + " mode " + options_.mode);
    }

    HeadlessSwayOptions options_;
    ThrowawayUser user_;
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    int outputs_ = 1;
    std::string socketName_;
    std::string ipcSocket_;
};

}  // namespace kestravo::testing
