#include "html/htmlwriter.h"

#include <algorithm>
#include <cinttypes>
#include <cerrno>
#include <cstring>
#include <new>
#include <unordered_set>

#include <unistd.h>

#include "html/escape.h"
#include "html/pagepool.h"
#include "html/metafilesvg.h"
#include "writerrun.h"
#include "pictures/pipeline.h"
#include "runset.h"

namespace html {

namespace {

// A length in twips as CSS points.
std::string Pt(int32_t twips) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%gpt", twips / 20.0);
    return buf;
}

// The generic family a face falls back to, from its |FONT family.
const char* Fallback(uint8_t family) {
    switch (family) {
    case 1: return "serif";
    case 3: return "monospace";
    case 4: return "cursive";
    case 5: return "fantasy";
    default: return "sans-serif";
    }
}

// The name of a site folder for another help file: its name without folder
// and extension, in upper case as runs name them; "" when it is no name.
std::string OtherSite(std::string_view file) {
    const size_t slash = file.find_last_of("\\/:");
    if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
    file = file.substr(0, file.find('.'));
    std::string out;
    for (char c : file) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return "";
        out += c;
    }
    return out;
}

// The page of a context in the site of another help file converted beside
// this one: every context has a page of its name there (its topic's, or
// one that leads on to it).
std::string OtherPage(const std::string& site, int32_t hash) {
    return "../" + site + "/" + model::ContextBookmark(hash) + ".html";
}

// Where a jump into another help file goes: in the output of a file of the
// run, the page of the context's name at its id; else the page of its
// name in the site named like the file; "" for none.
std::string OtherHref(const model::Target& t) {
    if (t.kind != model::Target::Kind::OtherFile) return "";
    const std::string context = model::ContextBookmark(t.hash);
    if (!t.output.empty()) return "../" + UriReference(t.output) + "/" + context + ".html#" + context;
    const std::string site = OtherSite(t.file);
    return site.empty() ? "" : OtherPage(site, t.hash);
}

}  // namespace

HtmlWriter::HtmlWriter(WriterRun& run, const model::HelpModel& model, SiteFolder& site)
    : run_(run), model_(model), site_(site), pipeline_(run.PicturePipeline(model.pictureFiles, true)) {}

HtmlWriter::~HtmlWriter() {
    if (spool_) std::fclose(spool_);
}

void HtmlWriter::Navigate() {
    nav_ = std::make_unique<model::NavigationCursor>(model_.navigation);
    macros_ = std::make_unique<model::MacroReader>(*nav_);
    decoder_.Open(model_.codePage);
    formatsUsed_.assign(model_.formats.size(), false);
}

void HtmlWriter::BeginText() {
    search_.Start(pageWorkers_);
    early_.Start(pageWorkers_);
    spool_ = run_.CreateUnnamed();
    if (!spool_) run_.Fail("Can't create local file. ('FILES=' in CONFIG.SYS too small ?)");
    // Topics are spooled a few KB at a time: written out in large pieces.
    spoolBuffer_ = std::make_unique<char[]>(kSpoolBuffer);
    std::setvbuf(spool_, spoolBuffer_.get(), _IOFBF, kSpoolBuffer);
}

void HtmlWriter::EndText() { EndTopic(); }

WriterCounts HtmlWriter::Counts() const {
    WriterCounts c;
    c.position = spoolSize_ + int64_t(body_.size() + header_.size());
    c.paragraphs = stats_.paragraphs;
    c.formats = int64_t(std::count(formatsUsed_.begin(), formatsUsed_.end(), true));
    c.names[0] = "bytes";
    return c;
}

// ---- the walk ----

void HtmlWriter::TopicStart(const TopicHeader& topic) {
    EndTopic();
    Topic t;
    t.number = topic.number;
    t.offset = topic.topicOffset;
    t.browseBack = topic.browseBack;
    t.browseNext = topic.browseNext;
    decoder_.Reset();
    decoder_.Append(std::string_view(reinterpret_cast<const char*>(topic.title.data()), topic.title.size()), t.title);
    decoder_.Reset();
    topics_.push_back(std::move(t));
    topicOpen_ = true;
    search_.Topic("", topics_.back().title);
    nonScroll_ = topic.nonScroll;
    scroll_ = topic.scroll;
    inHeader_ = false;
    font_ = -1;
    if (!nav_) return;
    if (!topics_.back().title.empty()) {
        const std::vector<model::Heading> headings = nav_->HeadingsAt(topic);
        if (!headings.empty()) topics_.back().level = headings.back().level;
    }
    nav_->ParagraphEnded();  // a page of its own: none of the last topic's marks count here
    due_.clear();
    nav_->AtTopic(topic.topicOffset, due_);
    Marks(due_);
}

void HtmlWriter::TextRecord(const TextRecordStart& record) {
    if (record.type == 1) version30_ = true;
    recordLength_ = record.topicLength;
    if (!record.table) CloseTable();
    decoder_.Reset();
    // Records from the non-scrolling region's start (both are positions in
    // |TOPIC) up to the scrolling region's form the page's header.
    const bool header = !version30_ && nonScroll_ != TopicHeader::kNoTopic && scroll_ != TopicHeader::kNoTopic &&
                        uint32_t(record.topicPos) >= nonScroll_ && uint32_t(record.topicPos) < scroll_;
    if (header != inHeader_) {
        CloseTable();
        CloseParagraph();
        inHeader_ = header;
    }
    if (!nav_) return;
    due_.clear();
    nav_->AtRecord(record.topicOffset, due_, record.topicLength);
    Marks(due_);
}

// A paragraph with tab stops is a grid a line: its columns run from the
// first line's start to the first stop, from stop to stop, and on to the
// end of the line, so that text after each tab starts at its stop and a
// long column wraps within itself (as a hanging indent does). Stops are
// measured from the left margin; those at or before the line's start are
// passed over.
void HtmlWriter::Paragraph(const ParaBlock& block) {
    CloseParagraph();
    tabStops_ = 0;
    int32_t last = (block.flags & 0x0010 ? model_.Twips(block.leftIndent) : 0) +
                   (block.flags & 0x0040 ? model_.Twips(block.firstIndent) : 0);
    gridStyle_ = "grid-template-columns:";
    for (uint16_t k = 0; k < block.tabCount && (block.flags & 0x0200); ++k) {
        const int32_t stop = model_.Twips(block.tabs[k].position);
        if (stop <= last) continue;
        gridStyle_ += Pt(stop - last) + " ";
        last = stop;
        ++tabStops_;
    }
    gridStyle_ += "auto";
    tabbed_ = tabStops_ > 0;
    paraStyle_ = ParagraphStyle(block, tabbed_);
}

std::string HtmlWriter::ParagraphStyle(const ParaBlock& b, bool tabbed) const {
    std::string s;
    const auto length = [&](uint16_t flag, const char* prop, int16_t v) {
        if (b.flags & flag) s += std::string(prop) + ":" + Pt(model_.Twips(v)) + ";";
    };
    length(0x0002, "margin-top", b.spaceBefore);
    length(0x0004, "margin-bottom", b.spaceAfter);
    length(0x0020, "margin-right", b.rightIndent);
    if (tabbed) {
        const int32_t start = (b.flags & 0x0010 ? model_.Twips(b.leftIndent) : 0) +
                              (b.flags & 0x0040 ? model_.Twips(b.firstIndent) : 0);
        if (start) s += "margin-left:" + Pt(start) + ";";
    } else {
        length(0x0010, "margin-left", b.leftIndent);
        length(0x0040, "text-indent", b.firstIndent);
    }
    if (b.centred())
        s += "text-align:center;";
    else if (b.rightAligned())
        s += "text-align:right;";
    if (b.flags & 0x0100) {
        const char* line = b.border & 0x40 ? "3px double" : b.border & 0x20 ? "2px solid" : "1px solid";
        const bool box = b.border & 0x01;
        const char* sides[4] = {"top", "left", "bottom", "right"};
        for (int k = 0; k < 4; ++k)
            if (box || (b.border & (0x02 << k))) s += std::string("border-") + sides[k] + ":" + line + ";";
        s += "padding:2pt;";
    }
    return s;
}

void HtmlWriter::Text(uint32_t at, ByteSpan bytes) {
    if (!nav_) return TextPiece(bytes);
    while (!bytes.empty()) {
        Reach(at);
        uint32_t n = nav_->Before(at, uint32_t(bytes.size()));
        if (n == 0) n = uint32_t(bytes.size());
        TextPiece(bytes.first(n));
        bytes = bytes.subspan(n);
        at += n;
    }
}

void HtmlWriter::TextPiece(ByteSpan bytes) {
    if (bytes.empty()) return;
    std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (nonBreakingHyphen_ && s.front() == '-') {
        nonBreakingHyphen_ = false;
        AddText("\xE2\x80\x91");  // U+2011
        s.remove_prefix(1);
        if (s.empty()) return;
    }
    scratch_.clear();
    const bool symbol = font_ >= 0 && size_t(model_.formats[size_t(font_)].face) < model_.faces.size() &&
                        model_.faces[size_t(model_.formats[size_t(font_)].face)].kind != model::Face::Text;
    if (symbol)
        TextDecoder::AppendSymbol(s, scratch_);
    else
        decoder_.Append(s, scratch_);
    AddText(scratch_);
}

void HtmlWriter::AddText(std::string_view utf8) {
    if (utf8.empty()) return;
    OpenSpan();
    AppendText(Out(), utf8);
    search_.Text(utf8);
    if (Topic* t = Current(); t && t->title.empty() && t->preview.size() < 120) t->preview.append(utf8.substr(0, 120));
}

void HtmlWriter::Font(uint32_t at, uint16_t descriptor) {
    Reach(at);
    const int font = descriptor < model_.formats.size() ? int(descriptor) : -1;
    if (font == font_) return;  // the run goes on
    CloseSpan();
    font_ = font;
    if (font_ >= 0) formatsUsed_[size_t(font_)] = true;
}

void HtmlWriter::LineBreak(uint32_t at) {
    Reach(at);
    OpenParagraph();
    if (tabbed_) {
        CloseSpan();
        CloseLink();
        Out() += "</span></span><span class=\"tabs\" style=\"" + gridStyle_ + "\"><span>";
        cellsInLine_ = 1;
    } else {
        CloseSpan();
        Out() += "<br>";
    }
    if (Topic* t = Current(); t && t->title.empty() && t->preview.size() < 120) t->preview += ' ';
    search_.Text(" ");
}

void HtmlWriter::ParagraphEnd(uint32_t at) {
    Reach(at);
    decoder_.Reset();
    if (!paraOpen_) {
        // An empty paragraph keeps its line of space.
        OpenParagraph();
        Out() += "<br>";
    }
    CloseParagraph();
    if (Topic* t = Current(); t && t->title.empty() && t->preview.size() < 120) t->preview += ' ';
    search_.Text(" ");
}

// A tab of a paragraph with stops starts the next column of its line's
// grid; past the last stop, and in paragraphs without stops, it is a tab
// character the style sheet's tab size (the default stops) places.
void HtmlWriter::Tab(uint32_t at) {
    Reach(at);
    OpenParagraph();
    CloseSpan();
    if (tabbed_ && cellsInLine_ <= tabStops_) {
        const bool link = linkOpen_;
        CloseLink();
        Out() += "</span><span>";
        ++cellsInLine_;
        if (link) OpenLink();
    } else {
        Out() += "<span class=\"tab\">\t</span>";
    }
    search_.Text(" ");
}

void HtmlWriter::NonBreakingSpace(uint32_t at) {
    Reach(at);
    AddText("\xC2\xA0");
}

void HtmlWriter::NonBreakingHyphen(uint32_t at) {
    Reach(at);
    nonBreakingHyphen_ = true;
}

void HtmlWriter::HotspotStart(uint32_t at, const Hotspot& hotspot) {
    Reach(at);
    CloseSpan();
    CloseLink();
    linkTag_.clear();
    linkEnd_ = "</a>";
    if (!nav_) return;
    const model::Target target = nav_->Follow(hotspot);
    const HotspotCode* code = FindHotspotCode(hotspot.code);
    const bool popup = code && code->popup;
    switch (target.kind) {
    case model::Target::Kind::Place:
        linkTag_ = std::string("<a href=\"") + (popup ? kPopupMark : kLinkMark) + target.bookmark + kEndMark + "\"" +
                   (popup ? " class=\"popup\"" : "") + ">";
        ++stats_.links;
        break;
    case model::Target::Kind::OtherFile: {
        const std::string href = OtherHref(target);
        if (href.empty()) break;
        linkTag_ = LinkStart(href, false);
        ++stats_.links;
        break;
    }
    case model::Target::Kind::Macro:
        linkTag_ = MacroLink(std::string_view(reinterpret_cast<const char*>(hotspot.operand.data()), hotspot.operand.size()),
                             false);
        if (!linkTag_.empty()) {
            ++stats_.links;
            break;
        }
        // Any other macro's text stays, marked and unlinked.
        linkTag_ = "<span class=\"macro\">";
        linkEnd_ = "</span>";
        ++stats_.macros;
        break;
    case model::Target::Kind::None:
        ++stats_.unresolved;
        break;
    }
}

// The opening tag of a link for a macro that goes somewhere, "" for none:
// jumps and popups to their place (in another help file, to the page of its
// context in the site beside this one), keyword lists to their topic or,
// when they name several, to the page of their list. A button's link is
// drawn as a button.
std::string HtmlWriter::MacroLink(std::string_view macro, bool button) {
    const MacroHref h = MacroHrefOf(macro);
    if (h.href.empty()) return "";
    std::string classes = h.popup ? "popup" : h.list ? "related" : "";
    if (button) classes += classes.empty() ? "button" : " button";
    return "<a href=\"" + h.href + "\"" + (classes.empty() ? std::string() : " class=\"" + classes + "\"") + ">";
}

HtmlWriter::MacroHref HtmlWriter::MacroHrefOf(std::string_view macro) {
    const model::MacroTarget t = macros_->Read(macro);
    MacroHref out;
    std::string& href = out.href;
    switch (t.kind) {
    case model::MacroKind::Jump:
    case model::MacroKind::Popup: {
        const bool popup = t.kind == model::MacroKind::Popup;
        if (t.target.kind == model::Target::Kind::Place) {
            href = (popup ? kPopupMark : kLinkMark) + t.target.bookmark + kEndMark;
            out.popup = popup;
        } else if (t.target.kind == model::Target::Kind::OtherFile) {
            const std::string other = OtherHref(t.target);
            if (!other.empty()) href = Attr(other);
        }
        break;
    }
    case model::MacroKind::ALink:
    case model::MacroKind::KLink:
    case model::MacroKind::JumpKeyword: {
        if (t.places.empty()) break;
        // The topics as the plan knows them: one goes straight to it.
        std::vector<uint32_t> topics;
        for (const uint32_t at : t.places) {
            const uint32_t start = model_.navigation.TopicStartOf(at);
            if (std::find(topics.begin(), topics.end(), start) == topics.end()) topics.push_back(start);
        }
        if (topics.size() == 1) {
            href = kOffsetMark + std::to_string(t.places.front()) + kEndMark;
        } else {
            href = related_.Add(t.places);
            out.list = !href.empty();
        }
        break;
    }
    default:
        break;
    }
    return out;
}

void HtmlWriter::HotspotEnd(uint32_t at) {
    Reach(at);
    CloseSpan();
    CloseLink();
    linkTag_.clear();
}

void HtmlWriter::FormatsEnd(uint32_t at) {
    Reach(at);
    decoder_.Reset();
    CloseSpan();
    CloseLink();
    linkTag_.clear();
}

void HtmlWriter::Picture(uint32_t at, const ::Picture& picture) {
    Reach(at);
    OpenParagraph();
    CloseSpan();
    if (!linkOpen_ && !linkTag_.empty()) OpenLink();
    const pictures::Reference& r = picture.reference;
    ++stats_.pictures;
    const auto placeholder = [&](const std::string& text) {
        ++stats_.placeholders;
        Out() += "<span class=\"placeholder\">[";
        AppendText(Out(), text);
        Out() += "]</span>";
    };
    if (r.refusal != pictures::Refusal::None) return placeholder("picture");
    if (r.kind == pictures::Reference::Kind::Window) {
        // A button whose macro goes somewhere is a link showing its label;
        // other buttons and windows a placeholder with it.
        const model::ButtonWindow button = model::ReadButton(r.window);
        scratch_.clear();
        decoder_.Append(button.button ? button.label : r.window, scratch_);
        decoder_.Reset();
        if (button.button && nav_) {
            const std::string tag = linkOpen_ || !linkTag_.empty() ? std::string() : MacroLink(button.macro, true);
            if (!tag.empty()) {
                Out() += tag;
                AppendText(Out(), scratch_.empty() ? std::string("\xC2\xBB") : scratch_);
                Out() += "</a>";
                ++stats_.links;
                return;
            }
            ++stats_.macros;
        }
        return placeholder(scratch_.empty() ? std::string("window") : scratch_);
    }
    PictureUse use;
    // A picture there is no memory for is left out.
    try {
        use.ticket = pipeline_->Request(r, [this] { return TakePicture(); });
    } catch (const std::bad_alloc&) {
        return placeholder("picture");
    }
    use.placement = r.placement;
    use.number = ++pictureNumber_;
    // The place the hotspot around the picture links to names it.
    const size_t mark = linkTag_.find_first_of("\x01\x04\x05");
    if (mark != std::string::npos) use.link = linkTag_.substr(mark, linkTag_.find(kEndMark, mark) - mark);
    Out() += kPictureMark + std::to_string(uses_.size()) + kEndMark;
    uses_.push_back(std::move(use));
}

// Takes the result of the oldest picture code not taken: its picture is
// stored once and shown, or the code gets a placeholder. Results are taken
// in the order of the text, so the site is the same on any workers.
bool HtmlWriter::TakePicture() {
    if (untaken_ >= uses_.size()) return false;
    PictureUse& use = uses_[untaken_++];
    const bool fresh = !pipeline_->Taken(use.ticket);
    pictures::Pipeline::Result& r = pipeline_->Take(use.ticket);
    if (fresh) r.output = ShowPicture(r);
    use.shown = r.output;
    if (use.shown < 0) ++stats_.placeholders;
    use.ticket.reset();
    return true;
}

// A picture's file in the site, and the areas of its hotspot regions: jumps
// and popups link as their hotspots in the text do; macros get no area.
// -1 when it cannot be shown.
int HtmlWriter::ShowPicture(pictures::Pipeline::Result& r) {
    if (r.kept < 0) return -1;
    Shown shown;
    PictureRef& ref = shown.ref;
    ref.src = KeptFile(r.kept, r.format);
    if (ref.src.empty()) return -1;
    ref.pixelWidth = int(r.width);
    ref.pixelHeight = int(r.height);
    // The size shown follows the picture's resolution: 9525 EMU to a CSS
    // pixel; one larger than 10,000 pixels is made smaller as it is.
    int64_t w = std::max<int64_t>(r.widthEmu / 9525, 1), h = std::max<int64_t>(r.heightEmu / 9525, 1);
    if (const int64_t most = std::max(w, h); most > 10000) {
        w = std::max<int64_t>(1, w * 10000 / most);
        h = std::max<int64_t>(1, h * 10000 / most);
    }
    ref.width = int(w);
    ref.height = int(h);
    for (const pictures::Region& region : r.regions) {
        if (!nav_) break;
        const uint8_t code = region.code & ~0x04;  // 0xE6, 0xE7, 0xCC: without a frame
        std::string link, place;
        bool popup = code == 0xE2, macro = false, list = false;
        if (code == 0xC8) {
            // A macro area links as the macro of a hotspot; a list opens as a popup does.
            const MacroHref m = MacroHrefOf(region.target);
            link = m.href;
            popup = m.popup || m.list;
            list = m.list;
            macro = true;
            // A link to a place is named by its topic's title, as a jump's area is.
            if (link.size() > 2 && (link[0] == kLinkMark || link[0] == kPopupMark) && link.back() == kEndMark)
                place = kLinkMark + link.substr(1, link.size() - 2);
        } else if (code == 0xE2 || code == 0xE3) {
            const uint8_t operand[4] = {uint8_t(region.hash), uint8_t(region.hash >> 8), uint8_t(region.hash >> 16),
                                        uint8_t(region.hash >> 24)};
            const model::Target target = nav_->Follow(Hotspot{code, ByteSpan(operand, 4)});
            if (target.kind == model::Target::Kind::Place) {
                link = (popup ? kPopupMark : kLinkMark) + target.bookmark + kEndMark;
                place = kLinkMark + target.bookmark;
            }
        }
        if (link.empty()) {
            if (macro) ++stats_.macros;
            continue;
        }
        MapArea area;
        area.left = region.x;
        area.top = region.y;
        area.right = region.x + region.width;
        area.bottom = region.y + region.height;
        area.popup = popup;
        area.href = "#area-" + std::to_string(shown.areaLinks.size());
        area.alt = list ? "Related Topics" : popup ? "Popup" : "Jump";  // for an area that names no place
        ref.areas.push_back(std::move(area));
        shown.areaLinks.push_back(std::move(link));
        shown.areaPlaces.push_back(std::move(place));
        ++stats_.areas;
    }
    std::vector<pictures::Region>().swap(r.regions);
    shown_.push_back(std::move(shown));
    return int(shown_.size() - 1);
}

// The file of a kept picture, written on its first use: a PNG as it is, a
// metafile drawn as SVG. "" when there is nothing to show.
std::string HtmlWriter::KeptFile(int kept, pictures::Format format) {
    if (keptFile_.size() <= size_t(kept)) keptFile_.resize(size_t(kept) + 1);
    std::string& name = keptFile_[size_t(kept)];
    if (!name.empty()) return name;
    std::string bytes;
    const std::string cant = "Can't write " + run_.documentName() + "!";
    pipeline_->Copy(kept, [&](const char* data, size_t n) { bytes.append(data, n); }, cant.c_str());
    const bool png = format == pictures::Format::Png;
    if (!png) {
        bytes = MetafileSvg(bytes, model_.codePage);
        if (bytes.empty()) return "";
    }
    name = "pictures/p" + std::to_string(++stats_.pictureFiles) + (png ? ".png" : ".svg");
    std::string fault;
    if (!site_.Write(name, bytes, fault)) run_.Fail(("Can't write " + run_.documentName() + ": " + fault + "!").c_str());
    return name;
}

// The title of the topic a place marker (or offset marker) names; the
// topic's own when it names none.
std::string HtmlWriter::PlaceTitle(std::string_view marker, size_t topic) const {
    size_t t = topic;
    if (!marker.empty() && marker[0] == kOffsetMark) {
        t = TopicAt(uint32_t(std::strtoul(std::string(marker.substr(1)).c_str(), nullptr, 10)));
    } else if (!marker.empty()) {
        const auto found = placeAt_.find(std::string(marker.substr(1)));
        if (found != placeAt_.end()) t = found->second.first;
    }
    if (t >= topics_.size()) t = topic;
    return t < topics_.size() ? PageTitle(t) : std::string();
}

// The markup of picture code `use` on the page of topic: its image, with
// its map, or a placeholder. Its alt text is the title of the topic its
// hotspot goes to, else the title of the topic it stands in.
std::string HtmlWriter::PictureMarkup(size_t use, size_t topic, PopupTargets& popups) const {
    const PictureUse& u = uses_[use];
    if (u.shown < 0) return "<span class=\"placeholder\">[picture]</span>";
    Shown shown = shown_[size_t(u.shown)];
    shown.ref.alt = PlaceTitle(u.link, topic);
    for (size_t k = 0; k < shown.ref.areas.size(); ++k)
        if (!shown.areaPlaces[k].empty()) shown.ref.areas[k].alt = PlaceTitle(shown.areaPlaces[k], topic);
    std::string markup = html::Picture(shown.ref, u.number);
    for (size_t k = 0; k < shown.areaLinks.size(); ++k) {
        const std::string placeholder = "href=\"#area-" + std::to_string(k) + "\"";
        const size_t at = markup.find(placeholder);
        if (at != std::string::npos) markup.replace(at, placeholder.size(), "href=\"" + shown.areaLinks[k] + "\"");
    }
    const char* side = u.placement == pictures::Placement::Left    ? "left"
                       : u.placement == pictures::Placement::Right ? "right"
                                                                    : nullptr;
    if (side) markup = std::string("<span class=\"float-") + side + "\">" + markup + "</span>";
    return Resolve(markup, topic, popups);
}

// Rows of one layout form one table.
void HtmlWriter::TableRow(const ColumnLayout& layout) {
    decoder_.Reset();
    CloseParagraph();
    const auto same = [&](const ColumnLayout& a, const ColumnLayout& b) {
        if (a.kind != b.kind || a.columns != b.columns) return false;
        for (int k = 0; k < a.columns; ++k)
            if (a.column[k].width != b.column[k].width || a.column[k].space != b.column[k].space) return false;
        return true;
    };
    if (tableOpen_ && !same(layout, layout_)) CloseTable();
    if (!tableOpen_) {
        layout_ = layout;
        const bool fixed = layout.kind == 1 || layout.kind == 3;
        std::string& out = Out();
        out += "<table class=\"t\"><colgroup>";
        for (int k = 0; k < layout.columns && !layout.defaultWidth; ++k) {
            const int32_t w = layout.column[k].width;
            if (fixed) {
                out += "<col style=\"width:" + Pt(model_.Twips(w)) + "\">";
            } else {
                char buf[48];
                std::snprintf(buf, sizeof buf, "<col style=\"width:%.2f%%\">", w * 100.0 / 32767);
                out += buf;
            }
        }
        out += "</colgroup>\n";
        tableOpen_ = true;
    }
    if (rowOpen_) TableRowEnd();
    Out() += "<tr>";
    rowOpen_ = true;
    column_ = -1;
}

void HtmlWriter::TableCell(int column) {
    decoder_.Reset();
    CloseParagraph();
    linkTag_.clear();
    if (!rowOpen_ || column <= column_) return;  // a further paragraph of the same cell
    CloseCell();
    while (++column_ < column) Out() += "<td></td>";
    Out() += "<td>";
    cellOpen_ = true;
    Marks(heldMarks_);
    heldMarks_.clear();
}

void HtmlWriter::CloseCell() {
    CloseParagraph();
    if (cellOpen_) Out() += "</td>";
    cellOpen_ = false;
}

void HtmlWriter::TableRowEnd() {
    decoder_.Reset();
    linkTag_.clear();
    if (!rowOpen_) return;
    CloseCell();
    while (++column_ < layout_.columns) Out() += "<td></td>";
    Out() += "</tr>\n";
    rowOpen_ = false;
}

void HtmlWriter::CloseTable() {
    if (!tableOpen_) return;
    if (rowOpen_) TableRowEnd();
    Out() += "</table>\n";
    tableOpen_ = false;
    Marks(heldMarks_);
    heldMarks_.clear();
}

void HtmlWriter::TextCut() {
    CloseTable();
    CloseParagraph();
}

// ---- markup state ----

// A position past the characters the record counts (a picture whose
// hotspot count is more than the record allowed for) is taken as its last
// character, so that no place of the next record falls due in this page.
void HtmlWriter::Reach(uint32_t at) {
    if (!nav_) return;
    if (recordLength_ > 0 && at >= recordLength_) at = recordLength_ - 1;
    due_.clear();
    nav_->Reach(at, due_);
    if (!due_.empty()) Marks(due_);
}

// Ids of the places due; between a table's cells they wait for the next.
void HtmlWriter::Marks(const std::vector<std::string>& names) {
    Topic* t = Current();
    if (!t || names.empty()) return;
    if (tableOpen_ && !cellOpen_ && &names != &heldMarks_) {
        heldMarks_.insert(heldMarks_.end(), names.begin(), names.end());
        return;
    }
    for (const std::string& name : names) {
        t->places.push_back(name);
        Out() += std::string("<span id=\"") + kIdMark + name + kEndMark + "\"></span>";
    }
}

void HtmlWriter::OpenParagraph() {
    if (paraOpen_) return;
    if (tableOpen_ && !cellOpen_) {
        // Text between a table's rows belongs to no cell: the table ends.
        CloseTable();
    }
    std::string& out = Out();
    out += paraStyle_.empty() ? "<p>" : "<p style=\"" + paraStyle_ + "\">";
    if (tabbed_) out += "<span class=\"tabs\" style=\"" + gridStyle_ + "\"><span>";
    cellsInLine_ = 1;
    paraOpen_ = true;
    ++stats_.paragraphs;
}

void HtmlWriter::CloseParagraph() {
    if (!paraOpen_) return;
    CloseSpan();
    CloseLink();
    if (tabbed_) Out() += "</span></span>";
    Out() += "</p>\n";
    paraOpen_ = false;
    // Marks due from here stand in the next paragraph; the cap on marks is per paragraph.
    if (nav_) nav_->ParagraphEnded();
}

void HtmlWriter::OpenLink() {
    if (linkOpen_ || linkTag_.empty()) return;
    Out() += linkTag_;
    linkOpen_ = true;
}

void HtmlWriter::CloseLink() {
    if (!linkOpen_) return;
    CloseSpan();
    Out() += linkEnd_;
    linkOpen_ = false;
}

void HtmlWriter::OpenSpan() {
    OpenParagraph();
    OpenLink();
    if (spanOpen_ || font_ < 0) return;
    Out() += "<span class=\"f" + std::to_string(font_) + "\">";
    spanOpen_ = true;
}

void HtmlWriter::CloseSpan() {
    if (!spanOpen_) return;
    Out() += "</span>";
    spanOpen_ = false;
}

void HtmlWriter::EndTopic() {
    CloseTable();
    CloseParagraph();
    inHeader_ = false;
    Topic* t = Current();
    if (!t || !topicOpen_) return;
    topicOpen_ = false;
    if (!heldMarks_.empty()) Marks(heldMarks_);
    heldMarks_.clear();
    t->at = spoolSize_;
    t->headerSize = int64_t(header_.size());
    t->bodySize = int64_t(body_.size());
    if (std::fwrite(header_.data(), 1, header_.size(), spool_) != header_.size() ||
        std::fwrite(body_.data(), 1, body_.size(), spool_) != body_.size())
        run_.Fail("Can't write local file!");
    spoolSize_ += t->headerSize + t->bodySize;
    header_.clear();
    body_.clear();
    if (!early_.running()) return;
    // The page is named by its first context (else its first place), as Finish names it.
    const auto first = std::find_if(t->places.begin(), t->places.end(),
                                    [](const std::string& n) { return n.rfind("ctx_", 0) == 0; });
    std::string name = earlyNames_.Next(t->number, first != t->places.end() ? *first
                                        : t->places.empty()       ? std::string_view()
                                                                  : std::string_view(t->places.front()));
    if (!name.empty()) early_.Add(std::move(name));
}

// ---- the site ----

std::string HtmlWriter::FormatStyle(const model::CharFormat& f) const {
    std::string s;
    if (size_t(f.face) < model_.faces.size()) {
        const model::Face& face = model_.faces[size_t(f.face)];
        std::string name;
        for (const char c : face.name)
            if (c != '"' && c != '\\' && c != '<' && uint8_t(c) >= 0x20) name += c;
        if (!name.empty()) s += "font-family:\"" + name + "\"," + Fallback(face.family) + ";";
    }
    if (f.halfPoints) s += "font-size:" + Pt(f.halfPoints * 10) + ";";
    if (f.bold) s += "font-weight:bold;";
    if (f.italic) s += "font-style:italic;";
    if (f.smallCaps) s += "font-variant:small-caps;";
    std::string decoration;
    if (f.underline || f.doubleUnderline) decoration += " underline";
    if (f.strike) decoration += " line-through";
    if (!decoration.empty()) s += "text-decoration:" + decoration.substr(1) + (f.doubleUnderline ? " double" : "") + ";";
    if (f.coloured()) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "color:#%02x%02x%02x;", f.rgb[0], f.rgb[1], f.rgb[2]);
        s += buf;
    }
    return s;
}

// The help file's own look: a class of each character format the text
// uses, tab stops every half inch, the grid lines of paragraphs with stops.
std::string HtmlWriter::HelpStyle() const {
    std::string css =
        ".topic p, .nonscroll p { margin: 0; tab-size: 36pt; }\n"
        ".tab { white-space: pre; }\n"
        ".tabs { display: grid; }\n"
        ".tabs > span { min-width: 0; overflow-wrap: anywhere; }\n"
        "table.t { border-collapse: collapse; table-layout: fixed; }\n"
        "table.t td { vertical-align: top; padding: 0 4pt; }\n"
        ".float-left { float: left; margin-right: 6pt; }\n"
        ".float-right { float: right; margin-left: 6pt; }\n"
        ".macro { text-decoration: underline dotted; }\n"
        "a.button { display: inline-block; padding: 0 0.5em; border: 2px outset #ccc; background: #eee;"
        " color: #000; text-decoration: none; }\n"
        ".placeholder { border: 1px dashed gray; padding: 0 2pt; }\n";
    for (size_t d = 0; d < model_.formats.size(); ++d)
        if (formatsUsed_[d]) css += ".f" + std::to_string(d) + " { " + FormatStyle(model_.formats[d]) + " }\n";
    return css;
}

size_t HtmlWriter::TopicAt(uint32_t offset) const {
    // Topics come in the order of their offsets; a damaged file may break
    // it, so the nearest start at or before the offset is taken.
    auto it = std::upper_bound(topics_.begin(), topics_.end(), offset,
                               [](uint32_t v, const Topic& t) { return v < t.offset; });
    if (it == topics_.begin()) return topics_.size();
    return size_t(it - topics_.begin()) - 1;
}

std::string HtmlWriter::PageTitle(size_t topic) const {
    const Topic& t = topics_[topic];
    if (!t.title.empty()) return t.title;
    // An untitled topic (most often a popup) is called by the start of its
    // text: up to 60 bytes, cut at a blank, blanks joined.
    std::string words;
    for (const char c : t.preview) {
        const bool blank = c == ' ' || c == '\t' || c == '\n';
        if (blank && (words.empty() || words.back() == ' ')) continue;
        words += blank ? ' ' : c;
    }
    while (!words.empty() && words.back() == ' ') words.pop_back();
    if (words.size() > 60) {
        size_t cut = words.rfind(' ', 60);
        if (cut == std::string::npos || cut < 20) {
            cut = 60;
            while (cut > 0 && (uint8_t(words[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
        }
        words = words.substr(0, cut) + "\xE2\x80\xA6";  // …
    }
    return words.empty() ? "Topic " + std::to_string(t.number) : words;
}

// Reads at its offset, so that pages on several threads read at once.
bool HtmlWriter::ReadSpool(int64_t at, int64_t n, std::string& out) const {
    out.resize(size_t(n));
    const int fd = fileno(spool_);
    for (size_t done = 0; done < size_t(n);) {
        const ssize_t got = pread(fd, out.data() + done, size_t(n) - done, off_t(at + int64_t(done)));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += size_t(got);
    }
    return true;
}

std::string HtmlWriter::Resolve(std::string_view markup, size_t topic, PopupTargets& popups) const {
    std::string out;
    out.reserve(markup.size() + markup.size() / 8);
    size_t i = 0;
    // The markers are the only bytes from 1 to 6 the markup holds but the end mark.
    const auto next = [&](size_t from) {
        for (size_t k = from; k < markup.size(); ++k) {
            const uint8_t c = uint8_t(markup[k]);
            if (c >= 1 && c <= 6 && c != uint8_t(kEndMark)) return k;
        }
        return std::string_view::npos;
    };
    while (i < markup.size()) {
        const size_t mark = next(i);
        if (mark == std::string_view::npos) {
            out.append(markup.substr(i));
            break;
        }
        out.append(markup.substr(i, mark - i));
        const size_t end = markup.find(kEndMark, mark);
        if (end == std::string_view::npos) break;  // never so: the writer closes every marker
        const std::string name(markup.substr(mark + 1, end - mark - 1));
        i = end + 1;
        if (markup[mark] == kPictureMark) {
            const size_t use = std::strtoul(name.c_str(), nullptr, 10);
            if (use < uses_.size()) out += PictureMarkup(use, topic, popups);
            continue;
        }
        if (markup[mark] == kOffsetMark) {
            // A topic by an offset in it.
            const size_t t = TopicAt(uint32_t(std::strtoul(name.c_str(), nullptr, 10)));
            out += t < topics_.size() ? placed_[t].file : std::string("index.html");
            continue;
        }
        const auto found = placeAt_.find(name);
        if (markup[mark] == kIdMark) {
            if (found != placeAt_.end()) out += placed_[found->second.first].ids[found->second.second];
            continue;
        }
        if (found == placeAt_.end()) {
            out += "index.html";  // a place in no topic's text
            continue;
        }
        const auto [target, id] = found->second;
        if (markup[mark] == kPopupMark) popups[target].store(true, std::memory_order_relaxed);
        if (target != topic || markup[mark] == kPopupMark) out += placed_[target].file;
        out += "#" + placed_[target].ids[id];
    }
    return out;
}

bool HtmlWriter::Finish(std::string& why) {
    EndTopic();
    while (TakePicture()) {
    }
    if (nav_) nav_->Rest();
    if (!spool_ || std::fflush(spool_) != 0) {
        why = "can't write a local file";
        return false;
    }
    // Pages are named by their first context; other places get ids too.
    std::vector<TopicNames> names(topics_.size());
    for (size_t t = 0; t < topics_.size(); ++t) {
        std::vector<std::string>& places = topics_[t].places;
        std::stable_partition(places.begin(), places.end(),
                              [](const std::string& n) { return n.rfind("ctx_", 0) == 0; });
        names[t] = {topics_[t].number, places};
    }
    placed_ = PlacePages(names);
    for (size_t t = 0; t < topics_.size(); ++t)
        for (size_t k = 0; k < topics_[t].places.size(); ++k)
            placeAt_.try_emplace(topics_[t].places[k], uint32_t(t), uint32_t(k));

    SiteInfo site;
    site.title = model_.title.value_or(run_.documentName());
    site.lang = LanguageTag(model_.languageId);
    site.helpStyle = true;
    std::vector<ContentsEntry> entries;
    const auto fileOf = [&](const std::string& bookmark) {
        const auto found = placeAt_.find(bookmark);
        return found == placeAt_.end() ? std::string() : placed_[found->second.first].file;
    };
    TextDecoder names8(model_.codePage);
    const std::vector<model::Heading>& planned = model_.navigation.contents();
    if (!planned.empty()) {
        for (const model::Heading& h : planned) {
            std::string title;
            names8.Append(h.title, title);
            names8.Reset();
            entries.push_back({h.level, title, fileOf(h.bookmark)});
        }
    } else {
        for (size_t t = 0; t < topics_.size(); ++t)
            if (!topics_[t].title.empty()) entries.push_back({topics_[t].level, topics_[t].title, placed_[t].file});
    }
    site.contents = ContentsTree(std::move(entries));

    SearchIndex& search = search_.Done();
    std::vector<std::string> titles(topics_.size());
    for (size_t t = 0; t < topics_.size(); ++t) {
        titles[t] = PageTitle(t);
        search.Name(t, placed_[t].file, titles[t]);
    }
    const auto linkTo = [&](uint32_t offset) {
        TopicLink link;
        if (offset == TopicHeader::kNoTopic) return link;
        const size_t t = TopicAt(offset);
        if (t < topics_.size() && topics_[t].offset == offset) link = {titles[t], placed_[t].file};
        return link;
    };

    // Each page is made and written by itself, on worker threads beside
    // this one; the popup topics the pages open are noted as they go.
    PopupTargets popups(topics_.size());
    // Files made early for pages: written into; any other (none when the
    // names came out as foreseen) goes.
    std::unordered_set<std::string> made = early_.Done();
    std::vector<char> reserved(topics_.size(), 0);
    for (size_t t = 0; t < topics_.size(); ++t) reserved[t] = char(made.erase(placed_[t].file));
    for (const std::string& file : made) site_.Unreserve(file);
    const auto page = [&](size_t t, std::string& fault) {
        const Topic& topic = topics_[t];
        std::string header, body;
        if (!ReadSpool(topic.at, topic.headerSize, header) || !ReadSpool(topic.at + topic.headerSize, topic.bodySize, body)) {
            fault = "can't read a local file";
            return false;
        }
        PageInfo info;
        info.file = placed_[t].file;
        info.title = titles[t];
        info.header = Resolve(header, t, popups);
        info.body = Resolve(body, t, popups);
        info.previous = linkTo(topic.browseBack);
        info.next = linkTo(topic.browseNext);
        const std::string bytes = TopicPage(site, info);
        return reserved[t] ? site_.Refill(info.file, bytes, fault) : site_.Write(info.file, bytes, fault);
    };
    if (RunPageJobs(topics_.size(), pageWorkers_, page, why) < topics_.size()) return false;
    stats_.pages = int64_t(topics_.size());
    // A context that does not name its topic's page gets a page of its name
    // that leads on to its place, so that other sites can link to any
    // context by its name alone.
    struct Extra {
        size_t topic, place;  // place: the context's, or npos for the topic's popup text
    };
    std::vector<Extra> extras;
    std::unordered_set<std::string> taken;
    for (const Placed& pl : placed_) taken.insert(pl.file);
    for (size_t t = 0; t < topics_.size(); ++t) {
        for (size_t k = 0; k < topics_[t].places.size(); ++k) {
            const std::string& place = topics_[t].places[k];
            if (place.rfind("ctx_", 0) == 0 && taken.insert(place + ".html").second) extras.push_back({t, k});
        }
    }
    // Popup topics' text, for the pages that open them in place.
    for (size_t t = 0; t < topics_.size(); ++t)
        if (popups[t].load(std::memory_order_relaxed)) extras.push_back({t, std::string::npos});
    const auto extra = [&](size_t n, std::string& fault) {
        const size_t t = extras[n].topic, k = extras[n].place;
        if (k == std::string::npos) {
            std::string body;
            if (!ReadSpool(topics_[t].at, topics_[t].headerSize + topics_[t].bodySize, body)) {
                fault = "can't read a local file";
                return false;
            }
            return site_.Write(PopupScriptFile(placed_[t].file), PopupScript(Resolve(body, t, popups)), fault);
        }
        const std::string to = Attr(placed_[t].file + "#" + placed_[t].ids[k]);
        std::string stub = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>";
        AppendText(stub, titles[t]);
        // The id of its name too, so that a link to name.html#name finds it here.
        stub += "</title><meta http-equiv=\"refresh\" content=\"0; url=" + to + "\"></head>\n<body><p id=\"" +
                topics_[t].places[k] + "\"><a href=\"" + to + "\">";
        AppendText(stub, titles[t]);
        stub += "</a></p></body></html>\n";
        return site_.Write(topics_[t].places[k] + ".html", stub, fault);
    };
    if (RunPageJobs(extras.size(), pageWorkers_, extra, why) < extras.size()) return false;

    // The topics that hold places, each once, as links.
    const auto topicLinks = [&](std::span<const uint32_t> places) {
        std::vector<TopicLink> links;
        std::vector<size_t> seen;
        for (const uint32_t target : places) {
            const size_t t = TopicAt(target);
            if (t >= topics_.size() || std::find(seen.begin(), seen.end(), t) != seen.end()) continue;
            seen.push_back(t);
            links.push_back({titles[t], placed_[t].file});
        }
        return links;
    };
    // The lists of related topics: a page each, and its text for the popup box.
    for (size_t n = 0; n < related_.size(); ++n) {
        const std::vector<TopicLink> links = topicLinks(related_.places(n));
        PageInfo page;
        page.file = RelatedLists::File(n);
        page.title = "Related Topics";
        page.body = RelatedLists::PageBody(links);
        if (!site_.Write(page.file, TopicPage(site, page), why) ||
            !site_.Write(PopupScriptFile(page.file), PopupScript(RelatedLists::PopupBody(links)), why))
            return false;
    }

    std::vector<KeywordEntry> keywords;
    for (size_t n = 0; n < model_.navigation.indexSize(); ++n) {
        const model::IndexEntry e = model_.navigation.indexEntry(n);
        KeywordEntry k;
        names8.Append(e.keyword, k.keyword);
        names8.Reset();
        k.topics = topicLinks(e.targets);
        if (k.topics.empty()) continue;
        keywords.push_back(std::move(k));
        ++stats_.keywords;
    }
    const std::string index = search.Script();
    stats_.searchBytes = int64_t(index.size());
    return site_.Write("index.html", ContentsPage(site), why) &&
           site_.Write("keywords.html", KeywordsPage(site, keywords), why) &&
           site_.Write("site.css", SiteStyle(), why) && site_.Write("help.css", HelpStyle(), why) &&
           site_.Write("site.js", SiteScript(), why) && site_.Write("search-index.js", index, why);
}

}  // namespace html
