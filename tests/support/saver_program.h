// The built program run as a child process of a test: its settings file, its X display and
// the window XScreenSaver would hand it through the environment are the test's choice.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/reachable_program.h"

namespace kestravo::testing {

// Reachable by every user, for the tests that run it as a throwaway user.
inline const std::string& saverProgramPath() {
    static const std::string path =
        reachableProgram(std::string(KESTRAVO_BINARY_DIR) + "/kestravo");
    return path;
}

// In a forked child: becomes the program with these arguments.
[[noreturn]] inline void execSaverProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(saverProgramPath().c_str())};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    execv(saverProgramPath().c_str(), argv.data());
    _exit(127);
}

// Starts the program. An empty display or xscreensaverWindow leaves that variable unset; a
// non-empty outputPath receives the program's standard output, errorPath its standard error.
inline pid_t startSaverProgram(const std::vector<std::string>& args, const std::string& iniPath,
                               const std::string& display = "",
                               const std::string& xscreensaverWindow = "",
                               const std::string& outputPath = "",
                               const std::string& errorPath = "") {
    pid_t child = fork();
    if (child == 0) {
        if (!outputPath.empty()) {
            freopen(outputPath.c_str(), "w", stdout);
        }
        if (!errorPath.empty()) {
            freopen(errorPath.c_str(), "w", stderr);
        }
        setenv("KESTRAVO_INI", iniPath.c_str(), 1);
        auto setOrClear = [](const char* name, const std::string& value) {
            if (value.empty()) {
                unsetenv(name);
            } else {
                setenv(name, value.c_str(), 1);
            }
        };
        setOrClear("DISPLAY", display);
        // These runs are on the X server given, even under a Wayland session.
        unsetenv("WAYLAND_DISPLAY");
        setOrClear("XSCREENSAVER_WINDOW", xscreensaverWindow);
        execSaverProgram(args);
    }
    return child;
}

// The exit code once the program has ended (-1 when a signal ended it), or nothing while it
// is still running after limit.
inline std::optional<int> waitForSaverExit(pid_t child, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The exit code; a program still running after the limit is killed (-1): it hung.
inline int finishSaverProgram(pid_t child,
                              std::chrono::milliseconds limit = std::chrono::minutes(2)) {
    std::optional<int> code = waitForSaverExit(child, limit);
    if (code.has_value()) {
        return *code;
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
}

// A fresh folder for the running test's files (its settings file), named after the test.
inline std::filesystem::path makeTestFolder(const std::string& prefix) {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        (prefix + "-" + std::to_string(getpid()) + "-" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
    return folder;
}

// As waitForSaverExit, for one of the programs a test keeps running: it is taken off the list
// once it has ended.
inline std::optional<int> waitForExitOf(std::vector<pid_t>& running, pid_t child,
                                        std::chrono::milliseconds limit) {
    std::optional<int> code = waitForSaverExit(child, limit);
    if (code.has_value()) {
        std::erase(running, child);
    }
    return code;
}

// Ends programs a test left running.
inline void killSaverPrograms(std::vector<pid_t>& programs) {
    for (pid_t program : programs) {
        kill(program, SIGKILL);
        waitpid(program, nullptr, 0);
    }
    programs.clear();
}

inline std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool toolOnPath(const char* tool) {
    std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

}  // namespace kestravo::testing
