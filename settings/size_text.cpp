/*
 * Parses a width and height the way scanf's %d reads them, but refuses any number that overflows
 * an int. Each field is stored as soon as it is read, and the return value counts the fields
 * stored. readSeparator decides whether blanks may come before the x.
 */
#include "settings/size_text.h"

#include <climits>
#include <cstdint>
#include <optional>

namespace kestravo {
namespace {

bool isSpace(char c) {
    // The C locale's isspace set: blank, tab, newline, vertical tab, form feed and carriage
    // return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

void skipSpaces(std::string_view* text) {
    while (!text->empty() && isSpace(text->front())) {
        text->remove_prefix(1);
    }
}

// "%d": blanks, an optional sign, one or more digits. Nothing when there are no digits or the
// number does not fit an int; text then stays where it was.
std::optional<int> readInteger(std::string_view* text) {
    std::string_view rest = *text;
    skipSpaces(&rest);
    bool negative = rest.starts_with('-');
    if (negative || rest.starts_with('+')) {
        rest.remove_prefix(1);
    }
    // A negative number may reach 2147483648 in magnitude, one more than INT_MAX, so INT_MIN
    // itself is accepted.
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(INT_MIN) : INT_MAX;
    std::int64_t magnitude = 0;
    std::size_t digits = 0;
    for (; digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9'; ++digits) {
        magnitude = magnitude * 10 + (rest[digits] - '0');
        // Checked after each digit, so the 64-bit value never grows past about ten times the
        // limit.
        if (magnitude > limit) {
            return std::nullopt;
        }
    }
    if (digits == 0) {
        return std::nullopt;
    }
    rest.remove_prefix(digits);
    *text = rest;
    return static_cast<int>(negative ? -magnitude : magnitude);
}

bool readSeparator(std::string_view* text, SizeSeparator separator) {
    if (separator == SizeSeparator::BlanksAllowed) {
        skipSpaces(text);
    }
    if (!text->starts_with('x')) {
        return false;
    }
    text->remove_prefix(1);
    return true;
}

}  // namespace

int readSizeText(std::string_view text, SizeSeparator separator, int* width, int* height) {
    std::optional<int> first = readInteger(&text);
    if (!first) {
        return 0;
    }
    *width = *first;
    if (!readSeparator(&text, separator)) {
        return 1;
    }
    std::optional<int> second = readInteger(&text);
    if (!second) {
        return 1;
    }
    *height = *second;
    return 2;
}

}  // namespace kestravo
