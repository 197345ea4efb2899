// What the topic walks and their decoders find in a help file, reported in
// reading order to a document writer: one walk, one writer per run (the Word
// for Windows 2.0 document, or the Office Open XML one). Lengths are in the
// help file's own units, text is in its code page; each writer converts.
//
// Inside a text record, `at` is the character position as the help file
// counts it: every byte of the expanded text part counts one, its zero bytes
// included, and a picture adds its hotspot count. Events of one record come
// with non-decreasing positions.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

#include "container/records.h"
#include "pictures/pictures.h"

using ByteSpan = std::span<const uint8_t>;

// What separates a topic from the one before it.
enum class TopicSeparator : uint8_t {
    None,        // the first topic, and topics of a range in debug mode
    PageBreak,   // switch p
    Paragraphs,  // two paragraph ends
};

// A topic header record (type 2) whose topic's text follows.
struct TopicHeader {
    uint32_t number = 0;  // TopicNum (3.1); headers counted from 0 (3.0)
    ByteSpan header;      // LinkData1 as stored: the TOPICHEADER
    ByteSpan title;       // the text part expanded up to its first zero byte
    int32_t topicPos = 0;  // position of the record in |TOPIC
    // TOPICOFFSET of the record, and the offset counter before the block
    // reset that moved to it (equal unless the record is the first one read
    // in a new block). Version 3.0 files have none: both hold topicPos.
    uint32_t topicOffset = 0;
    uint32_t offsetBeforeReset = 0;
    // Version 3.1 and later: the TOPICOFFSET of the topics before and after
    // it in its browse sequence, and the positions in |TOPIC (as topicPos)
    // where its non-scrolling and scrolling regions begin; kNoTopic for
    // none (and in 3.0 files).
    static constexpr uint32_t kNoTopic = 0xFFFFFFFF;
    uint32_t browseBack = kNoTopic, browseNext = kNoTopic;
    uint32_t nonScroll = kNoTopic, scroll = kNoTopic;
};

// A display text or table record about to be converted.
struct TextRecordStart {
    uint8_t type = 0;      // 0x20 display text, 0x23 table, 1 display text (3.0)
    bool table = false;
    int32_t topicPos = 0;
    uint32_t topicOffset = 0;  // 3.0: its topicPos
    uint16_t topicLength = 0;  // characters the record counts (3.1); 0 in 3.0
};

inline constexpr int kMaxTabStops = 64;

struct TabStop {
    uint16_t position = 0;  // low 14 bits of the stored stop
    uint16_t type = 0;      // 0 left, 1 right, 2 centre
};

// A paragraph block: the paragraph properties of the record's (or cell's)
// paragraphs that follow, exactly as stored.
struct ParaBlock {
    uint16_t id = 0;
    uint16_t flags = 0;  // 0x0001 .. 0x0040 values, 0x0100 border, 0x0200 tabs,
                         // 0x0400 right-aligned, 0x0800 centred
    int32_t unknown = 0;  // the compressed long of flag 0x0001
    int16_t spaceBefore = 0, spaceAfter = 0, lineSpacing = 0;
    int16_t leftIndent = 0, rightIndent = 0, firstIndent = 0;
    uint8_t border = 0;  // 0x01 box, 0x02 top, 0x04 left, 0x08 bottom, 0x10 right,
                         // 0x20 thick, 0x40 double
    int16_t borderWidth = 0;
    uint16_t tabCount = 0;  // stops kept, at most kMaxTabStops
    TabStop tabs[kMaxTabStops] = {};

    bool rightAligned() const { return flags & 0x0400; }
    bool centred() const { return flags & 0x0800; }

    // The same bytes read straight on from the two flag bytes: each value
    // announced by bits 0x02 to 0x40 of the first, the border byte and the
    // tab list of the second, one after another with nothing skipped (no
    // compressed long for bit 0x01, no tab types). Numbers are as read
    // before any scaling. This is the reading the Word document takes.
    struct Straight {
        uint8_t flag1 = 0, flag2 = 0;
        int16_t value[6] = {};  // space before, after, line, left, right, first
        uint8_t border = 0;
        bool tabList = false;  // flag 2 bit 1 with a count byte of 0x80 or more
        uint8_t tabCount = 0;  // stops announced, 0 to 63
        int16_t tab[63] = {};
    } straight;
};

// One column descriptor of a table record as stored: width, then gap.
struct TableColumn {
    uint16_t width = 0;
    uint16_t space = 0;
};

inline constexpr int kMaxTableColumns = 20;

// The column layout at the head of a table record (one table row).
struct ColumnLayout {
    int8_t count = 0;      // column count as stored
    uint8_t kind = 0;      // 0 and 2 variable width (relative to 32767), 1 and 3 fixed
    int16_t minWidth = 0;  // kinds 0 and 2: the minimum table width
    // Columns the row is read with: the stored count, at most 20; one
    // column of no given width when the count is 0 or less.
    int columns = 1;
    bool defaultWidth = false;  // the count was 0 or less
    TableColumn column[kMaxTableColumns] = {};
};

// The debug trace of a paragraph block as a writer takes it, in its units:
// the lengths given (space before, after, line, left, right and first
// indent), the border sides, the tab stops.
struct ParagraphTrace {
    bool given[6] = {};
    int32_t length[6] = {};
    bool bordered = false;
    uint8_t border = 0;  // bit 0 box, 1 top, 2 left, 3 bottom
    enum class Tabs : uint8_t { None, Unreadable, Listed } tabs = Tabs::None;
    std::vector<int32_t> stops;
};
void PrintParagraphTrace(FILE* out, const ParagraphTrace& t);
// Hexadecimal trace of number bytes at addr, 16 to a row.
void Dump(FILE* out, const uint8_t* addr, int16_t number);

// A hotspot code of a format part: how its operand is laid out, what it
// names, and how its text shows.
struct HotspotCode {
    uint8_t code = 0;
    enum class Operand : uint8_t {
        Fixed,    // 4 bytes
        Counted,  // a 16-bit length, then that many bytes
    } operand = Operand::Fixed;
    enum class Names : uint8_t { Macro, TopicNumber, Context, External } names = Names::Context;
    bool popup = false;   // bit 0 clear, for every kind but a macro
    bool styled = false;  // bit 0x04 clear: shown dark green and underlined
};
// The entry of code, nullptr when it is no hotspot code (0xEE, an external
// jump that keeps the author's formatting, is one only for the exact reading
// of the walk, which asks for it).
const HotspotCode* FindHotspotCode(uint8_t code);

// A hotspot start: its code and the operand bytes after the code (4 bytes,
// or the bytes its 16-bit length announces), as far as the format part holds them.
struct Hotspot {
    uint8_t code = 0;
    ByteSpan operand;
};

// A picture code: 0x86 inline, 0x87 left, 0x88 right, and its operand as
// the picture reader takes it; a damaged one is refused, with its type,
// PictureSize, hotspot count and payload as far as the format part holds them.
struct Picture {
    uint8_t code = 0;
    pictures::Reference reference;
};

// Figures a writer reports for the debug trace: its position, paragraphs
// and character format changes so far.
// The debug trace's figures of a writer, each under the writer's own name.
struct WriterCounts {
    int64_t position = 0;
    int64_t paragraphs = 0;
    int64_t formats = 0;
    const char* names[3] = {"position", "paragraphs", "formats"};
};

class DocWriter {
public:
    virtual ~DocWriter() = default;

    // The first descriptors of |FONT (at most 75), as the help file's font
    // table is read before the text; not called for a file without one.
    virtual void FontTable(std::span<const hlp::FONTDESCRIPTOR>) {}

    // Before the first record, and after the last (also after a cut).
    virtual void BeginText() = 0;
    virtual void EndText() = 0;

    // A topic header: the separator before it; then, when the topic's text
    // is converted, its start.
    virtual void TopicBreak(TopicSeparator separator) = 0;
    virtual void TopicStart(const TopicHeader& topic) = 0;

    virtual void TextRecord(const TextRecordStart& record) = 0;
    // The paragraph block of a display record or of a table cell.
    virtual void Paragraph(const ParaBlock& block) = 0;

    // Characters (phrases expanded) in the help file's code page.
    virtual void Text(uint32_t at, ByteSpan bytes) = 0;
    // Font change to a |FONT descriptor number.
    virtual void Font(uint32_t at, uint16_t descriptor) = 0;
    virtual void LineBreak(uint32_t at) = 0;      // 0x81
    virtual void ParagraphEnd(uint32_t at) = 0;   // 0x82
    virtual void Tab(uint32_t at) = 0;            // 0x83
    virtual void NonBreakingSpace(uint32_t at) = 0;   // 0x8B: the blank is not in the text
    virtual void NonBreakingHyphen(uint32_t at) = 0;  // 0x8C: the hyphen is in the text
    virtual void HotspotStart(uint32_t at, const Hotspot& hotspot) = 0;
    virtual void HotspotEnd(uint32_t at) = 0;     // 0x89
    virtual void FormatsEnd(uint32_t at) = 0;     // 0xFF outside a table
    virtual void Picture(uint32_t at, const ::Picture& picture) = 0;

    // A table record: its row layout, each cell's column (the same column
    // again for a further paragraph of the cell), the end of the row.
    virtual void TableRow(const ColumnLayout& layout) = 0;
    virtual void TableCell(int column) = 0;
    virtual void TableRowEnd() = 0;

    // The walk lost the chain of records: the text so far is all there is.
    virtual void TextCut() = 0;

    // A debug mark of the walk (topic, record, code, hotspot), for writers
    // that show them in the text.
    virtual void Mark(std::string_view mark) = 0;

    virtual WriterCounts Counts() const = 0;
};
