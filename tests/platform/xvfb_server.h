// An Xvfb server of the test's own, on the first free display of :90 to :99 (local
// connections only); stopped when the object goes.
#pragma once

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace kestravo::testing {

class XvfbServer {
  public:
    explicit XvfbServer(const char* screen = "320x240x24") {
        for (int number = 90; number <= 99 && pid_ <= 0; ++number) {
            std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
            std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
            if (access(lock.c_str(), F_OK) == 0 || access(socket.c_str(), F_OK) == 0) {
                continue;
            }
            name_ = ":" + std::to_string(number);
            start(screen);
        }
    }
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
        pid_t pid = fork();
        if (pid == 0) {
            execlp("Xvfb", "Xvfb", name_.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid < 0) {
            return;
        }
        pid_ = pid;
        // Ready when a client can connect; gone if the server ended (display taken after all).
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            if (Display* probe = XOpenDisplay(name_.c_str())) {
                XCloseDisplay(probe);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        stop();
    }

    std::string name_;
    pid_t pid_ = -1;
};

}  // namespace kestravo::testing
