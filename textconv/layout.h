// The layout mode (--layout): wrapped prose still joins into paragraphs,
// but a line break that carries meaning stays a hard return, and the lines
// whose alignment matters keep their spaces one for one.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>

#include "console.h"
#include "input.h"
#include "options.h"
#include "wpwriter.h"

namespace vostrake {

// One line of the text and what it shows of its layout.
struct LayoutLine {
    std::string text;     // the kept bytes, without line end and trailing spaces
    bool blank = true;    // nothing but spaces and tabs
    bool cut = false;     // too long: the next line goes on with it, with no line end between
    int indent = 0;       // columns of white space before the first character
    int length = 0;       // columns up to the last character
    bool box = false;     // holds a box-drawing character
    bool tab = false;     // holds a tab
    bool rule = false;    // a rule line: marks or box characters only, three alike in a row
    bool caps = false;    // letters, all of them capitals: a heading
    bool marker = false;  // starts with a list marker: a bullet, or a number or letter and . or )
    bool gap = false;     // a run of spaces inside the text that is not a sentence's end
    bool lead_ff = false; // a form feed before its first character
    bool trail_ff = false; // a form feed after its last character
    bool plain = false;   // only printable ASCII, single spaces inside: written nearly as it is
    bool hyphen = false;  // a plain line holds a hyphen
    bool judged = false;  // by the reader already, which classify then leaves as it is
    char first = 0;       // first and last characters other than white space and form feeds
    char last = 0;
    char before_last = 0;
    std::bitset<256> starts;  // columns where text starts after a gap
    std::bitset<256> ends;    // columns where a gap starts after text
};

// Reads the lines of a text and judges each from itself and its neighbours.
// Classify fills in everything but text and cut.
void classify(LayoutLine& line);
// The two lines' gaps line up in a column: rows of one table.
bool aligned(const LayoutLine& a, const LayoutLine& b);

class Layout {
public:
    Layout(FileInput& input, FileOutput& output, const OptionsClass& options, Console& con, Spinner& progress)
        : input_(input), output_(output), options_(options), con_(con), progress_(progress)
    {
    }
    // Converts the whole text; false at a NUL that does not only pad the
    // end of the file (after its message, the input closed).
    bool run();

private:
    static constexpr std::size_t kAhead = 16;     // lines looked at after the current one
    static constexpr std::size_t kBehind = 16;    // lines whose indents are remembered
    static constexpr std::size_t kRing = 32;      // a power of two above kAhead + 1
    static constexpr std::size_t kLineMax = 4096; // bytes of a line before it is cut

    // Reads the next line into the ring; false at the end of the text.
    // fatal_ is set at a NUL that is not padding.
    bool read_line(LayoutLine& line);
    // Passes over NULs and ^Z to the end of the file; false when something else follows.
    bool only_padding_left();
    LayoutLine& at(std::size_t i) { return ring_[i % kRing]; }

    // What line i is, judged with its neighbours.
    bool item(std::size_t i);
    // A table row, a box-drawing line or a line of an indented block, whose
    // spaces stay one for one in the monospaced face; rules and lines with
    // tabs keep their spaces too.
    bool aligned_block(std::size_t i);
    bool short_line(const LayoutLine& l) const;
    int base_indent(std::size_t i);

    void write_line(const LayoutLine& l, bool pre, bool paragraph_start);
    // Writes a font change unless the face is already the one in use.
    void set_face(Face face)
    {
        if ((face == Face::kMono) != mono_) {
            output_.put_face(face);
            mono_ = face == Face::kMono;
        }
    }
    void write_char(std::uint8_t c);
    void write_spaces(int n, bool pre, bool leading, bool paragraph_start);

    FileInput& input_;
    FileOutput& output_;
    const OptionsClass& options_;
    Console& con_;
    Spinner& progress_;

    std::array<LayoutLine, kRing> ring_;
    std::size_t read_ = 0;  // lines read into the ring
    bool at_end_ = false;
    bool fatal_ = false;
    std::array<int, kBehind> indents_{};  // indents of the last non-blank lines, for the base indent
    std::size_t indents_seen_ = 0;
    int width_ = 0;  // the longest line seen, which tells how wide prose is wrapped
    std::size_t steps_ = 0;
    // The item the lines go on from, while they continue it.
    bool in_item_ = false;
    int item_indent_ = 0;
    bool mono_ = false;  // the monospaced face is in use
};

}  // namespace vostrake
