// Module OptionDialog: the options dialog (dialog 2003) of the configure mode. It loads the
// ten keys of section "main" of the settings file into two sliders, six check boxes and two
// combo boxes, offers the display modes of the primary adapter, and writes the keys back when
// OK is pressed ("Display" only when it holds a mode). The running saver reads them at its
// next start.
#pragma once

#include <functional>

#include "platform/d3d9/d3d9.h"
#include "platform/dialog/dialog_controls.h"
#include "platform/dialog/dialog_template.h"

namespace kestravo {

// Dialog 2003 and its controls.
constexpr int IDD_OPTIONS = 2003;
constexpr int IDC_BURSTEL = 1001;    // slider, "Burstel"
constexpr int IDC_PARTICLE = 1002;   // slider, "Particle"
constexpr int IDC_FLASH = 1003;      // check box, "Flash"
constexpr int IDC_BACK = 1004;       // check box, "Back"
constexpr int IDC_REFLECT = 1005;    // check box, "Reflect"
constexpr int IDC_SMOKE = 1006;      // check box, "Smoke"
constexpr int IDC_DISPLAY = 1013;    // combo box, "Display"
constexpr int IDC_BUFFER = 1014;     // combo box, "Buffer"
constexpr int IDC_SAVE = 1016;       // push button "OK"
constexpr int IDC_CANCEL = 1018;     // push button "Cancel"
constexpr int IDC_DEFAULTS = 1019;   // push button "Defaults"
constexpr int IDC_MULTIHEAD = 1020;  // check box, "MultiHead"
constexpr int IDC_EFFECT = 1021;     // check box, "Effect"

// The layout of dialog 2003 (its resource).
const DialogTemplate& optionDialogTemplate();

// Bits per colour channel of a display format; 0 for formats that are not display formats.
int bitsPerChannel(D3DFORMAT format);

// The dialog procedure. It keeps no state between messages: the controls are the state.
class OptionDialog : public DialogProcedure {
  public:
    // Makes the Direct3D object whose adapter 0 lists the display modes (a new reference,
    // released after use; null when none can be made).
    using Direct3DFactory = std::function<IDirect3D9*()>;

    // Uses Direct3DCreate9, and the monitors' modes alone when no renderer can be made.
    OptionDialog();
    // listModes: asked for the modes when createDirect3D gives nothing (may be empty).
    explicit OptionDialog(Direct3DFactory createDirect3D, Direct3DFactory listModes = nullptr);

    // ScreenSaverConfigureDialog: WM_INITDIALOG opens; WM_COMMAND 1016 saves and closes with
    // 1016 (stays open when the save failed), 1018 closes with 1018, 1019 restores the defaults;
    // everything else (IDOK and IDCANCEL too) is ignored. Returns FALSE for every message.
    BOOL handleMessage(DialogControls& dialog, UINT message, WPARAM wParam) override;

    void open(DialogControls& dialog);
    // Writes the keys in order ("Display" only when it holds a mode); false (after telling the
    // user which file and why) when any of them could not be written.
    bool save(DialogControls& dialog);
    void restoreDefaults(DialogControls& dialog);

  private:
    void fillResolutionList(DialogControls& dialog, const char* iniPath);

    Direct3DFactory createDirect3D_;
    Direct3DFactory listModes_;
};

// The same procedure as a plain function, with the real Direct3D object.
BOOL ScreenSaverConfigureDialog(DialogControls& dialog, UINT message, WPARAM wParam);

// Entry point of the configure mode ("c", "c:ID" or no argument on the command line), for
// ScreenSaverProgram::configureDialog: shows dialog 2003 until one of its buttons closes it.
// owner is the X window the dialog stays on top of (0: none; an id that names no window is
// treated as none). Returns the process's exit code: 0, or the code of a pending quit
// message (1) when a failure was recorded, here or before; 1 when there is no X display to
// show the dialog on.
int runOptionDialog(HWND owner);

// Shows the dialog with the given procedure (tests pass one with their own Direct3D object).
// Returns IDC_SAVE (1016) after OK, IDC_CANCEL (1018) after Cancel, or -1 when the dialog
// cannot be shown.
int showOptionDialog(HWND owner, OptionDialog& procedure);

}  // namespace kestravo
