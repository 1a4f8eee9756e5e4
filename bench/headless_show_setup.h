// What the benchmarks of whole headless frames run in: a folder of their own holding a
// settings file with the defaults (named by KESTRAVO_INI while they run) and the headless
// display. Both go when the setup does.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/d3d9/display.h"

namespace kestravo {

class HeadlessShowSetup {
  public:
    HeadlessShowSetup(const std::string& name, int width, int height)
        : folder_(std::filesystem::temp_directory_path() /
                  (name + "-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(folder_);
        const std::string ini = (folder_ / "zefScr.ini").string();
        std::ofstream(ini) << "[main]\n";  // the defaults
        setenv("KESTRAVO_INI", ini.c_str(), 1);
        if (!isHeadless()) {
            useHeadlessDisplay(width, height);
        }
    }
    ~HeadlessShowSetup() {
        unsetenv("KESTRAVO_INI");
        std::filesystem::remove_all(folder_);
    }
    HeadlessShowSetup(const HeadlessShowSetup&) = delete;
    HeadlessShowSetup& operator=(const HeadlessShowSetup&) = delete;

    const std::filesystem::path& folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
};

}  // namespace kestravo
