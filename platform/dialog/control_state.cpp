/*
 * Keeps the plain values behind trackbars and combo boxes. TrackbarState holds the position inside
 * [minimum, maximum] after every setter. ComboBoxState keeps its items sorted by comboTextLess and
 * shifts the selection when an insertion lands at or before it. It copies the selected item into
 * the edit text, which setEditText may later overwrite.
 */
#include "platform/dialog/control_state.h"

#include <algorithm>

namespace kestravo {

namespace {

// Only ASCII A to Z fold; every other byte, including those of UTF-8 sequences, compares as its
// unsigned value.
unsigned char foldCase(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return foldCase(x) == foldCase(y);
           });
}

}  // namespace

bool comboTextLess(const std::string& a, const std::string& b) {
    // A text that is a prefix of another sorts first: "ab" orders before "Abc".
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return foldCase(x) < foldCase(y); });
}

void TrackbarState::setPos(int position) {
    position_ = std::clamp(position, minimum_, maximum_);
}

void TrackbarState::setRange(int minimum, int maximum) {
    minimum_ = minimum;
    // An inverted range collapses onto its minimum: setRange(10, 3) gives 10..10 and moves the
    // position to 10.
    maximum_ = std::max(minimum, maximum);
    position_ = std::clamp(position_, minimum_, maximum_);
}

int ComboBoxState::addString(const std::string& text) {
    // upper_bound places the new item after any equal ones; e.g. adding "b" to ["B"] returns index
    // 1.
    auto place = std::upper_bound(items_.begin(), items_.end(), text, comboTextLess);
    int index = static_cast<int>(place - items_.begin());
    items_.insert(place, text);
    // Inserting at or before the selected item pushes it one down, so the index follows it; -1
    // (nothing selected) is never shifted.
    if (selection_ >= index) {
        ++selection_;
    }
    return index;
}

int ComboBoxState::findStringExact(const std::string& text) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (equalIgnoringCase(items_[i], text)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int ComboBoxState::setCurSel(int index) {
    if (index < 0 || index >= static_cast<int>(items_.size())) {
        selection_ = -1;
        editText_.clear();
        return -1;
    }
    selection_ = index;
    editText_ = items_[index];
    return index;
}

}  // namespace kestravo
