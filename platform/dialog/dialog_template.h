// A dialog's layout as a resource describes it: caption, size and controls in dialog units
// (a quarter of the dialog font's average character width across, an eighth of its height
// down), in tab order.
#pragma once

#include <string>
#include <vector>

namespace kestravo {

enum class DialogItemKind {
    PushButton,
    CheckBox,
    Trackbar,      // with tick marks on both sides
    EditComboBox,  // drop-down list with an edit field, sorted
    GroupBox,
    StaticText,
};

struct DialogItemTemplate {
    int id;  // -1 for group boxes and static texts
    DialogItemKind kind;
    std::string text;
    int x, y;    // dialog units
    int cx, cy;  // dialog units; for a combo box cy includes its dropped-down list
};

struct DialogTemplate {
    std::string caption;
    std::string fontName;  // as the resource names it; the platform maps it to a real face
    int fontPoints;
    int cx, cy;  // dialog units
    std::vector<DialogItemTemplate> items;
};

// Every control but group boxes and static texts takes the focus with Tab.
inline bool isTabStop(DialogItemKind kind) {
    return kind != DialogItemKind::GroupBox && kind != DialogItemKind::StaticText;
}

// Dialog base units: the average character width and the height of the dialog font, in
// pixels. Dialog units convert to pixels as x * baseX / 4 and y * baseY / 8, rounded.
struct DialogBaseUnits {
    int baseX = 6;
    int baseY = 13;
};

inline int dialogUnitsToPixelsX(int x, DialogBaseUnits units) {
    int scaled = x * units.baseX;
    return scaled >= 0 ? (scaled + 2) / 4 : -((-scaled + 2) / 4);
}

inline int dialogUnitsToPixelsY(int y, DialogBaseUnits units) {
    int scaled = y * units.baseY;
    return scaled >= 0 ? (scaled + 4) / 8 : -((-scaled + 4) / 8);
}

}  // namespace kestravo
