// The Word for Windows 2.0 document as a writer of the topic walk: each
// event becomes putdoc, newline and FormatEntry calls on the document's
// paragraph and table properties, with the document's own unit formulas.
#pragma once

#include <cstdint>

#include "topics/docwriter.h"

struct WordDoc;

namespace worddoc {

// Twips of a paragraph length as the Word document takes it: the number
// read times 5.2, truncated toward zero, in 16 bits.
inline int16_t Twips(int16_t v) { return static_cast<int16_t>(int32_t(v) * 26 / 5); }
// The right indent is taken at 0.92 of that, truncated.
inline int16_t RightIndentTwips(int16_t v) { return static_cast<int16_t>(int32_t(Twips(v)) * 23 / 25); }
// A tab stop lies 128 twips further.
inline int16_t TabTwips(int16_t v) { return static_cast<int16_t>(Twips(v) + 128); }

}  // namespace worddoc

class WordWriter final : public DocWriter {
public:
    explicit WordWriter(WordDoc& w) : w_(w) {}
    WordWriter(const WordWriter&) = delete;
    WordWriter& operator=(const WordWriter&) = delete;

    void FontTable(std::span<const hlp::FONTDESCRIPTOR> descriptors) override;
    void BeginText() override;
    void EndText() override;
    void TopicBreak(TopicSeparator separator) override;
    void TopicStart(const TopicHeader&) override {}
    void TextRecord(const TextRecordStart& record) override;
    void Paragraph(const ParaBlock& block) override;
    void Text(uint32_t at, ByteSpan bytes) override;
    void Font(uint32_t at, uint16_t descriptor) override;
    void LineBreak(uint32_t at) override;
    void ParagraphEnd(uint32_t at) override;
    void Tab(uint32_t at) override;
    // Neither shows in the Word document: the blank is not in the text, and
    // the hyphen is an ordinary one.
    void NonBreakingSpace(uint32_t) override {}
    void NonBreakingHyphen(uint32_t) override {}
    void HotspotStart(uint32_t at, const Hotspot& hotspot) override;
    void HotspotEnd(uint32_t at) override;
    void FormatsEnd(uint32_t at) override;
    void Picture(uint32_t at, const ::Picture& picture) override;
    void TableRow(const ColumnLayout& layout) override;
    void TableCell(int column) override;
    void TableRowEnd() override;
    void TextCut() override;
    void Mark(std::string_view mark) override;
    WriterCounts Counts() const override;

private:
    WordDoc& w_;
    int16_t column_ = 0;  // highest column met in the current row
};
