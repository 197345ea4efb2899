// The Office Open XML document (.docx) as a writer of the topic walk: the
// body is streamed into word/document.xml as the events come; styles,
// fonts, settings and properties are written when the text is done.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "docx/elements.h"
#include "docx/package.h"
#include "docx/pictureparts.h"
#include "docx/styles.h"
#include "docx/xml.h"
#include "model/codepage.h"
#include "model/helpmodel.h"
#include "topics/docwriter.h"

class WriterRun;

namespace docx {

class Navigation;

inline constexpr const char* kDocumentPart = "word/document.xml";
// Width of the text on the page (A4, margins of an inch): 11906 - 2 * 1440.
inline constexpr int kTextWidth = 9026;
// The longest length a word processor takes for an indent, a spacing, a tab
// stop or a column: 22 inches, in twips.
inline constexpr int32_t kMaxTwips = 31680;
inline int32_t Clamped(int64_t twips) { return int32_t(std::clamp<int64_t>(twips, -kMaxTwips, kMaxTwips)); }

}  // namespace docx

class DocxWriter final : public DocWriter {
public:
    // model is read before the walk and outlives the writer.
    DocxWriter(WriterRun& run, const model::HelpModel& model, Package& package);
    DocxWriter(const DocxWriter&) = delete;
    DocxWriter& operator=(const DocxWriter&) = delete;

    void BeginText() override;
    void EndText() override;
    void TopicBreak(TopicSeparator separator) override;
    void TopicStart(const TopicHeader& topic) override;
    void TextRecord(const TextRecordStart& record) override;
    void Paragraph(const ParaBlock& block) override;
    void Text(uint32_t at, ByteSpan bytes) override;
    void Font(uint32_t at, uint16_t descriptor) override;
    void LineBreak(uint32_t at) override;
    void ParagraphEnd(uint32_t at) override;
    void Tab(uint32_t at) override;
    void NonBreakingSpace(uint32_t at) override;
    void NonBreakingHyphen(uint32_t at) override;
    void HotspotStart(uint32_t at, const Hotspot& hotspot) override;
    void HotspotEnd(uint32_t at) override;
    void FormatsEnd(uint32_t at) override;
    void Picture(uint32_t at, const ::Picture& picture) override;
    void TableRow(const ColumnLayout& layout) override;
    void TableCell(int column) override;
    void TableRowEnd() override;
    void TextCut() override;
    void Mark(std::string_view) override {}  // no debug marks in this document
    WriterCounts Counts() const override;

    // What the document holds, for the debug statistics.
    struct Stats {
        int64_t characters = 0, paragraphs = 0, runs = 0, tables = 0, rows = 0;
    };
    const Stats& stats() const { return stats_; }
    const docx::PictureParts& pictures() const { return pictures_; }

    // For later parts of the document: body elements written right after
    // the body opens and right before it closes; parts written once the
    // document part is closed (one ZIP entry is open at a time); styles of
    // styles.xml besides the base ones.
    std::function<void(XmlOut&)> prologue, epilogue;
    void Later(std::function<void(Package&)> part) { later_.push_back(std::move(part)); }
    void AddStyle(docx::Style style) { styles_.push_back(std::move(style)); }
    Package& package() { return package_; }
    XmlOut& body() { return body_; }

    // After the walk: every part besides the document, and the queued ones.
    void Finish();

    // Headings, bookmarks and links as nav plans them; set before the walk.
    void Navigate(docx::Navigation* nav) { nav_ = nav; }

private:
    // A topic's first paragraph is held back while the writer decides what
    // it becomes; the rest goes on to the pictures' sink.
    struct Tap final : ByteSink {
        explicit Tap(ByteSink& n) : next(n) {}
        void Write(const char* data, size_t n) override {
            if (hold)
                hold->append(data, n);
            else
                next.Write(data, n);
        }
        ByteSink& next;
        std::string* hold = nullptr;
    };
    struct Closer {
        void operator()(FILE* f) const { std::fclose(f); }
    };

    const std::string& RunProps(size_t slot);
    size_t RunSlot() const;
    // Content of the current run: runs of equal properties continue.
    void BeginRun();
    void OpenText(std::string_view piece);
    void CloseText();
    void NonBreakingHyphenText();
    // Calls piece for the text between tabs, a tab of the run for each tab.
    template <class Piece>
    void TextAndTabs(std::string_view s, Piece&& piece);
    // The document's default run properties: descriptor 0's face and size.
    std::string DefaultFace() const;
    // The face of East Asian text in runs of face.
    std::string EastAsiaFace(const std::string& face) const;
    uint8_t DefaultSize() const;
    void CloseRun();
    void RunContent(std::string_view markup);
    void OpenParagraph();
    void EndParagraph();
    void EmptyParagraph();
    void OpenTable(const ColumnLayout& layout);
    void CloseTable();
    void OpenCell(int column);
    void CloseCell();
    docx::Properties ParaProps(const ParaBlock& b) const;
    // ParaProps of the blocks seen last, and their markup: a help file
    // repeats a few.
    struct RecentPara;
    RecentPara& RecentParaProps(const ParaBlock& b);
    int32_t CellWidth(int column) const;
    // The width a picture of the current paragraph may take.
    int32_t PictureWidth() const;

    // Navigation (navigation.h): the places due, the headings, the links.
    void TextPiece(ByteSpan bytes);
    void Reach(uint32_t at);
    void Bookmarks();
    void WriteMarks(const std::vector<std::string>& names);
    void CloseLink();
    bool ButtonLink(const ::Picture& picture);
    void WriteHeading(std::string_view title, int level, const std::vector<std::string>& marks);
    void HeadingAlone();
    void HoldParagraph();
    void HeldText(std::string_view s);
    void Decide(bool title);
    bool ShowsTitle() const;
    void ContentsBeforeText();
    // The page count of the text as written so far: lines of the default
    // line height on pages of the text's height, a new page at each break.
    // Topics without a title (pop-ups, after the first titled topic) are
    // gathered after the text, each with its bookmarks, so that they do not
    // interrupt it; the separator before a topic goes to the stream it joins.
    void ToPopups(bool popup);
    void Separate();
    void PopupsAfterText();
    void Advance(int64_t twips);
    void NewPage();
    void AdvanceParagraph();

    WriterRun& run_;
    const model::HelpModel& model_;
    Package& package_;
    docx::PictureParts pictures_;  // holds back what follows a picture not decoded yet
    Tap tap_;                      // holds back a topic's first paragraph
    XmlOut body_;
    TextDecoder decoder_;

    // <w:rPr> of descriptor * 3 + hotspot styling (empty for none), built on first use.
    std::vector<std::optional<std::string>> runProps_;
    // Each such <w:rPr> as a heading's run has it: the face and the link's style only.
    std::unordered_map<std::string, std::string> headingRuns_;
    docx::DerivedStyles derived_;
    std::vector<bool> facesUsed_;
    int font_ = -1;                      // current descriptor, -1 for none
    uint8_t hotspot_ = 0;                // code of the open hotspot, 0 for none
    bool nonBreakingHyphen_ = false;     // the next hyphen of the text is one

    bool runOpen_ = false, textOpen_ = false;  // a <w:r> (and in it a <w:t>) is open
    size_t runSlot_ = 0;                       // its properties

    // <w:pPr> of the current paragraph block, and its markup (both in recentParas_).
    const docx::Properties* paraProps_ = &kNoProps;
    RecentPara* para_ = nullptr;  // the current block's, null for none
    const std::string* paraXml_ = &kNoXml;
    static inline const docx::Properties kNoProps{docx::Properties::Of::Paragraph};
    static inline const std::string kNoXml;
    // What ParaProps reads of a block: flags, border, the six lengths and
    // the tab count, then the stops (position, and type above it).
    struct ParaKey {
        uint16_t head[9] = {};
        uint32_t tabs[kMaxTabStops] = {};
        bool operator==(const ParaKey& o) const;
    };
    struct RecentPara {
        ParaKey key;
        int32_t left = 0, right = 0, first = 0;  // indents in twips
        docx::Properties props{docx::Properties::Of::Paragraph};
        std::string propsXml;  // the markup of props
        std::string xml;        // what a paragraph carries: its style, named on first use
        bool used = false;
    };
    RecentPara recentParas_[8];
    size_t nextRecent_ = 0;  // the entry to replace next
    bool paraOpen_ = false, pageBreak_ = false, lastWasTable_ = false, bodyEmpty_ = true;

    bool tableOpen_ = false, rowOpen_ = false, cellOpen_ = false, cellHasParagraph_ = false;
    ColumnLayout layout_;
    int column_ = 0;

    Stats stats_;
    std::string scratch_;
    std::vector<std::function<void(Package&)>> later_;
    std::vector<docx::Style> styles_;
    std::vector<docx::Rendered> headingOpen_;  // a heading paragraph of each level, before its content
    std::optional<docx::Rendered> titleRun_;   // the run of a title the text does not show

    docx::Navigation* nav_ = nullptr;
    std::vector<std::string> pending_;  // bookmarks for the next place in a paragraph
    int64_t bookmarks_ = 0;
    std::string link_;                  // the open hotspot's link tag, empty for none
    bool linkOpen_ = false;             // ... and it is open in the paragraph
    // The title of the topic begun, until its heading is written; while
    // holding, the topic's first paragraph is kept back (its properties,
    // page break, plain text, anything else in it) to become the heading
    // if it shows the title.
    std::string title_;
    int titleLevel_ = 1;
    bool titleDue_ = false, holding_ = false, heldPageBreak_ = false;
    std::string held_, heldText_;
    docx::Properties heldProps_{docx::Properties::Of::Paragraph};
    std::string heldPropsXml_;  // ... and their markup
    std::vector<std::string> titleMarks_;
    std::unique_ptr<FILE, Closer> popups_;  // the gathered topics' markup
    bool inPopups_ = false, titledSeen_ = false, popupsShow_ = false;
    int64_t popupTopics_ = 0;
    std::optional<TopicSeparator> separator_;  // before the next topic, not written yet
    bool separatorAfterOpen_ = false;          // ... which ends a paragraph of its own
    uint32_t otherPage_ = 1;                   // the page count of the stream not in use
    int64_t otherUsed_ = 0;
    uint32_t page_ = 1;
    int64_t pageUsed_ = 0, paraChars_ = 0;  // twips of the page filled, characters of the open paragraph
    std::unique_ptr<FILE, Closer> spill_;  // the text, compressed, while the contents wait for it
};
