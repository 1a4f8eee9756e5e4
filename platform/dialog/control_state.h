// The values behind a trackbar and a combo box, kept apart from any widget so that every
// implementation of DialogControls behaves alike: the trackbar's clamping and the combo box's
// sorted list with exact, case-blind look-up.
#pragma once

#include <string>
#include <vector>

namespace kestravo {

class TrackbarState {
  public:
    void setPos(int position);
    void setRange(int minimum, int maximum);
    int position() const { return position_; }
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }

  private:
    int minimum_ = 0;
    int maximum_ = 100;
    int position_ = 0;
};

class ComboBoxState {
  public:
    // Inserts text at its sorted place (after equal items); returns its index.
    int addString(const std::string& text);
    // Index of the first item equal to text without regard to case, or -1.
    int findStringExact(const std::string& text) const;
    // Selects an item and copies it into the edit field; an index outside the list selects
    // nothing, empties the edit field and returns -1.
    int setCurSel(int index);

    const std::vector<std::string>& items() const { return items_; }
    int selection() const { return selection_; }
    const std::string& editText() const { return editText_; }
    void setEditText(const std::string& text) { editText_ = text; }

  private:
    std::vector<std::string> items_;
    int selection_ = -1;
    std::string editText_;
};

// Orders two texts as a sorted list does: character by character, letters without regard
// to case.
bool comboTextLess(const std::string& a, const std::string& b);

}  // namespace kestravo
