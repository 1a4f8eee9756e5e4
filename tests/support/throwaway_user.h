// An unprivileged user for tests that need one: as root, a system user made for the test
// (useradd) and removed after it (userdel); otherwise the user running the tests, who is
// unprivileged already. Programs started through it run as that user with exactly the
// environment given.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/exec_with_environment.h"

namespace kestravo::testing {

class ThrowawayUser {
  public:
    ThrowawayUser() {
        if (::geteuid() != 0) {
            uid_ = ::getuid();
            gid_ = ::getgid();
            ready_ = true;
            return;
        }
        static int made = 0;
        name_ = "kestravo" + std::to_string(::getpid()) + "u" + std::to_string(made++);
        // useradd fails while another process holds the password files' lock: try again.
        std::string add = "useradd --system --no-create-home --shell /usr/sbin/nologin " + name_ +
                          " >/dev/null 2>&1";
        for (int attempt = 0; attempt < 50 && !created_; ++attempt) {
            created_ = std::system(add.c_str()) == 0;
            if (!created_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        }
        const passwd* entry = created_ ? ::getpwnam(name_.c_str()) : nullptr;
        if (entry != nullptr) {
            uid_ = entry->pw_uid;
            gid_ = entry->pw_gid;
            ready_ = true;
        }
    }
    ~ThrowawayUser() {
        endProcesses();
        std::string remove = "userdel " + name_ + " >/dev/null 2>&1";
        for (int attempt = 0; attempt < 50 && created_; ++attempt) {
            created_ = std::system(remove.c_str()) != 0;
            if (created_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        }
    }
    ThrowawayUser(const ThrowawayUser&) = delete;
    ThrowawayUser& operator=(const ThrowawayUser&) = delete;

    bool ready() const { return ready_; }
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }

    // Hands the file or folder to the user.
    bool own(const std::filesystem::path& path) const {
        return ::chown(path.c_str(), uid_, gid_) == 0;
    }

    // Starts argv[0] as the user. A non-empty outputPath receives standard output, errorPath
    // standard error.
    pid_t start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                const std::string& outputPath = "", const std::string& errorPath = "") const {
        pid_t child = ::fork();
        if (child != 0) {
            return child;
        }
        if (!outputPath.empty() && std::freopen(outputPath.c_str(), "w", stdout) == nullptr) {
            ::_exit(126);
        }
        if (!errorPath.empty() && std::freopen(errorPath.c_str(), "w", stderr) == nullptr) {
            ::_exit(126);
        }
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0)) {
            ::_exit(126);
        }
        execWithEnvironment(argv, environment);
    }

    // Ends whatever a throwaway user still runs (daemons the test started leave children), each
    // process by its id; never touches the processes of a real user.
    void endProcesses() const {
        if (!created_) {
            return;
        }
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
            struct stat info {};
            std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") == std::string::npos &&
                ::stat(entry.path().c_str(), &info) == 0 && info.st_uid == uid_) {
                ::kill(static_cast<pid_t>(std::stoi(name)), SIGKILL);
            }
        }
    }

  private:
    std::string name_;
    bool created_ = false;
    bool ready_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

}  // namespace kestravo::testing
