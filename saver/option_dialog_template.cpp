// Dialog 2003: "設定", 139 x 195 dialog units, no system menu (so no close box).
#include "saver/option_dialog.h"

namespace kestravo {

const DialogTemplate& optionDialogTemplate() {
    using K = DialogItemKind;
    static const DialogTemplate dialog{
        "設定",
        "MS Shell Dlg",
        9,
        139,
        195,
        {
            {IDC_SAVE, K::PushButton, "OK", 54, 176, 37, 14},
            {IDC_CANCEL, K::PushButton, "キャンセル", 96, 176, 37, 14},
            {IDC_BURSTEL, K::Trackbar, "", 40, 17, 86, 20},
            {IDC_PARTICLE, K::Trackbar, "", 40, 48, 86, 21},
            {IDC_FLASH, K::CheckBox, "フラッシュ", 12, 78, 42, 10},
            {IDC_BACK, K::CheckBox, "背景", 12, 105, 27, 10},
            {IDC_SMOKE, K::CheckBox, "煙", 12, 116, 23, 12},
            {IDC_REFLECT, K::CheckBox, "反射", 12, 130, 27, 10},
            {IDC_DISPLAY, K::EditComboBox, "", 46, 108, 87, 102},
            {IDC_BUFFER, K::EditComboBox, "", 46, 130, 87, 63},
            {IDC_EFFECT, K::CheckBox, "画面効果", 12, 157, 43, 10},
            {IDC_MULTIHEAD, K::CheckBox, "マルチヘッド", 54, 157, 47, 10},
            {IDC_DEFAULTS, K::PushButton, "初期設定", 6, 176, 37, 14},
            {-1, K::GroupBox, "burstel", 6, 6, 127, 87},
            {-1, K::StaticText, "burstelの数", 13, 24, 27, 8},
            {-1, K::StaticText, "少", 43, 37, 11, 8},
            {-1, K::StaticText, "多", 118, 37, 8, 8},
            {-1, K::StaticText, "粒子の数", 12, 55, 27, 8},
            {-1, K::StaticText, "少", 43, 69, 11, 8},
            {-1, K::StaticText, "多", 118, 69, 8, 8},
            {-1, K::GroupBox, "バック", 6, 96, 37, 49},
            {-1, K::StaticText, "解像度", 46, 100, 22, 8},
            {-1, K::StaticText, "バックバッファ", 46, 122, 34, 8},
            {-1, K::GroupBox, "その他", 6, 147, 112, 25},
        },
    };
    return dialog;
}

}  // namespace kestravo
