// The program's idle watcher (--idle SECONDS) run by a test with exactly the environment the
// test gives (or started otherwise and found by its command line), and the shows it starts,
// which are its child processes.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/eventually.h"
#include "tests/support/exec_with_environment.h"
#include "tests/support/saver_program.h"

namespace kestravo::testing {

// The processes of the user (any user: -1) whose command line begins with these arguments
// (the program's path first).
inline std::vector<pid_t> processesRunning(const std::vector<std::string>& argvPrefix,
                                           uid_t user = static_cast<uid_t>(-1)) {
    std::vector<pid_t> found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        std::string name = entry.path().filename().string();
        struct stat info {};
        if (name.find_first_not_of("0123456789") != std::string::npos ||
            ::stat(entry.path().c_str(), &info) != 0 ||
            (user != static_cast<uid_t>(-1) && info.st_uid != user)) {
            continue;
        }
        std::string all = readWholeFile((entry.path() / "cmdline").string());
        std::vector<std::string> args;
        for (std::size_t pos = 0; pos < all.size();) {
            args.emplace_back(all.c_str() + pos);
            pos += args.back().size() + 1;
        }
        if (args.size() >= argvPrefix.size() &&
            std::equal(argvPrefix.begin(), argvPrefix.end(), args.begin())) {
            found.push_back(static_cast<pid_t>(std::stoi(name)));
        }
    }
    return found;
}

class IdleWatcherProcess {
  public:
    // "kestravo --idle SECONDS EXTRA...".
    static std::vector<std::string> command(int seconds,
                                            const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{saverProgramPath(), "--idle", std::to_string(seconds)};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    // Starts the watcher with the environment given; its standard error goes to errorPath.
    IdleWatcherProcess(int seconds, const std::vector<std::string>& environment,
                       const std::string& errorPath, const std::vector<std::string>& extra = {})
        : errorPath_(errorPath) {
        std::vector<std::string> args = command(seconds, extra);
        pid_ = ::fork();
        if (pid_ == 0) {
            if (std::freopen(errorPath.c_str(), "w", stderr) == nullptr) {
                ::_exit(126);
            }
            execWithEnvironment(args, environment);
        }
    }
    // A watcher started otherwise (as another user, or by a compositor's configuration).
    IdleWatcherProcess(pid_t pid, const std::string& errorPath)
        : errorPath_(errorPath), pid_(pid) {}
    ~IdleWatcherProcess() {
        if (pid_ > 0) {
            std::vector<pid_t> shows = this->shows();
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);  // nothing to reap when it is not the test's child
            for (pid_t show : shows) {
                ::kill(show, SIGKILL);
            }
        }
    }
    IdleWatcherProcess(const IdleWatcherProcess&) = delete;
    IdleWatcherProcess& operator=(const IdleWatcherProcess&) = delete;

    pid_t pid() const { return pid_; }
    std::string errors() const { return readWholeFile(errorPath_); }

    // The watcher's running child processes (not those that ended): the show while it runs.
    std::vector<pid_t> shows() const {
        std::vector<pid_t> children;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
            std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            // "pid (comm) state ppid ...": the command may hold blanks and parentheses.
            std::string stat = readWholeFile(entry.path() / "stat");
            std::size_t close = stat.rfind(')');
            char state = 0;
            int parent = 0;
            if (close != std::string::npos &&
                std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
                parent == pid_ && state != 'Z') {
                children.push_back(static_cast<pid_t>(std::stoi(name)));
            }
        }
        return children;
    }

    // The show that runs within limit, or nothing.
    std::optional<pid_t> waitForShow(std::chrono::milliseconds limit) const {
        std::optional<pid_t> found;
        eventually(
            [&] {
                std::vector<pid_t> now = shows();
                if (!now.empty()) {
                    found = now.front();
                }
                return found.has_value();
            },
            limit);
        return found;
    }

    // True when no show runs at any check during the whole of span.
    bool noShowFor(std::chrono::milliseconds span) const { return !waitForShow(span).has_value(); }

    // True once the show has ended within limit.
    bool showEnds(pid_t show, std::chrono::milliseconds limit) const {
        return eventually(
            [&] {
                std::vector<pid_t> now = shows();
                return std::find(now.begin(), now.end(), show) == now.end();
            },
            limit);
    }

    // The watcher's exit code once it has ended within limit (-1 for a signal), or nothing.
    std::optional<int> exitCode(std::chrono::milliseconds limit) {
        std::optional<int> code = waitForSaverExit(pid_, limit);
        if (code.has_value()) {
            pid_ = -1;
        }
        return code;
    }

  private:
    std::string errorPath_;
    pid_t pid_ = -1;
};

}  // namespace kestravo::testing
