// The idle watcher (--idle SECONDS): waits until the seat has been idle that long, runs the
// full-screen show as a child process (this program with /s and the settings given to the
// watcher), and waits again when the show ends. A show that ends while nobody touched the seat
// (it failed, or something closed it) is started again only after the seat has been used and
// left idle once more, so that a failing show is not restarted over and over.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/idle/idle_source.h"
#include "platform/saver/saver_runs.h"

namespace kestravo {

namespace {

// How long one wait for news lasts at most: the signals below cut it short, so this only
// bounds how late a signal that came just before a wait is seen.
constexpr int kWaitMs = 1000;

volatile std::sig_atomic_t stopSignal = 0;

void onStopSignal(int signal) {
    stopSignal = signal;
}

void onChildEnded(int) {}

// SIGTERM (systemd, a logout), SIGINT and SIGHUP end the watcher and its show; SIGCHLD tells
// that the show ended. Without SA_RESTART, so that they cut a wait short.
void catchSignals() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = onStopSignal;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
    action.sa_handler = onChildEnded;
    sigaction(SIGCHLD, &action, nullptr);
}

// The show's command line: full screen, on the watcher's X display, with its settings.
std::vector<std::string> showArguments(const SaverCommand& command) {
    std::vector<std::string> args{"/s"};
    if (!command.xDisplay.empty()) {
        args.push_back("--display=" + command.xDisplay);
    }
    for (const auto& [name, value] : command.programOptions) {
        args.push_back(value.empty() ? "--" + name : "--" + name + "=" + value);
    }
    return args;
}

// This very program, even when its file has been replaced since it started (an upgrade):
// /proc/self/exe, else the name it was started by. -1 when no process can be made.
pid_t startShow(const std::string& programName, const std::vector<std::string>& args) {
    // Everything the child needs is made before the fork: a source's threads (GIO's) may hold
    // the allocator's lock at that moment, and the child must not wait for it.
    std::vector<char*> argv{const_cast<char*>(programName.c_str())};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    static const char kCannotStart[] = "kestravo: cannot start the show\n";
    pid_t watcher = ::getpid();
    pid_t child = ::fork();
    if (child != 0) {
        return child;
    }
    // The show goes with the watcher, however the watcher ends.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != watcher) {
        ::_exit(1);
    }
    ::execv("/proc/self/exe", argv.data());
    ::execvp(programName.c_str(), argv.data());
    ssize_t ignored = ::write(2, kCannotStart, sizeof(kCannotStart) - 1);
    (void)ignored;
    ::_exit(127);
}

void reportShowEnd(int status) {
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "kestravo: the show ended with exit code %d\n", WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        std::fprintf(stderr, "kestravo: the show was ended by signal %d\n", WTERMSIG(status));
    }
}

// Asks the show to end (it ends cleanly on SIGTERM and writes its breadcrumb), and kills it
// when it has not ended after a few seconds.
void endShow(pid_t show) {
    if (show <= 0) {
        return;
    }
    ::kill(show, SIGTERM);
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::waitpid(show, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= limit) {
            ::kill(show, SIGKILL);
            ::waitpid(show, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

int runIdleWatcher(const SaverCommand& command, const char* programName) {
    unsigned idleMs = static_cast<unsigned>(command.idleSeconds) * 1000u;
    std::string whyNone;
    std::unique_ptr<IdleSource> source = openIdleSource(idleMs, command.xDisplay, &whyNone);
    if (source == nullptr) {
        std::fprintf(stderr, "kestravo: no idle time to watch in this session: %s\n",
                     whyNone.c_str());
        return kExitUsage;
    }
    std::fprintf(stderr, "kestravo: the show starts after %d s idle, as told by %s\n",
                 command.idleSeconds, source->name().c_str());
    catchSignals();

    const std::vector<std::string> args = showArguments(command);
    pid_t show = 0;
    bool usedSinceShow = true;
    while (stopSignal == 0) {
        IdleNews news = source->wait(kWaitMs);
        if (news.lost) {
            std::fprintf(stderr, "kestravo: %s went away\n", source->name().c_str());
            endShow(show);
            return 1;
        }
        usedSinceShow = usedSinceShow || news.wasActive;
        int status = 0;
        if (show != 0 && ::waitpid(show, &status, WNOHANG) == show) {
            reportShowEnd(status);
            show = 0;
        }
        if (show == 0 && news.idle && usedSinceShow && stopSignal == 0) {
            show = startShow(programName, args);
            usedSinceShow = false;
            if (show < 0) {
                std::fprintf(stderr, "kestravo: cannot start the show: %s\n", std::strerror(errno));
                show = 0;
            }
        }
    }
    endShow(show);
    return 0;
}

}  // namespace kestravo
