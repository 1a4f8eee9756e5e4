// A built program that every user can run. Tests run some programs as a throwaway user (sway
// refuses root); a build inside a folder only its owner may enter (a clone made under
// `mktemp -d`, a home folder of mode 0700) is out of that user's reach. There the program is
// copied, once per test process, into a folder of the process's own under the temporary folder
// that everyone may enter, removed when the process ends. A program others can reach already
// is used where it is.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <system_error>

namespace kestravo::testing {

// Whether a user other than the owner may run the file: every folder above it can be entered
// by others and the file can be read and run by them.
inline bool othersMayRun(const std::filesystem::path& program) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(program, error);
    if (error) {
        return false;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 ||
        (info.st_mode & (S_IROTH | S_IXOTH)) != (S_IROTH | S_IXOTH)) {
        return false;
    }
    for (path = path.parent_path(); !path.empty(); path = path.parent_path()) {
        if (::stat(path.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) {
            return false;
        }
        if (path == path.root_path()) {
            break;
        }
    }
    return true;
}

class ReachableCopies {
  public:
    static ReachableCopies& instance() {
        static ReachableCopies copies;
        return copies;
    }
    ~ReachableCopies() {
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }

    // The program's own path where others may run it, else the path of its copy (or the
    // program's own path when it does not exist or cannot be copied, so that the caller's
    // own checks report it).
    const std::string& of(const std::string& program) {
        auto known = paths_.find(program);
        if (known != paths_.end()) {
            return known->second;
        }
        std::string path = program;
        if (std::filesystem::exists(program) && !othersMayRun(program)) {
            std::filesystem::path copy = folder() / std::filesystem::path(program).filename();
            std::error_code error;
            std::filesystem::copy_file(program, copy,
                                       std::filesystem::copy_options::overwrite_existing, error);
            if (!error && ::chmod(copy.c_str(), 0755) == 0) {
                path = copy.string();
            }
        }
        return paths_.emplace(program, path).first->second;
    }

  private:
    ReachableCopies() = default;

    const std::filesystem::path& folder() {
        if (folder_.empty()) {
            folder_ = std::filesystem::temp_directory_path() /
                      ("kestravo-programs-" + std::to_string(::getpid()));
            std::filesystem::create_directories(folder_);
            ::chmod(folder_.c_str(), 0755);
        }
        return folder_;
    }

    std::filesystem::path folder_;
    std::map<std::string, std::string> paths_;
};

// The path to run the built program by, for any user.
inline const std::string& reachableProgram(const std::string& program) {
    return ReachableCopies::instance().of(program);
}

}  // namespace kestravo::testing
