// Dialog controls without a display: the same trackbar and combo-box behaviour as the GTK
// dialog (shared state classes), check boxes as plain values, and the end of the dialog.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/dialog/control_state.h"
#include "platform/dialog/dialog_controls.h"

namespace kestravo {

class FakeDialogControls : public DialogControls {
  public:
    void trackbarSetPos(int id, int position) override { trackbars[id].setPos(position); }
    void trackbarSetRange(int id, int minimum, int maximum) override {
        trackbars[id].setRange(minimum, maximum);
    }
    void trackbarSetTicFreq(int id, int frequency) override { ticFrequencies[id] = frequency; }
    int trackbarGetPos(int id) override { return trackbars[id].position(); }

    void checkDlgButton(int id, UINT state) override { checks[id] = state; }
    UINT isDlgButtonChecked(int id) override { return checks[id]; }

    int comboAddString(int id, const std::string& text) override {
        return combos[id].addString(text);
    }
    int comboFindStringExact(int id, const std::string& text) override {
        return combos[id].findStringExact(text);
    }
    int comboSetCurSel(int id, int index) override { return combos[id].setCurSel(index); }

    void setDlgItemText(int id, const std::string& text) override { combos[id].setEditText(text); }
    std::string getDlgItemText(int id) override { return combos[id].editText(); }
    // What the user types into a combo box's edit field.
    void type(int id, const std::string& text) { combos[id].setEditText(text); }

    void endDialog(int result) override { ended = result; }

    std::map<int, TrackbarState> trackbars;
    std::map<int, int> ticFrequencies;
    std::map<int, UINT> checks;
    std::map<int, ComboBoxState> combos;
    std::optional<int> ended;
};

}  // namespace kestravo
