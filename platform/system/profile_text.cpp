/*
 * Turns a settings file's bytes into lines and back without losing a byte. The constructor detects
 * a byte-order mark and, from it, the encoding, then walks the code units to split lines, keeping
 * each line's UTF-8 text, its raw bytes and its raw ending. The edit methods take UTF-8, encode it
 * into the file's encoding and give new lines the file's first ending. fileBytes joins mark,
 * lines, endings and any odd trailing byte, so untouched lines come out exactly as read. Malformed
 * input in either direction becomes U+FFFD.
 */
#include "platform/system/profile_text.h"

namespace kestravo {
namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
constexpr std::string_view UTF16LE_BOM = "\xFF\xFE";
constexpr std::string_view UTF16BE_BOM = "\xFE\xFF";
constexpr char32_t REPLACEMENT = 0xFFFD;

bool isHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The next code point of UTF-8 text; a byte that does not start a well-formed sequence
// stands for U+FFFD and is skipped alone.
char32_t nextCodePoint(std::string_view text, std::size_t* at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(*at);
    // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4;
    // a continuation byte or 0xF8 and above gives 0. For example 0xC3 >> 5 is 6, so 2.
    int length = lead < 0x80           ? 1
                 : (lead >> 5) == 0x6  ? 2
                 : (lead >> 4) == 0xE  ? 3
                 : (lead >> 3) == 0x1E ? 4
                                       : 0;
    if (length == 0 || *at + length > text.size()) {
        ++*at;
        return REPLACEMENT;
    }
    // The mask keeps the lead's payload bits: 0x7F >> 2 is 0x1F for two bytes, 0x0F for three,
    // 0x07 for four.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((byte(*at + i) & 0xC0) != 0x80) {
            // Only the lead byte is skipped, so the byte that broke the sequence is read again as
            // a possible lead.
            ++*at;
            return REPLACEMENT;
        }
        c = (c << 6) | (byte(*at + i) & 0x3F);
    }
    constexpr char32_t SMALLEST[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Overlong forms are refused here: C0 80 gives 0, below the smallest two-byte value 0x80.
    if (c < SMALLEST[length] || c > 0x10FFFF || isHighSurrogate(c) || isLowSurrogate(c)) {
        ++*at;
        return REPLACEMENT;
    }
    *at += static_cast<std::size_t>(length);
    return c;
}

}  // namespace

ProfileText::ProfileText(std::string_view fileBytes) {
    if (fileBytes.starts_with(UTF8_BOM)) {
        byteOrderMark_ = UTF8_BOM;
    } else if (fileBytes.starts_with(UTF16LE_BOM)) {
        byteOrderMark_ = UTF16LE_BOM;
        encoding_ = Encoding::Utf16LittleEndian;
    } else if (fileBytes.starts_with(UTF16BE_BOM)) {
        byteOrderMark_ = UTF16BE_BOM;
        encoding_ = Encoding::Utf16BigEndian;
    }
    // With no mark byteOrderMark_ is empty and nothing is removed.
    fileBytes.remove_prefix(byteOrderMark_.size());
    const std::size_t unit = unitSize();
    // Only a UTF-16 file can have a remainder; the last byte is set aside so every unit read below
    // is whole.
    if (fileBytes.size() % unit != 0) {
        oddByte_ = fileBytes.substr(fileBytes.size() - 1);
        fileBytes.remove_suffix(1);
    }

    std::size_t start = 0;
    // Endings are found per code unit, so in UTF-16 a byte 0x0A or 0x0D inside another character
    // is never taken for a line break.
    for (std::size_t at = 0; at < fileBytes.size(); at += unit) {
        char32_t c = unitAt(fileBytes, at);
        if (c != '\r' && c != '\n') {
            continue;
        }
        std::size_t endingSize = unit;
        // "\r\n" is one ending of two units; a "\r" followed by anything else ends the line alone.
        if (c == '\r' && at + unit < fileBytes.size() && unitAt(fileBytes, at + unit) == '\n') {
            endingSize += unit;
        }
        std::string_view bytes = fileBytes.substr(start, at - start);
        lines_.push_back(
            {decode(bytes), std::string(bytes), std::string(fileBytes.substr(at, endingSize))});
        // The loop adds one unit itself, so this skips only the "\n" of a "\r\n"; the next line
        // starts right after the ending.
        at += endingSize - unit;
        start = at + unit;
    }
    // Text after the last ending becomes a line with an empty ending; a file that ends in a line
    // break gets no empty last line.
    if (start < fileBytes.size()) {
        std::string_view bytes = fileBytes.substr(start);
        lines_.push_back({decode(bytes), std::string(bytes), {}});
    }
    // An empty file, or one whose first line has no ending, gets "\n" in the file's own encoding.
    newline_ =
        lines_.empty() || lines_.front().ending.empty() ? encode("\n") : lines_.front().ending;
}

std::string ProfileText::fileBytes() const {
    std::string bytes = byteOrderMark_;
    for (const Line& line : lines_) {
        bytes += line.bytes;
        bytes += line.ending;
    }
    return bytes + oddByte_;
}

bool ProfileText::canHold(std::string_view text) const {
    if (encoding_ == Encoding::Utf8) {
        return true;
    }
    for (std::size_t at = 0; at < text.size();) {
        std::size_t start = at;
        // A U+FFFD from nextCodePoint is accepted only when the bytes are U+FFFD itself in UTF-8;
        // any other means bytes that encode would silently replace.
        if (nextCodePoint(text, &at) == REPLACEMENT &&
            text.substr(start, at - start) != "\xEF\xBF\xBD") {
            return false;
        }
    }
    return true;
}

void ProfileText::replaceLine(std::size_t index, std::string_view text) {
    Line& line = lines_.at(index);
    line.text = text;
    line.bytes = encode(text);
}

void ProfileText::insertLine(std::size_t index, std::string_view text) {
    // Inserting after a last line that had no ending gives it one, so the two lines do not run
    // together.
    if (index > 0 && lines_.at(index - 1).ending.empty()) {
        lines_[index - 1].ending = newline_;  // the last line had no line ending yet
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), makeLine(text));
}

void ProfileText::eraseLine(std::size_t index) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
}

ProfileText::Line ProfileText::makeLine(std::string_view text) const {
    return {std::string(text), encode(text), newline_};
}

char32_t ProfileText::unitAt(std::string_view bytes, std::size_t offset) const {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[offset + i]); };
    switch (encoding_) {
        case Encoding::Utf16LittleEndian:
            return byte(0) | (byte(1) << 8);
        case Encoding::Utf16BigEndian:
            return (byte(0) << 8) | byte(1);
        default:
            return byte(0);
    }
}

std::string ProfileText::decode(std::string_view bytes) const {
    if (encoding_ == Encoding::Utf8) {
        return std::string(bytes);
    }
    std::string text;
    // The length is always even: the constructor set aside an odd byte and split lines on unit
    // boundaries.
    for (std::size_t at = 0; at < bytes.size(); at += 2) {
        char32_t c = unitAt(bytes, at);
        // A pair combines, e.g. D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (isHighSurrogate(c) && at + 2 < bytes.size() && isLowSurrogate(unitAt(bytes, at + 2))) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unitAt(bytes, at + 2) - 0xDC00);
            at += 2;
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            // A surrogate without its partner cannot be written as UTF-8 and becomes U+FFFD.
            c = REPLACEMENT;
        }
        appendUtf8(text, c);
    }
    return text;
}

std::string ProfileText::encode(std::string_view text) const {
    if (encoding_ == Encoding::Utf8) {
        return std::string(text);
    }
    std::string bytes;
    auto appendUnit = [&](char32_t unit) {
        char high = static_cast<char>(unit >> 8);
        char low = static_cast<char>(unit & 0xFF);
        bytes += encoding_ == Encoding::Utf16LittleEndian ? low : high;
        bytes += encoding_ == Encoding::Utf16LittleEndian ? high : low;
    };
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = nextCodePoint(text, &at);
        // Above the 16-bit range a pair is written: 0x1F600 - 0x10000 = 0xF600, whose top ten bits
        // 0x3D give D83D and low ten bits 0x200 give DE00.
        if (c >= 0x10000) {
            appendUnit(0xD800 + ((c - 0x10000) >> 10));
            appendUnit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            appendUnit(c);
        }
    }
    return bytes;
}

}  // namespace kestravo
