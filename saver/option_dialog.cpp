#include "saver/option_dialog.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/d3d9/adapter_modes_direct3d.h"
#include "platform/dialog/gtk_dialog.h"
#include "platform/system/message_box.h"
#include "platform/system/messages.h"
#include "platform/system/profile.h"
#include "settings/settings.h"
#include "settings/settings_file_failure.h"
#include "settings/settings_store.h"

namespace kestravo {

namespace {

constexpr const char* kSourcePath = ".\\OptionDialog.cpp";
constexpr const char* kSection = "main";
constexpr std::size_t kPathSize = 512;
// Texts are read into 50-byte buffers: at most 49 bytes and the NUL.
constexpr std::size_t kTextBufferSize = 50;

// The settings file's path, or an empty path (which neither reads nor writes) on failure.
std::string iniPath(int failureLine) {
    char path[kPathSize] = "";
    if (!settingsFilePath(path, sizeof(path))) {
        recordError(kSourcePath, failureLine);
        path[0] = '\0';
    }
    return path;
}

int readInt(const char* key, int defaultValue, const std::string& path) {
    return static_cast<int>(GetPrivateProfileIntA(kSection, key, defaultValue, path.c_str()));
}

std::string readText(const char* key, const char* defaultValue, const std::string& path) {
    char text[kTextBufferSize] = "";
    GetPrivateProfileStringA(kSection, key, defaultValue, text, sizeof(text), path.c_str());
    return text;
}

std::string sizeText(UINT width, UINT height) {
    char text[kTextBufferSize];
    std::snprintf(text, sizeof(text), "%d x %d", static_cast<int>(width), static_cast<int>(height));
    text[sizeof(text) - 1] = '\0';
    return text;
}

// A control's text as a 50-byte buffer holds it; a cut never splits a UTF-8 character.
std::string itemText(DialogControls& dialog, int id) {
    std::string text = dialog.getDlgItemText(id);
    std::size_t limit = kTextBufferSize - 1;
    if (text.size() > limit) {
        while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80) {
            --limit;
        }
        text.resize(limit);
    }
    return text;
}

void setSlider(DialogControls& dialog, int id, int position) {
    // The position goes in before the range, so the range then pulls it inside 0..10.
    dialog.trackbarSetPos(id, position);
    dialog.trackbarSetRange(id, 0, 10);
    dialog.trackbarSetTicFreq(id, 1);
}

void setCheck(DialogControls& dialog, int id, int value) {
    dialog.checkDlgButton(id, value == 1 ? BST_CHECKED : BST_UNCHECKED);
}

// Selects the item equal to text, or none. A stored value the list lacks (a mode the adapter
// no longer offers, a typed size) stays in the edit field, so that OK keeps it instead of
// writing an empty value.
void selectItem(DialogControls& dialog, int id, const std::string& text) {
    int index = dialog.comboFindStringExact(id, text);
    dialog.comboSetCurSel(id, index);
    if (index == CB_ERR) {
        dialog.setDlgItemText(id, text);
    }
}

// Writes one key; a failure is recorded, and the first one's reason kept in *firstError
// (-1 while none failed).
void write(const char* key, const std::string& value, const std::string& path, int failureLine,
           int* firstError) {
    errno = 0;
    if (WritePrivateProfileStringA(kSection, key, value.c_str(), path.c_str()) == 0) {
        if (*firstError < 0) {
            *firstError = errno;
        }
        recordError(kSourcePath, failureLine);
    }
}

std::string checkText(DialogControls& dialog, int id) {
    return dialog.isDlgButtonChecked(id) == BST_CHECKED ? "1" : "0";
}

}  // namespace

int bitsPerChannel(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_R8G8B8:
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
            return 8;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
            return 5;
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
            return 4;
        case D3DFMT_R3G3B2:
        case D3DFMT_A8R3G3B2:
            return 2;
        case D3DFMT_A2B10G10R10:
        case D3DFMT_A2R10G10B10:
            return 10;
        default:
            return 0;
    }
}

OptionDialog::OptionDialog()
    : OptionDialog([] { return Direct3DCreate9(D3D_SDK_VERSION); }, createAdapterModesDirect3D) {}

OptionDialog::OptionDialog(Direct3DFactory createDirect3D, Direct3DFactory listModes)
    : createDirect3D_(std::move(createDirect3D)), listModes_(std::move(listModes)) {}

BOOL OptionDialog::handleMessage(DialogControls& dialog, UINT message, WPARAM wParam) {
    if (message == WM_INITDIALOG) {
        open(dialog);
    } else if (message == WM_COMMAND) {
        switch (LOWORD(wParam)) {
            case IDC_SAVE:
                // A failed save leaves the dialog open with what the user chose.
                if (save(dialog)) {
                    dialog.endDialog(IDC_SAVE);
                }
                break;
            case IDC_CANCEL:
                dialog.endDialog(IDC_CANCEL);
                break;
            case IDC_DEFAULTS:
                restoreDefaults(dialog);
                break;
            default:
                break;
        }
    }
    return 0;
}

void OptionDialog::open(DialogControls& dialog) {
    std::string path = iniPath(15);

    setSlider(dialog, IDC_BURSTEL, readInt("Burstel", 2, path));
    setSlider(dialog, IDC_PARTICLE, readInt("Particle", 2, path));

    setCheck(dialog, IDC_FLASH, readInt("Flash", 1, path));
    setCheck(dialog, IDC_BACK, readInt("Back", 1, path));
    setCheck(dialog, IDC_SMOKE, readInt("Smoke", 1, path));
    setCheck(dialog, IDC_REFLECT, readInt("Reflect", 0, path));
    setCheck(dialog, IDC_MULTIHEAD, readInt("MultiHead", 0, path));
    setCheck(dialog, IDC_EFFECT, readInt("Effect", 0, path));

    fillResolutionList(dialog, path.c_str());

    for (const char* size : {"125x 125", "256x 256", "512x 512", "1024x1024"}) {
        dialog.comboAddString(IDC_BUFFER, size);
    }
    selectItem(dialog, IDC_BUFFER, readText("Buffer", "256x 256", path));
}

// Lists every size of adapter 0 in the current mode's format that is at least 640 x 480
// with more than 4 bits per channel, each size once whatever its refresh rates, and selects
// the stored "Display" (default: the current mode).
void OptionDialog::fillResolutionList(DialogControls& dialog, const char* path) {
    IDirect3D9* direct3D = createDirect3D_ ? createDirect3D_() : nullptr;
    if (direct3D == nullptr) {
        recordError(kSourcePath, 55);
        // The monitors' modes need no renderer.
        direct3D = listModes_ ? listModes_() : nullptr;
    }
    if (direct3D == nullptr) {
        // No adapter to ask: the list stays empty; the stored value is still shown.
        selectItem(dialog, IDC_DISPLAY, readText("Display", "", path));
        return;
    }

    D3DDISPLAYMODE mode;
    std::string defaultText;
    bool haveMode = SUCCEEDED(direct3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode));
    if (haveMode) {
        defaultText = sizeText(mode.Width, mode.Height);
    }
    std::string text = readText("Display", defaultText.c_str(), path);

    if (haveMode) {
        for (UINT i = 0; i < direct3D->GetAdapterModeCount(D3DADAPTER_DEFAULT, mode.Format); ++i) {
            D3DDISPLAYMODE m;
            if (FAILED(direct3D->EnumAdapterModes(D3DADAPTER_DEFAULT, mode.Format, i, &m))) {
                continue;
            }
            std::string t = sizeText(m.Width, m.Height);
            if (m.Width > 639 && m.Height > 479 && bitsPerChannel(m.Format) > 4 &&
                dialog.comboFindStringExact(IDC_DISPLAY, t) == CB_ERR) {
                dialog.comboAddString(IDC_DISPLAY, t);
            }
        }
    }
    safeRelease(direct3D);

    selectItem(dialog, IDC_DISPLAY, text);
}

bool OptionDialog::save(DialogControls& dialog) {
    std::string path = iniPath(103);
    makeSettingsFolder(path);

    int error = -1;
    write("Burstel", std::to_string(dialog.trackbarGetPos(IDC_BURSTEL)), path, 113, &error);
    write("Particle", std::to_string(dialog.trackbarGetPos(IDC_PARTICLE)), path, 115, &error);
    write("Flash", checkText(dialog, IDC_FLASH), path, 118, &error);
    write("Back", checkText(dialog, IDC_BACK), path, 120, &error);
    write("Smoke", checkText(dialog, IDC_SMOKE), path, 122, &error);
    write("Reflect", checkText(dialog, IDC_REFLECT), path, 124, &error);
    write("MultiHead", checkText(dialog, IDC_MULTIHEAD), path, 126, &error);
    write("Effect", checkText(dialog, IDC_EFFECT), path, 128, &error);
    // An empty "Display" would stop the full-screen saver; without the key it takes the
    // current mode.
    if (std::string display = itemText(dialog, IDC_DISPLAY); !display.empty()) {
        write("Display", display, path, 131, &error);
    }
    write("Buffer", itemText(dialog, IDC_BUFFER), path, 133, &error);
    if (error >= 0) {
        MessageBoxA(0, settingsFileFailure(path, error).c_str(), "Kestravo", MB_OK);
        return false;
    }
    return true;
}

void OptionDialog::restoreDefaults(DialogControls& dialog) {
    dialog.trackbarSetPos(IDC_BURSTEL, 2);
    dialog.trackbarSetPos(IDC_PARTICLE, 2);
    dialog.checkDlgButton(IDC_FLASH, BST_CHECKED);
    dialog.checkDlgButton(IDC_BACK, BST_CHECKED);
    dialog.checkDlgButton(IDC_SMOKE, BST_CHECKED);
    dialog.checkDlgButton(IDC_REFLECT, BST_UNCHECKED);
    dialog.checkDlgButton(IDC_MULTIHEAD, BST_UNCHECKED);
    dialog.checkDlgButton(IDC_EFFECT, BST_UNCHECKED);
    dialog.comboSetCurSel(IDC_BUFFER, dialog.comboFindStringExact(IDC_BUFFER, "256x 256"));
}

BOOL ScreenSaverConfigureDialog(DialogControls& dialog, UINT message, WPARAM wParam) {
    OptionDialog procedure;
    return procedure.handleMessage(dialog, message, wParam);
}

int runOptionDialog(HWND owner) {
    OptionDialog procedure;
    if (showOptionDialog(owner, procedure) < 0) {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') {
            std::fprintf(stderr,
                         "kestravo: the options dialog needs an X display, and DISPLAY "
                         "is not set\n");
        } else {
            std::fprintf(stderr, "kestravo: the options dialog cannot open the X display %s\n",
                         display);
        }
        return 1;
    }
    // The dialog ended as it should: the breadcrumb says so (or names a failed write).
    char path[kPathSize] = "";
    if (settingsFilePath(path, sizeof(path))) {
        writeBreadcrumbEnd(path);
    }
    int exitCode = 0;
    return isQuitPending(&exitCode) ? exitCode : 0;
}

int showOptionDialog(HWND owner, OptionDialog& procedure) {
    return runModalDialog(optionDialogTemplate(), owner, procedure);
}

}  // namespace kestravo
