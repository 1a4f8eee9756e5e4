// Dialog 2003: "Settings", 139 x 195 dialog units, no system menu (so no close box).
// Its texts are English; the dialog shows them in the user's language (translations in po/).
#include "saver/option_dialog.h"

namespace kestravo {

// Returns one dialog that is built on the first call and kept for the life of the program, so
// every caller gets the same object and may hold the reference.
const DialogTemplate& optionDialogTemplate() {
    using K = DialogItemKind;
    // Title, font name and size, then width and height in dialog units. Each item gives id, kind,
    // text and a rectangle (x, y, width, height). Items with id -1 are labels and group boxes that
    // no code addresses. The "Back" key's check box is labelled "City".
    static const DialogTemplate dialog{
        "Settings",
        "MS Shell Dlg",
        9,
        139,
        195,
        {
            {IDC_SAVE, K::PushButton, "OK", 54, 176, 37, 14},
            {IDC_CANCEL, K::PushButton, "Cancel", 96, 176, 37, 14},
            {IDC_BURSTEL, K::Trackbar, "", 40, 17, 86, 20},
            {IDC_PARTICLE, K::Trackbar, "", 40, 48, 86, 21},
            {IDC_FLASH, K::CheckBox, "Flash", 12, 78, 42, 10},
            {IDC_BACK, K::CheckBox, "City", 12, 105, 27, 10},
            {IDC_SMOKE, K::CheckBox, "Smoke", 12, 116, 23, 12},
            {IDC_REFLECT, K::CheckBox, "Reflect", 12, 130, 27, 10},
            {IDC_DISPLAY, K::EditComboBox, "", 46, 108, 87, 102},
            {IDC_BUFFER, K::EditComboBox, "", 46, 130, 87, 63},
            {IDC_EFFECT, K::CheckBox, "Effects", 12, 157, 43, 10},
            {IDC_MULTIHEAD, K::CheckBox, "Multi-head", 54, 157, 47, 10},
            {IDC_DEFAULTS, K::PushButton, "Defaults", 6, 176, 37, 14},
            {-1, K::GroupBox, "Fireworks", 6, 6, 127, 87},
            {-1, K::StaticText, "Shells", 13, 24, 27, 8},
            {-1, K::StaticText, "Few", 43, 37, 11, 8},
            {-1, K::StaticText, "Many", 118, 37, 8, 8},
            {-1, K::StaticText, "Particles", 12, 55, 27, 8},
            {-1, K::StaticText, "Few", 43, 69, 11, 8},
            {-1, K::StaticText, "Many", 118, 69, 8, 8},
            {-1, K::GroupBox, "Scene", 6, 96, 37, 49},
            {-1, K::StaticText, "Resolution", 46, 100, 22, 8},
            {-1, K::StaticText, "Back buffer", 46, 122, 34, 8},
            {-1, K::GroupBox, "Other", 6, 147, 112, 25},
        },
    };
    // Lives until the program ends, so runModalDialog can read it at any time.
    return dialog;
}

}  // namespace kestravo
