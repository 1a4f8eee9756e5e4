// A settings file in a temporary folder (KESTRAVO_INI points at it) and a render host built on
// the fake Direct3D object, for the saver's and the host's tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "host/screen_main.h"
#include "platform/saver/saver_window_table.h"
#include "platform/system/messages.h"
#include "saver/kestravo.h"
#include "settings/settings.h"
#include "tests/host/fake_direct3d.h"

namespace kestravo::testing {

// A process-wide slot through which makeFakeDirect3D, a capture-free function pointer, reaches the
// current test's fake. SetUp sets it and TearDown clears it.
inline FakeDirect3D*& currentFake() {
    static FakeDirect3D* fake = nullptr;
    return fake;
}

// Returns null when no test has set a fake. Otherwise it adds a reference so the host's Release
// balances, while the fixture keeps ownership through its unique_ptr.
inline IDirect3D9* makeFakeDirect3D(UINT) {
    if (currentFake() == nullptr) {
        return nullptr;
    }
    currentFake()->AddRef();
    return currentFake();
}

class HostFixture : public ::testing::Test {
  public:
    void SetUp() override {
        // The folder name joins the process id and the test name, so separate processes and
        // separate tests never share a settings file.
        folder = std::filesystem::temp_directory_path() /
                 ("kestravo-test-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        iniPath = (folder / "zefScr.ini").string();
        // The 1 overwrites any value left over from an earlier test.
        setenv("KESTRAVO_INI", iniPath.c_str(), 1);
        fake = std::make_unique<FakeDirect3D>();
        currentFake() = fake.get();
        clearQuitMessage();
        errorLocation() = ErrorLocation{};
        resetFrameClock();
        saverWindows().clear();
    }
    void TearDown() override {
        // The host is unregistered before it is destroyed, and the fake is cleared only after the
        // host is gone.
        setSaverHost(nullptr);
        host.reset();
        currentFake() = nullptr;
        clearQuitMessage();
        saverWindows().clear();
        unsetenv("KESTRAVO_INI");
        std::filesystem::remove_all(folder);
    }

    void writeIni(const std::string& text) { std::ofstream(iniPath) << text; }
    std::string readIni() const {
        std::ifstream in(iniPath);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    ScreenMainHost& makeHost() {
        host = std::make_unique<ScreenMainHost>(makeFakeDirect3D);
        setSaverHost(host.get());
        return *host;
    }
    // Returns the pending quit code, or -1 when no quit is pending.
    int pendingQuit() {
        int code = -1;
        return isQuitPending(&code) ? code : -1;
    }

    std::filesystem::path folder;
    std::string iniPath;
    std::unique_ptr<FakeDirect3D> fake;
    std::unique_ptr<ScreenMainHost> host;
};

}  // namespace kestravo::testing
