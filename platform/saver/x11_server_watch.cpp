#include "platform/saver/x11_server_watch.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace kestravo {

namespace {

// How long the run has, once the server has gone, to end by itself.
constexpr auto kGrace = std::chrono::milliseconds(500);

std::atomic<bool> told{false};
std::atomic<int> watched{-1};

enum class Connection { Open, HungUp, Closed };

// Whether the server closed its end of the connection, waiting up to timeout milliseconds
// (-1: for ever). The wait asks for no events, so it takes none from the run.
Connection connectionState(int connection, int timeout) {
    pollfd wait{connection, POLLRDHUP, 0};
    if (::poll(&wait, 1, timeout) <= 0) {
        return Connection::Open;
    }
    if ((wait.revents & POLLNVAL) != 0) {
        return Connection::Closed;
    }
    return (wait.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0 ? Connection::HungUp
                                                                 : Connection::Open;
}

void endProcess() {
    tellXServerGone();
    ::_exit(1);
}

// A driver that crashes on the dead connection ends the run as a lost server would; any other
// crash stays a crash.
void onCrash(int signal) {
    int connection = watched.load();
    if (connection >= 0 && connectionState(connection, 0) == Connection::HungUp) {
        endProcess();
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Whatever ends the process after the server went away (the toolkit of a dialog, whose own
// connection failed, exits at once) tells it.
void tellAtExit() {
    int connection = watched.load();
    if (connection >= 0 && connectionState(connection, 0) == Connection::HungUp) {
        tellXServerGone();
    }
}

}  // namespace

void tellXServerGone() {
    static const char kLine[] = "kestravo: the X server went away\n";
    if (!told.exchange(true)) {
        ssize_t ignored = ::write(STDERR_FILENO, kLine, sizeof(kLine) - 1);
        (void)ignored;
    }
}

void watchXServer(int connection) {
    if (connection < 0 || watched.exchange(connection) >= 0) {
        return;
    }
    std::atexit(tellAtExit);
    struct sigaction action {};
    action.sa_handler = onCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(SIGSEGV, &action, nullptr);
    sigaction(SIGBUS, &action, nullptr);
    std::thread([connection] {
        for (;;) {
            Connection state = connectionState(connection, -1);
            if (state == Connection::Closed) {
                return;  // closed by the run itself: nothing more to watch
            }
            if (state == Connection::HungUp) {
                std::this_thread::sleep_for(kGrace);
                endProcess();
            }
        }
    }).detach();
}

}  // namespace kestravo
