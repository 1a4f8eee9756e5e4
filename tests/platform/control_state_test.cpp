/*
 * Checks the behaviour of the dialog control states and unit conversion: a trackbar clamps its
 * position whenever the position or range changes, a combo box keeps its items sorted as text, its
 * selection drives the edit field, and dialog units round to the nearest pixel.
 */
#include "platform/dialog/control_state.h"

#include <gtest/gtest.h>

#include "platform/dialog/dialog_template.h"

namespace kestravo {
namespace {

TEST(TrackbarState, KeepsThePositionInsideTheRange) {
    TrackbarState trackbar;
    trackbar.setPos(150);
    EXPECT_EQ(trackbar.position(), 100) << "a new trackbar runs 0..100";
    trackbar.setRange(0, 10);
    EXPECT_EQ(trackbar.position(), 10);
    trackbar.setPos(-4);
    EXPECT_EQ(trackbar.position(), 0);
    trackbar.setPos(7);
    // Position 7 is below the new range 8..20, so setting the range pulls it up to 8.
    trackbar.setRange(8, 20);
    EXPECT_EQ(trackbar.position(), 8);
}

TEST(ComboBoxState, SortsAsTextAndFindsWithoutRegardToCase) {
    ComboBoxState combo;
    EXPECT_EQ(combo.addString("640 x 480"), 0);
    // The items are compared as text, not as numbers: '1' sorts before '6', so "1024 x 768" goes
    // in at index 0, ahead of "640 x 480".
    EXPECT_EQ(combo.addString("1024 x 768"), 0);
    EXPECT_EQ(combo.addString("b"), 2);
    EXPECT_EQ(combo.addString("A"), 2);
    EXPECT_EQ(combo.items(), (std::vector<std::string>{"1024 x 768", "640 x 480", "A", "b"}));
    EXPECT_EQ(combo.findStringExact("a"), 2);
    EXPECT_EQ(combo.findStringExact("640 x 48"), -1);
    // A prefix such as "640 x 48" or an empty string matches no item, so the search returns -1.
    EXPECT_EQ(combo.findStringExact(""), -1);
}

TEST(ComboBoxState, SelectionFillsOrEmptiesTheEditField) {
    ComboBoxState combo;
    combo.addString("512x 512");
    combo.setEditText("typed");
    EXPECT_EQ(combo.setCurSel(0), 0);
    EXPECT_EQ(combo.editText(), "512x 512");
    // "256x 256" sorts ahead of the selected "512x 512", which moves from index 0 to index 1.
    combo.addString("256x 256");
    EXPECT_EQ(combo.selection(), 1) << "the selection follows its item";
    EXPECT_EQ(combo.setCurSel(-1), -1);
    EXPECT_EQ(combo.editText(), "");
    // An index past the last item returns -1 and clears the selection rather than keeping the old
    // one.
    EXPECT_EQ(combo.setCurSel(5), -1);
    EXPECT_EQ(combo.selection(), -1);
}

TEST(DialogUnits, ConvertWithRoundingLikeMulDiv) {
    DialogBaseUnits units{6, 13};
    // X is units times base x over 4, so 139 * 6 / 4 = 208.5 rounds up to 209; Y is units times
    // base y over 8, so 195 * 13 / 8 = 316.875 rounds to 317.
    EXPECT_EQ(dialogUnitsToPixelsX(139, units), 209);  // 208.5
    EXPECT_EQ(dialogUnitsToPixelsY(195, units), 317);  // 316.875
    EXPECT_EQ(dialogUnitsToPixelsX(54, units), 81);
    EXPECT_EQ(dialogUnitsToPixelsY(8, units), 13);
}

}  // namespace
}  // namespace kestravo
