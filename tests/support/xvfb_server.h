// An Xvfb server of the test's own, stopped when the object goes. Xvfb picks a free display
// number itself (-displayfd), so tests running in parallel never race for the same display. It
// never resets, so that what a short-lived client sets up (monitors made with xrandr) stays
// when that client goes. It takes local connections only, unless asked to listen on TCP too,
// so that a client can reach it as a remote one would.
#pragma once

#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kestravo::testing {

class XvfbServer {
  public:
    explicit XvfbServer(const char* screen = "320x240x24", bool overTcp = false) {
        start(screen, overTcp);
    }
    ~XvfbServer() { stop(); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool running() const { return pid_ > 0; }
    const char* name() const { return name_.c_str(); }
    // The display's name through TCP on this machine (a server started overTcp).
    std::string tcpName() const { return "127.0.0.1" + name_; }

    // Runs a shell command (a tool such as xrandr) as a client of this server; true when it
    // succeeds.
    bool runClient(const std::string& command) const {
        std::string line = "DISPLAY=" + name_ + " " + command + " >/dev/null 2>&1";
        return std::system(line.c_str()) == 0;
    }

    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

  private:
    void start(const char* screen, bool overTcp) {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        pid_t pid = fork();
        if (pid == 0) {
            // The server goes with the test process, even when the test crashes.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-noreset",
                   overTcp ? "-listen" : "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            return;
        }
        pid_ = pid;
        // Xvfb writes its display number once it accepts connections.
        std::string number;
        pollfd waiting{fds[0], POLLIN, 0};
        while (poll(&waiting, 1, 10000) > 0) {
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n') {
                break;
            }
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            stop();
            return;
        }
        name_ = ":" + number;
    }

    std::string name_;
    pid_t pid_ = -1;
};

}  // namespace kestravo::testing
