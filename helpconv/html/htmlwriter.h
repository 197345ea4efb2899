// The HTML site as a writer of the topic walk: each topic's markup is
// spooled as the events come, with the links and ids it holds left as
// place names; once the walk is done every place's page is known, and the
// pages are written one at a time with their links resolved, the contents
// tree on each, the keyword index, the search index and the popups.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "html/frame.h"
#include "html/pagenames.h"
#include "html/search.h"
#include "html/sitefolder.h"
#include "model/codepage.h"
#include "model/helpmodel.h"
#include "model/navigation.h"
#include "pictures/pictures.h"
#include "topics/docwriter.h"

struct Paludra;

namespace html {

class HtmlWriter final : public DocWriter {
public:
    // model is read before the walk and outlives the writer; the site is
    // begun and is committed by the caller.
    HtmlWriter(Paludra& p, const model::HelpModel& model, SiteFolder& site);
    ~HtmlWriter() override;
    HtmlWriter(const HtmlWriter&) = delete;
    HtmlWriter& operator=(const HtmlWriter&) = delete;

    // Starts following the model's navigation; call once the model is read.
    void Navigate();

    void BeginText() override;
    void EndText() override;
    void TopicBreak(TopicSeparator) override {}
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
    void Mark(std::string_view) override {}
    WriterCounts Counts() const override;

    // After the walk: every page and file of the site. False, why saying
    // so, when a file cannot be written.
    bool Finish(std::string& why);

    struct Stats {
        int64_t pages = 0, paragraphs = 0, links = 0, unresolved = 0, macros = 0, pictures = 0,
                pictureFiles = 0, placeholders = 0, areas = 0, keywords = 0, searchBytes = 0;
    };
    const Stats& stats() const { return stats_; }
    // Jumps into help files outside a run of many.
    long outsideJumps() const { return nav_ ? nav_->outside() : 0; }

    // The markup of the place markers in a spooled topic: a link to the
    // place named (popup or not) and an id of the place named.
    // and a link to the topic that holds an offset (in decimal).
    static constexpr char kLinkMark = '\x01', kPopupMark = '\x04', kIdMark = '\x03', kEndMark = '\x02',
                          kOffsetMark = '\x05';

private:
    struct Topic {
        uint32_t number = 0;
        uint32_t offset = 0;  // TOPICOFFSET of its header
        uint32_t browseBack = TopicHeader::kNoTopic, browseNext = TopicHeader::kNoTopic;
        std::string title;    // UTF-8, "" for none
        std::string preview;  // the start of its text, for a title of an untitled topic
        std::vector<std::string> places;  // the place names due in it, in order
        int64_t at = 0, headerSize = 0, bodySize = 0;  // its markup in the spool
        int level = 1;        // of its title in the contents
        bool popupTarget = false;
    };

    Topic* Current() { return topics_.empty() ? nullptr : &topics_.back(); }
    std::string& Out() { return inHeader_ ? header_ : body_; }
    void EndTopic();
    void Reach(uint32_t at);
    void Marks(const std::vector<std::string>& names);
    void OpenParagraph();
    void CloseParagraph();
    void OpenSpan();
    void CloseSpan();
    void OpenLink();
    void CloseLink();
    void CloseTable();
    void CloseCell();
    void OpenCell(int column);
    void TextPiece(ByteSpan bytes);
    void AddText(std::string_view utf8);
    std::string ParagraphStyle(const ParaBlock& b, bool tabbed) const;
    std::string FormatStyle(const model::CharFormat& f) const;
    std::string HelpStyle() const;
    // A link for the macro of a hotspot when it is one that goes to a topic.
    bool MacroLink(ByteSpan operand);

    // Resolving the markers of a topic's markup on its page.
    std::string Resolve(std::string_view markup, size_t topic);
    std::string PageTitle(size_t topic) const;
    size_t TopicAt(uint32_t offset) const;  // the topic holding offset, topics_.size() for none
    bool ReadSpool(int64_t at, int64_t n, std::string& out);

    Paludra& p_;
    const model::HelpModel& model_;
    SiteFolder& site_;
    std::unique_ptr<model::NavigationCursor> nav_;
    TextDecoder decoder_;
    SearchIndex search_;
    pictures::PictureFiles pictureFiles_;
    std::map<uint64_t, std::string> pictureByHash_;  // stored picture files by their bytes' hash
    // A picture as shown: its image, and the place markers its map's areas
    // link to (their hrefs in ref hold "#area-K" until the markup is made).
    struct Shown {
        PictureRef ref;
        std::vector<std::string> areaLinks;
    };
    // Pictures shown, by the offset of their picture file (codes of many
    // numbers may name one file), and what the run may still unpack.
    std::map<int32_t, Shown> pictureByFile_;
    std::optional<uint64_t> budgetLeft_;
    Shown ShowPicture(const pictures::Reference& r);

    std::vector<Topic> topics_;
    std::vector<std::string> due_;
    FILE* spool_ = nullptr;
    int64_t spoolSize_ = 0;
    std::string header_, body_;
    bool inHeader_ = false;
    bool version30_ = false;
    bool topicOpen_ = false;  // the last topic's markup is not spooled yet
    uint32_t recordLength_ = 0;  // characters the current record counts, 0 when unknown
    uint32_t nonScroll_ = TopicHeader::kNoTopic, scroll_ = TopicHeader::kNoTopic;  // the topic's regions
    bool paraOpen_ = false, spanOpen_ = false, linkOpen_ = false;
    std::string paraStyle_;
    bool tabbed_ = false;   // the paragraph's tab stops are set: its lines are grids
    std::string gridStyle_;  // the columns of those grids
    int tabStops_ = 0, cellsInLine_ = 0;
    std::string linkTag_, linkEnd_;  // the open hotspot's tags, linkTag_ "" for none
    std::vector<std::string> heldMarks_;  // places due between a table's cells
    int font_ = -1;
    std::vector<bool> formatsUsed_;
    bool tableOpen_ = false, rowOpen_ = false, cellOpen_ = false;
    int column_ = -1;
    ColumnLayout layout_;
    bool nonBreakingHyphen_ = false;
    std::string scratch_;
    int pictureNumber_ = 0;
    Stats stats_;
    std::unordered_map<std::string, std::pair<uint32_t, uint32_t>> placeAt_;  // name: topic, id index
    std::vector<Placed> placed_;
};

}  // namespace html
