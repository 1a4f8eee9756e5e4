// An Xvfb server of the test's own (local connections only), stopped when the object goes.
// Xvfb picks a free display itself and reports it through a pipe once it listens, so tests
// running side by side never meet each other's servers; it also ends with the test process.
#pragma once

#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace kestravo::testing {

class XvfbServer {
  public:
    explicit XvfbServer(const char* screen = "320x240x24") { start(screen); }
    ~XvfbServer() { stop(); }

    bool running() const { return pid_ > 0; }
    const char* name() const { return name_.c_str(); }

    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

  private:
    void start(const char* screen) {
        int report[2];
        if (pipe(report) != 0) {
            return;
        }
        pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(report[0]);
            std::string fd = std::to_string(report[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten",
                   "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(report[1]);
        if (pid < 0) {
            close(report[0]);
            return;
        }
        pid_ = pid;
        // The display number arrives, ending in a newline, when the server is ready.
        std::string number;
        pollfd waiting{report[0], POLLIN, 0};
        char c = 0;
        while (poll(&waiting, 1, 10000) > 0 && read(report[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(report[0]);
        if (c != '\n' || number.empty()) {
            stop();
            return;
        }
        name_ = ":" + number;
    }

    std::string name_;
    pid_t pid_ = -1;
};

}  // namespace kestravo::testing
