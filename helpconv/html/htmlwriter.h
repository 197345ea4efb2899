// The HTML site as a writer of the topic walk: each topic's markup is
// spooled as the events come, with the links and ids it holds left as
// place names; once the walk is done every place's page is known, and the
// pages are written one at a time with their links resolved, the contents
// tree on each, the keyword index, the search index and the popups.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "html/earlyfiles.h"
#include "html/frame.h"
#include "html/pagenames.h"
#include "html/related.h"
#include "html/search.h"
#include "html/searchfeed.h"
#include "html/sitefolder.h"
#include "model/codepage.h"
#include "model/helpmodel.h"
#include "model/macros.h"
#include "model/navigation.h"
#include "pictures/pictures.h"
#include "pictures/pipeline.h"
#include "topics/docwriter.h"

class WriterRun;

namespace html {

class HtmlWriter final : public DocWriter {
public:
    // model is read before the walk and outlives the writer; the site is
    // begun and is committed by the caller.
    HtmlWriter(WriterRun& run, const model::HelpModel& model, SiteFolder& site);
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
    // Threads besides the run's that write pages: -1 as many as the machine
    // spares, up to two; 0 none. The site is the same for any.
    void PageWorkers(int workers) { pageWorkers_ = workers; }

    struct Stats {
        int64_t pages = 0, paragraphs = 0, links = 0, unresolved = 0, macros = 0, pictures = 0,
                pictureFiles = 0, placeholders = 0, areas = 0, keywords = 0, searchBytes = 0;
    };
    const Stats& stats() const { return stats_; }
    // Jumps into help files outside a run of many.
    long outsideJumps() const { return nav_ ? nav_->outside() : 0; }

    // The markup of the place markers in a spooled topic: a link to the
    // place named (popup or not) and an id of the place named.
    // and a link to the topic that holds an offset (in decimal), and a
    // picture code (its number among them, in decimal).
    static constexpr char kLinkMark = '\x01', kPopupMark = '\x04', kIdMark = '\x03', kEndMark = '\x02',
                          kOffsetMark = '\x05', kPictureMark = '\x06';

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
    // The opening tag of a link for a macro that goes somewhere (drawn as a
    // button for a button's), "" for none.
    std::string MacroLink(std::string_view macro, bool button);
    // Where a macro goes: the href ("" for nowhere), and whether it opens a
    // popup or a list of related topics.
    struct MacroHref {
        std::string href;
        bool popup = false, list = false;
    };
    MacroHref MacroHrefOf(std::string_view macro);

    // Resolving the markers of a topic's markup on its page.
    // Whether each topic is opened as a popup, noted by Resolve on any thread.
    using PopupTargets = std::vector<std::atomic<bool>>;
    std::string Resolve(std::string_view markup, size_t topic, PopupTargets& popups) const;
    std::string PageTitle(size_t topic) const;
    size_t TopicAt(uint32_t offset) const;  // the topic holding offset, topics_.size() for none
    bool ReadSpool(int64_t at, int64_t n, std::string& out) const;

    WriterRun& run_;
    const model::HelpModel& model_;
    SiteFolder& site_;
    std::unique_ptr<model::NavigationCursor> nav_;
    std::unique_ptr<model::MacroReader> macros_;
    RelatedLists related_;  // the lists keyword macros lead to
    TextDecoder decoder_;
    SearchIndex index_;
    SearchFeed search_{index_};  // builds index_, on a thread of its own once the walk starts
    EarlyNames earlyNames_;
    EarlyFiles early_{site_};  // the pages' files whose names are known, made while the walk goes on
    // A picture as shown: its image, and the place markers its map's areas
    // link to (their hrefs in ref hold "#area-K" until the markup is made)
    // and whose titles name them.
    struct Shown {
        PictureRef ref;
        std::vector<std::string> areaLinks, areaPlaces;
    };
    // A picture code of the text, whose markup stands in the spool as a
    // marker until the pages are written: its picture (a ticket until its
    // result is taken), where it stands, its map's number, and the marker
    // of the place its hotspot links to ("" for none).
    struct PictureUse {
        pictures::Pipeline::Ticket ticket;
        int shown = -1;  // in shown_ once taken; -1 for a placeholder
        pictures::Placement placement = pictures::Placement::Inline;
        int number = 0;
        std::string link;
    };
    std::vector<PictureUse> uses_;
    size_t untaken_ = 0;               // uses_ before it are taken
    std::vector<Shown> shown_;         // by the pipeline's output number
    std::vector<std::string> keptFile_;  // by kept picture: its file in the site, "" for none
    bool TakePicture();                // the oldest not taken; false when none is left
    int ShowPicture(pictures::Pipeline::Result& r);
    std::string KeptFile(int kept, pictures::Format format);
    std::string PictureMarkup(size_t use, size_t topic, PopupTargets& popups) const;
    std::string PlaceTitle(std::string_view marker, size_t topic) const;

    std::vector<Topic> topics_;
    std::vector<std::string> due_;
    FILE* spool_ = nullptr;
    static constexpr size_t kSpoolBuffer = 256 * 1024;
    std::unique_ptr<char[]> spoolBuffer_;  // the spool's, closed before it goes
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
    int pageWorkers_ = -1;
    std::unordered_map<std::string, std::pair<uint32_t, uint32_t>> placeAt_;  // name: topic, id index
    std::vector<Placed> placed_;
    std::unique_ptr<pictures::Pipeline> pipeline_;  // last: its threads stop first
};

}  // namespace html
