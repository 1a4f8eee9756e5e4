// The controls of a running dialog, addressed by control id, with the behaviour of the
// Windows dialog controls the program's dialog procedures are written against: trackbars,
// check boxes, combo boxes with an edit field, push buttons. The GTK dialog implements it;
// tests implement it without a display.
#pragma once

#include <string>

#include "platform/system/types.h"

namespace kestravo {

using WPARAM = std::uintptr_t;

// Messages a dialog procedure receives.
constexpr UINT WM_INITDIALOG = 0x0110;  // the controls exist, the dialog is not shown yet
constexpr UINT WM_COMMAND = 0x0111;     // low word of wParam: the id of the pressed button

// Command ids the keyboard produces in a Windows dialog (Enter, Escape). Our dialogs never
// send them; procedures that ignore them behave the same either way.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

constexpr int CB_ERR = -1;

constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;

inline int LOWORD(WPARAM value) {
    return static_cast<int>(value & 0xFFFF);
}

class DialogControls {
  public:
    virtual ~DialogControls() = default;

    // Trackbars. A new trackbar has the range 0..100 and position 0. The position is always
    // kept inside the range: setting a position outside it, or a range that excludes the
    // current position, moves the position to the nearest end.
    virtual void trackbarSetPos(int id, int position) = 0;
    virtual void trackbarSetRange(int id, int minimum, int maximum) = 0;
    // A tick mark every frequency positions, from the minimum to the maximum.
    virtual void trackbarSetTicFreq(int id, int frequency) = 0;
    virtual int trackbarGetPos(int id) = 0;

    // Check boxes.
    virtual void checkDlgButton(int id, UINT state) = 0;
    virtual UINT isDlgButtonChecked(int id) = 0;

    // Combo boxes with a sorted list and an edit field. comboAddString inserts the text at
    // its place in the list (compared as strings, without regard to case) and returns its
    // index. comboFindStringExact returns the index of the first item equal to the text
    // (without regard to case), or CB_ERR. comboSetCurSel selects an item and shows it in the
    // edit field; -1 (or an index outside the list) selects nothing, empties the edit field
    // and returns CB_ERR, otherwise it returns the index.
    virtual int comboAddString(int id, const std::string& text) = 0;
    virtual int comboFindStringExact(int id, const std::string& text) = 0;
    virtual int comboSetCurSel(int id, int index) = 0;

    // The text of a control: what the edit field of a combo box holds (also typed text).
    virtual void setDlgItemText(int id, const std::string& text) = 0;
    virtual std::string getDlgItemText(int id) = 0;

    // Closes the dialog; the call that showed it returns result.
    virtual void endDialog(int result) = 0;
};

// A dialog procedure: receives WM_INITDIALOG once, then WM_COMMAND for every pressed push
// button. Its return value is not used by our dialogs (they return FALSE for every message).
class DialogProcedure {
  public:
    virtual ~DialogProcedure() = default;
    virtual BOOL handleMessage(DialogControls& dialog, UINT message, WPARAM wParam) = 0;
};

}  // namespace kestravo
