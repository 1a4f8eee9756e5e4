// A settings file's text as lines, in the file's own encoding (UTF-8, UTF-8 with a byte-order
// mark, UTF-16 little- or big-endian with one), so that a write gives back every byte of the
// lines it does not change. Lines end at "\r\n", "\n" or a lone "\r".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestravo {

class ProfileText {
  public:
    struct Line {
        std::string text;    // as UTF-8, without its ending
        std::string bytes;   // the line as the file holds it, without its ending
        std::string ending;  // the line ending as the file holds it; empty for a last line
    };

    explicit ProfileText(std::string_view fileBytes);

    const std::vector<Line>& lines() const { return lines_; }
    std::string fileBytes() const;

    // Whether text stores and reads back unchanged: any bytes in a UTF-8 file, well-formed
    // UTF-8 in a UTF-16 one.
    bool canHold(std::string_view text) const;

    // Changes take UTF-8 text and store it in the file's encoding. A new line takes the
    // file's first line ending.
    void replaceLine(std::size_t index, std::string_view text);
    void insertLine(std::size_t index, std::string_view text);
    void eraseLine(std::size_t index);

  private:
    enum class Encoding { Utf8, Utf16LittleEndian, Utf16BigEndian };

    std::size_t unitSize() const { return encoding_ == Encoding::Utf8 ? 1 : 2; }
    char32_t unitAt(std::string_view bytes, std::size_t offset) const;
    std::string decode(std::string_view bytes) const;
    std::string encode(std::string_view text) const;
    Line makeLine(std::string_view text) const;

    Encoding encoding_ = Encoding::Utf8;
    std::string byteOrderMark_;
    std::string newline_;
    std::vector<Line> lines_;
    std::string oddByte_;  // a UTF-16 file of odd length keeps its last byte
};

}  // namespace kestravo
