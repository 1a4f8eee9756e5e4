// Headless runs that record the show as a video: each kind of file read back through FFmpeg's
// own libraries and compared with the PNG pictures of the same frames, runs that end early
// (SIGINT, a full disk, the folder removed) leaving a file that plays, and the progress
// report on a terminal and on a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/saver/decoded_video.h"
#include "tests/support/saver_program.h"

namespace kestravo {
namespace {

namespace fs = std::filesystem;

using testing::DecodedVideo;
using testing::decodeVideo;
using testing::meanAbsoluteDifference;
using testing::saverProgramPath;

constexpr int kFrames = 50;
constexpr int kComparedFrame = 30;  // a PNG of the reference run: frames 10, 20, ... 50
constexpr int kLongRun = 5000;      // frames of a run that the test ends early

struct Finished {
    int exitCode = -1;   // -1: ended by a signal or still running after the limit
    std::string errors;  // what it wrote on standard error
};

// The program with its standard error on errorFd (a pipe or a terminal) and, when limited,
// a largest file size as on a nearly full disk.
pid_t startProgram(const std::vector<std::string>& args, const std::string& ini, int errorFd,
                   rlim_t fileSizeLimit = RLIM_INFINITY) {
    pid_t child = fork();
    if (child == 0) {
        setenv("KESTRAVO_INI", ini.c_str(), 1);
        unsetenv("DISPLAY");
        dup2(errorFd, STDERR_FILENO);
        if (fileSizeLimit != RLIM_INFINITY) {
            signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending us
            struct rlimit limit {
                fileSizeLimit, fileSizeLimit
            };
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        testing::execSaverProgram(args);
    }
    return child;
}

// Reads the program's standard error until it ends (killed after two minutes: it hung).
Finished collect(pid_t child, int readFd) {
    Finished finished;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int status = 0;
    bool exited = false;
    while (!exited) {
        pollfd waiting{readFd, POLLIN, 0};
        if (poll(&waiting, 1, 50) > 0 && (waiting.revents & POLLIN)) {
            char buffer[4096];
            ssize_t got = read(readFd, buffer, sizeof(buffer));
            if (got > 0) {
                finished.errors.append(buffer, static_cast<std::size_t>(got));
            }
        }
        exited = waitpid(child, &status, WNOHANG) == child;
        if (!exited && std::chrono::steady_clock::now() >= end) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return finished;
        }
    }
    // What is still buffered (a terminal reports an error once its other side is closed).
    fcntl(readFd, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    for (ssize_t got; (got = read(readFd, buffer, sizeof(buffer))) > 0;) {
        finished.errors.append(buffer, static_cast<std::size_t>(got));
    }
    finished.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return finished;
}

class VideoRecording : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!fs::exists(saverProgramPath())) {
            return;
        }
        folder = new fs::path(fs::temp_directory_path() /
                              ("kestravo-video-" + std::to_string(getpid())));
        fs::create_directories(*folder);
    }
    static void TearDownTestSuite() {
        if (folder != nullptr) {
            fs::remove_all(*folder);
        }
        delete folder;
        delete reference;
        folder = nullptr;
        reference = nullptr;
    }
    void SetUp() override {
        if (folder == nullptr) {
            GTEST_SKIP() << "the program is not built";
        }
    }

    static std::string ini() { return (*folder / "zefScr.ini").string(); }
    static std::string path(const std::string& name) { return (*folder / name).string(); }

    // A headless run of frames at 320 x 240 from a fixed clock with more arguments, its
    // standard error on a pipe. whileRunning, if given, acts on the running program.
    static Finished run(const std::vector<std::string>& more, int frames = kFrames,
                        rlim_t fileSizeLimit = RLIM_INFINITY,
                        const std::function<void(pid_t)>& whileRunning = {}) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) {
            return {};
        }
        pid_t child = startProgram(headlessArgs(more, frames), ini(), pipeFds[1], fileSizeLimit);
        close(pipeFds[1]);
        if (whileRunning) {
            whileRunning(child);
        }
        Finished finished = collect(child, pipeFds[0]);
        close(pipeFds[0]);
        return finished;
    }
    // Records a long run into file and, once the file holds minBytes, does something to it.
    static Finished recordUntil(const std::string& file, std::uintmax_t minBytes,
                                const std::function<void(pid_t)>& act) {
        return run({"--video", file}, kLongRun, RLIM_INFINITY, [&](pid_t child) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            auto size = [&] {
                std::error_code missing;
                const std::uintmax_t bytes = fs::file_size(file, missing);
                return missing ? 0 : bytes;
            };
            while (size() < minBytes && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            act(child);
        });
    }
    static std::vector<std::string> headlessArgs(const std::vector<std::string>& more, int frames) {
        std::vector<std::string> args{"--headless", "--frames", std::to_string(frames),
                                      "--size",     "320x240",  "--clock",
                                      "1000",       "--every",  "10"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    // The run that keeps pictures only, made once by the first test that needs it.
    static const Finished& referenceRun() {
        if (reference == nullptr) {
            reference = new Finished(run({"--out", path("reference")}));
        }
        return *reference;
    }
    static DecodedVideo referencePicture() {
        char name[32];
        std::snprintf(name, sizeof(name), "reference/frame_%06d.png", kComparedFrame);
        return decodeVideo(path(name));
    }

    static fs::path* folder;
    static Finished* reference;
};

fs::path* VideoRecording::folder = nullptr;
Finished* VideoRecording::reference = nullptr;

TEST_F(VideoRecording, EachKindOfFilePlaysBackTheFramesOfThePictures) {
    ASSERT_EQ(referenceRun().exitCode, 0) << referenceRun().errors;
    const DecodedVideo picture = referencePicture();
    ASSERT_EQ(picture.width, 320);

    struct Case {
        const char* file;
        std::vector<std::string> more;
        double frameRate;
    };
    const Case cases[] = {
        // Pictures and video from one run: the pictures are those of a run without video.
        {"show.mp4", {"--out", path("beside")}, 50.0},
        {"show.mkv", {"--fps", "25"}, 25.0},
        {"show.webm", {}, 50.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> more{"--video", path(c.file)};
        more.insert(more.end(), c.more.begin(), c.more.end());
        const Finished finished = run(more);
        ASSERT_EQ(finished.exitCode, 0) << finished.errors;

        const DecodedVideo video = decodeVideo(path(c.file), kComparedFrame - 1);
        ASSERT_TRUE(video.opened);
        EXPECT_EQ(video.frames, kFrames);
        EXPECT_EQ(video.width, 320);
        EXPECT_EQ(video.height, 240);
        EXPECT_NEAR(video.frameRate, c.frameRate, 0.01);
        const double difference = meanAbsoluteDifference(video.keptRgb, picture.keptRgb);
        EXPECT_GE(difference, 0.0);
        EXPECT_LT(difference, 3.0);
    }
    for (int frame = 10; frame <= kFrames; frame += 10) {
        char name[32];
        std::snprintf(name, sizeof(name), "/frame_%06d.png", frame);
        SCOPED_TRACE(name);
        const std::string beside = testing::readWholeFile(path("beside") + name);
        ASSERT_FALSE(beside.empty());
        EXPECT_EQ(beside, testing::readWholeFile(path("reference") + name));
    }
}

TEST_F(VideoRecording, AnOddSizeLosesItsLastColumnAndRow) {
    const std::string file = path("odd.mp4");
    const Finished finished = run({"--video", file, "--size", "65x49"}, 5);
    ASSERT_EQ(finished.exitCode, 0) << finished.errors;
    const DecodedVideo video = decodeVideo(file);
    EXPECT_EQ(video.frames, 5);
    EXPECT_EQ(video.width, 64);
    EXPECT_EQ(video.height, 48);
}

TEST_F(VideoRecording, AnUnusableKindOfFileIsToldBeforeAnythingIsMade) {
    const Finished finished = run({"--video", path("show.avi"), "--out", path("unmade")});
    EXPECT_EQ(finished.exitCode, 2);
    EXPECT_NE(finished.errors.find(".avi"), std::string::npos) << finished.errors;
    for (const char* kind : {".mp4 (H.264)", ".mkv (H.264)", ".webm (VP9)"}) {
        EXPECT_NE(finished.errors.find(kind), std::string::npos) << finished.errors;
    }
    EXPECT_FALSE(fs::exists(path("show.avi")));
    EXPECT_FALSE(fs::exists(path("unmade")));
    EXPECT_EQ(finished.errors.find("frames in"), std::string::npos) << "frames were rendered";
}

// The number of frames done from the final progress line, -1 when there is none.
int framesDone(const std::string& errors) {
    std::smatch match;
    if (!std::regex_search(errors, match, std::regex("(\\d+) of \\d+ frames in"))) {
        return -1;
    }
    return std::stoi(match[1]);
}

TEST_F(VideoRecording, AnInterruptedRecordingPlaysEveryFrameRenderedBeforeIt) {
    const std::string file = path("interrupted.mp4");
    // Past the first keyframe's fragment: frames are being encoded.
    const Finished finished = recordUntil(file, 20000, [](pid_t child) { kill(child, SIGINT); });

    EXPECT_EQ(finished.exitCode, 130) << finished.errors;
    EXPECT_NE(finished.errors.find("stopped by"), std::string::npos) << finished.errors;
    const int done = framesDone(finished.errors);
    EXPECT_GT(done, 0) << finished.errors;
    EXPECT_LT(done, kLongRun);
    const DecodedVideo video = decodeVideo(file);
    ASSERT_TRUE(video.opened);
    EXPECT_EQ(video.frames, done);
    EXPECT_EQ(video.width, 320);
}

TEST_F(VideoRecording, AFullDiskEndsTheRunAndKeepsWhatWasWrittenPlayable) {
    // A keyframe, and with it a new fragment of the file, every ten frames at 5 frames a second.
    const std::string file = path("full.mp4");
    const Finished finished = run({"--video", file, "--fps", "5"}, 400, 150000);
    EXPECT_EQ(finished.exitCode, 1) << finished.errors;
    EXPECT_NE(finished.errors.find("cannot write " + file + ": File too large"), std::string::npos)
        << finished.errors;
    const DecodedVideo video = decodeVideo(file);
    ASSERT_TRUE(video.opened);
    EXPECT_GE(video.frames, 10);
    EXPECT_LT(video.frames, 400);
}

TEST_F(VideoRecording, TheFolderRemovedDuringARecordingEndsTheRun) {
    fs::create_directories(path("going"));
    const std::string file = path("going/show.mkv");
    const Finished finished =
        recordUntil(file, 1, [this](pid_t) { fs::remove_all(path("going")); });
    EXPECT_EQ(finished.exitCode, 1) << finished.errors;
    EXPECT_NE(finished.errors.find("removed or moved away"), std::string::npos) << finished.errors;
    EXPECT_LT(framesDone(finished.errors), kLongRun);
}

TEST_F(VideoRecording, ProgressOnAPipeIsOneLineAtTheEnd) {
    const std::string& errors = referenceRun().errors;
    EXPECT_EQ(errors.find('\r'), std::string::npos) << errors;
    // The line at start that names the renderer, then the progress.
    EXPECT_TRUE(std::regex_match(errors, std::regex("kestravo: renderer: [^\n]+\n"
                                                    "kestravo: 50 of 50 frames in \\d+:\\d\\d, "
                                                    "[0-9.]+ fps\n")))
        << errors;
}

TEST_F(VideoRecording, ProgressOnATerminalIsUpdatedInPlace) {
    int terminal = -1, programSide = -1;
    ASSERT_EQ(openpty(&terminal, &programSide, nullptr, nullptr, nullptr), 0);
    pid_t child =
        startProgram(headlessArgs({"--video", path("watched.mp4")}, 20), ini(), programSide);
    close(programSide);
    const Finished finished = collect(child, terminal);
    close(terminal);
    ASSERT_EQ(finished.exitCode, 0) << finished.errors;
    // The first frame shows at once; each update returns to the line's start and clears it.
    EXPECT_NE(finished.errors.find("\rkestravo: frame 1 of 20, "), std::string::npos)
        << finished.errors;
    EXPECT_TRUE(std::regex_search(finished.errors,
                                  std::regex("frame \\d+ of 20, [0-9.]+ fps, \\d+:\\d\\d left"
                                             "\x1b\\[K")))
        << finished.errors;
    EXPECT_TRUE(std::regex_search(finished.errors,
                                  std::regex("\r\x1b\\[Kkestravo: 20 of 20 frames in .*\r?\n$")))
        << finished.errors;
}

}  // namespace
}  // namespace kestravo
