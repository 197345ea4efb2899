#include "html/htmlwriter.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <unordered_set>

#include "html/escape.h"
#include "paludra.h"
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

HtmlWriter::HtmlWriter(Paludra& p, const model::HelpModel& model, SiteFolder& site)
    : p_(p), model_(model), site_(site), pictureFiles_(p) {}

HtmlWriter::~HtmlWriter() {
    if (spool_) std::fclose(spool_);
}

void HtmlWriter::Navigate() {
    nav_ = std::make_unique<model::NavigationCursor>(model_.navigation);
    decoder_.Open(model_.codePage);
    formatsUsed_.assign(model_.formats.size(), false);
}

void HtmlWriter::BeginText() {
    spool_ = p_.dos.CreateUnnamed();
    if (!spool_) Fail(p_, "Can't create local file. ('FILES=' in CONFIG.SYS too small ?)");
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
    nav_->AtRecord(record.topicOffset, due_);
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
        if (MacroLink(hotspot.operand)) {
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

namespace {

// The name and arguments of a macro call: `Name(arg, "arg", `arg')`, the
// first of a list separated by ';'. Quotes (", ` ') are taken off. False
// when it is no call.
bool SplitMacro(std::string_view text, std::string& name, std::vector<std::string>& args) {
    const size_t open = text.find('(');
    if (open == std::string_view::npos) return false;
    name.clear();
    for (char c : text.substr(0, open)) {
        if (c == ' ' || c == '\t') continue;
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
        name += char(c | 0x20);
    }
    args.assign(1, "");
    bool quoted = false;
    for (size_t i = open + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '`' || c == '\'') {
            quoted = c == '"' ? !quoted : c == '`';
            continue;
        }
        if (!quoted && c == ')') return true;
        if (!quoted && c == ',') {
            args.emplace_back();
            continue;
        }
        if (!quoted && (c == ' ' || c == '\t') && args.back().empty()) continue;
        args.back() += c;
    }
    return false;
}

}  // namespace

// The common macros that go to a topic become links: JumpId, PopupId,
// JumpHash, PopupHash, JumpContext, PopupContext (in this file or, by the
// context's hash, another), JumpKeyword and KLink (the keyword's first topic
// here, or the index page when it has several).
bool HtmlWriter::MacroLink(ByteSpan operand) {
    std::string_view text(reinterpret_cast<const char*>(operand.data()), operand.size());
    text = text.substr(0, text.find('\0'));
    std::string name;
    std::vector<std::string> args;
    if (!SplitMacro(text, name, args)) return false;
    const auto is = [&](const char* full, const char* abbreviation) { return name == full || name == abbreviation; };
    const bool popup = is("popupid", "pi") || is("popuphash", "ph") || is("popupcontext", "pc");
    const bool byName = is("jumpid", "ji") || is("popupid", "pi");
    const bool byHash = is("jumphash", "jh") || is("popuphash", "ph");
    const bool byMap = is("jumpcontext", "jc") || is("popupcontext", "pc");
    const bool byKeyword = is("jumpkeyword", "jk") || is("klink", "kl");
    const auto number = [](const std::string& s, uint32_t& v) {
        if (s.empty()) return false;
        char* end = nullptr;
        const long long n = std::strtoll(s.c_str(), &end, 0);
        v = uint32_t(n);
        return end && *end == '\0';
    };
    // The file named: none or this one, or another site beside this one.
    const std::string own = OtherSite(p_.docname);
    std::string file = args.size() >= 2 && !byKeyword ? OtherSite(args[0]) : "";
    if (is("klink", "kl")) file.clear();
    if (byName || byHash) {
        if (args.size() < 2) return false;
        uint32_t hash = 0;
        if (byName)
            hash = uint32_t(model::ContextHashOf(args[1]));
        else if (!number(args[1], hash))
            return false;
        if (!file.empty() && file != own) {
            const std::string href = OtherHref(nav_->FollowOtherFile(args[0], int32_t(hash)));
            if (href.empty()) return false;
            linkTag_ = LinkStart(href, false);
            return true;
        }
        const uint8_t op[4] = {uint8_t(hash), uint8_t(hash >> 8), uint8_t(hash >> 16), uint8_t(hash >> 24)};
        const model::Target target = nav_->Follow(Hotspot{uint8_t(popup ? 0xE2 : 0xE3), ByteSpan(op, 4)});
        if (target.kind != model::Target::Kind::Place) return false;
        linkTag_ = std::string("<a href=\"") + (popup ? kPopupMark : kLinkMark) + target.bookmark + kEndMark + "\"" +
                   (popup ? " class=\"popup\"" : "") + ">";
        return true;
    }
    if (byMap) {
        uint32_t id = 0;
        if (args.size() < 2 || !number(args[1], id) || (!file.empty() && file != own)) return false;
        linkTag_ = std::string("<a href=\"") + (popup ? kPopupMark : kLinkMark) + model::MapBookmark(int32_t(id)) +
                   kEndMark + "\"" + (popup ? " class=\"popup\"" : "") + ">";
        return true;
    }
    if (byKeyword) {
        const std::string& keywords = is("klink", "kl") ? args[0] : args.size() >= 2 ? args[1] : args[0];
        const std::string first = model::Folded(keywords.substr(0, keywords.find(';')));
        const model::NavigationPlan& plan = model_.navigation;
        for (size_t n = 0; n < plan.indexSize(); ++n) {
            const model::IndexEntry e = plan.indexEntry(n);
            if (model::Folded(e.keyword) != first || e.targets.empty()) continue;
            // One topic: a link to it; several: the index, which lists them.
            if (e.targets.size() == 1)
                linkTag_ = std::string("<a href=\"") + kOffsetMark + std::to_string(e.targets.front()) + kEndMark + "\">";
            else
                linkTag_ = "<a href=\"keywords.html\">";
            return true;
        }
    }
    return false;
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
        // A button shows its label; other windows their text.
        std::string label = r.window;
        if (!label.empty() && label.front() == '!') label = label.substr(1, label.find(',') - 1);
        scratch_.clear();
        decoder_.Append(label, scratch_);
        return placeholder(scratch_.empty() ? std::string("window") : scratch_);
    }
    const int32_t file = r.kind == pictures::Reference::Kind::File ? pictureFiles_.Offset(r.number) : -1;
    const auto known = file >= 0 ? pictureByFile_.find(file) : pictureByFile_.end();
    const Shown shown = known != pictureByFile_.end() ? known->second : ShowPicture(r);
    if (known == pictureByFile_.end() && file >= 0) pictureByFile_.emplace(file, shown);
    const PictureRef& ref = shown.ref;
    if (ref.src.empty()) return placeholder(ref.alt == "metafile" ? "metafile picture" : "picture");
    const char* side = r.placement == pictures::Placement::Left    ? "left"
                       : r.placement == pictures::Placement::Right ? "right"
                                                                    : nullptr;
    if (side) Out() += std::string("<span class=\"float-") + side + "\">";
    std::string markup = html::Picture(ref, ++pictureNumber_);
    for (size_t k = 0; k < shown.areaLinks.size(); ++k) {
        const std::string placeholder = "href=\"#area-" + std::to_string(k) + "\"";
        const size_t at = markup.find(placeholder);
        if (at != std::string::npos) markup.replace(at, placeholder.size(), "href=\"" + shown.areaLinks[k] + "\"");
    }
    Out() += markup;
    if (side) Out() += "</span>";
}

// Decodes a picture, stores its PNG once, and makes the areas of its
// hotspot regions: jumps and popups link as their hotspots in the text do;
// macros get no area.
HtmlWriter::Shown HtmlWriter::ShowPicture(const pictures::Reference& r) {
    Shown shown;
    PictureRef& ref = shown.ref;
    std::vector<uint8_t> file;
    pictures::Refusal why = pictures::Refusal::None;
    if (r.kind == pictures::Reference::Kind::File) file = pictureFiles_.Read(r.number, why);
    const std::span<const uint8_t> container =
        r.kind == pictures::Reference::Kind::File ? std::span<const uint8_t>(file) : r.container;
    if (why == pictures::Refusal::None) {  // each picture is charged the most it may unpack
        if (!budgetLeft_) budgetLeft_ = pictures::DecodeBudget(p_.HelpFile);
        const uint64_t work = pictures::UnpackWork(container);
        if (work > *budgetLeft_) why = pictures::Refusal::Budget;
        else *budgetLeft_ -= work;
    }
    pictures::Decoded decoded;
    if (why == pictures::Refusal::None)
        decoded = pictures::DecodeContainer(container);
    else
        decoded.refusal = why;
    if (!decoded.ok() || decoded.picture.format != pictures::Format::Png) {
        ref.alt = decoded.ok() ? "metafile" : pictures::RefusalText(decoded.refusal);
        return shown;
    }
    const pictures::Picture& pic = decoded.picture;
    auto stored = pictureByHash_.find(pic.hash);
    if (stored == pictureByHash_.end()) {
        const std::string name = "pictures/p" + std::to_string(pictureByHash_.size() + 1) + ".png";
        std::string fault;
        const std::string_view bytes(reinterpret_cast<const char*>(pic.bytes.data()), pic.bytes.size());
        if (!site_.Write(name, bytes, fault)) Fail(p_, ("Can't write " + p_.docname + ": " + fault + "!").c_str());
        stored = pictureByHash_.emplace(pic.hash, name).first;
        ++stats_.pictureFiles;
    }
    ref.src = stored->second;
    ref.pixelWidth = int(pic.width);
    ref.pixelHeight = int(pic.height);
    // The size shown follows the picture's resolution: 9525 EMU to a CSS pixel.
    ref.width = int(std::clamp<int64_t>(pic.widthEmu / 9525, 1, 10000));
    ref.height = int(std::clamp<int64_t>(pic.heightEmu / 9525, 1, 10000));
    ref.alt = "Picture";
    if (!nav_) return shown;
    for (const pictures::Region& region : pictures::Regions(container)) {
        const uint8_t code = region.code & ~0x04;  // 0xE6, 0xE7: without a frame
        if (code != 0xE2 && code != 0xE3) continue;
        const uint8_t operand[4] = {uint8_t(region.hash), uint8_t(region.hash >> 8), uint8_t(region.hash >> 16),
                                    uint8_t(region.hash >> 24)};
        const model::Target target = nav_->Follow(Hotspot{code, ByteSpan(operand, 4)});
        if (target.kind != model::Target::Kind::Place) continue;
        const bool popup = code == 0xE2;
        MapArea area;
        area.left = region.x;
        area.top = region.y;
        area.right = region.x + region.width;
        area.bottom = region.y + region.height;
        area.popup = popup;
        area.href = "#area-" + std::to_string(shown.areaLinks.size());
        scratch_.clear();
        decoder_.Append(region.target, scratch_);
        decoder_.Reset();
        area.alt = scratch_.empty() ? (popup ? "Popup" : "Jump") : scratch_;
        ref.areas.push_back(std::move(area));
        shown.areaLinks.push_back((popup ? kPopupMark : kLinkMark) + target.bookmark + kEndMark);
        ++stats_.areas;
    }
    return shown;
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
        Fail(p_, "Can't write local file!");
    spoolSize_ += t->headerSize + t->bodySize;
    header_.clear();
    body_.clear();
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

bool HtmlWriter::ReadSpool(int64_t at, int64_t n, std::string& out) {
    out.resize(size_t(n));
    if (n == 0) return true;
    if (std::fseek(spool_, long(at), SEEK_SET) != 0) return false;
    return std::fread(out.data(), 1, size_t(n), spool_) == size_t(n);
}

std::string HtmlWriter::Resolve(std::string_view markup, size_t topic) {
    std::string out;
    out.reserve(markup.size() + markup.size() / 8);
    size_t i = 0;
    while (i < markup.size()) {
        const size_t mark = markup.find_first_of("\x01\x03\x04\x05", i);
        if (mark == std::string_view::npos) {
            out.append(markup.substr(i));
            break;
        }
        out.append(markup.substr(i, mark - i));
        const size_t end = markup.find(kEndMark, mark);
        if (end == std::string_view::npos) break;  // never so: the writer closes every marker
        const std::string name(markup.substr(mark + 1, end - mark - 1));
        i = end + 1;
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
        if (markup[mark] == kPopupMark) topics_[target].popupTarget = true;
        if (target != topic || markup[mark] == kPopupMark) out += placed_[target].file;
        out += "#" + placed_[target].ids[id];
    }
    return out;
}

bool HtmlWriter::Finish(std::string& why) {
    EndTopic();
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
    site.title = model_.title.value_or(p_.docname);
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

    std::vector<std::string> titles(topics_.size());
    for (size_t t = 0; t < topics_.size(); ++t) {
        titles[t] = PageTitle(t);
        search_.Name(t, placed_[t].file, titles[t]);
    }
    const auto linkTo = [&](uint32_t offset) {
        TopicLink link;
        if (offset == TopicHeader::kNoTopic) return link;
        const size_t t = TopicAt(offset);
        if (t < topics_.size() && topics_[t].offset == offset) link = {titles[t], placed_[t].file};
        return link;
    };

    std::string header, body;
    for (size_t t = 0; t < topics_.size(); ++t) {
        const Topic& topic = topics_[t];
        if (!ReadSpool(topic.at, topic.headerSize, header) || !ReadSpool(topic.at + topic.headerSize, topic.bodySize, body)) {
            why = "can't read a local file";
            return false;
        }
        PageInfo page;
        page.file = placed_[t].file;
        page.title = titles[t];
        page.header = Resolve(header, t);
        page.body = Resolve(body, t);
        page.previous = linkTo(topic.browseBack);
        page.next = linkTo(topic.browseNext);
        if (!site_.Write(page.file, TopicPage(site, page), why)) return false;
        ++stats_.pages;
    }
    // A context that does not name its topic's page gets a page of its name
    // that leads on to its place, so that other sites can link to any
    // context by its name alone.
    std::unordered_set<std::string> taken;
    for (const Placed& pl : placed_) taken.insert(pl.file);
    for (size_t t = 0; t < topics_.size(); ++t) {
        for (size_t k = 0; k < topics_[t].places.size(); ++k) {
            const std::string& place = topics_[t].places[k];
            if (place.rfind("ctx_", 0) != 0) continue;
            const std::string file = place + ".html";
            if (!taken.insert(file).second) continue;
            const std::string to = Attr(placed_[t].file + "#" + placed_[t].ids[k]);
            std::string stub = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>";
            AppendText(stub, titles[t]);
            // The id of its name too, so that a link to name.html#name finds it here.
            stub += "</title><meta http-equiv=\"refresh\" content=\"0; url=" + to + "\"></head>\n<body><p id=\"" + place +
                    "\"><a href=\"" + to + "\">";
            AppendText(stub, titles[t]);
            stub += "</a></p></body></html>\n";
            if (!site_.Write(file, stub, why)) return false;
        }
    }
    // Popup topics' text, for the pages that open them in place.
    for (size_t t = 0; t < topics_.size(); ++t) {
        const Topic& topic = topics_[t];
        if (!topic.popupTarget) continue;
        if (!ReadSpool(topic.at, topic.headerSize + topic.bodySize, body)) {
            why = "can't read a local file";
            return false;
        }
        if (!site_.Write(PopupScriptFile(placed_[t].file), PopupScript(Resolve(body, t)), why)) return false;
    }

    std::vector<KeywordEntry> keywords;
    for (size_t n = 0; n < model_.navigation.indexSize(); ++n) {
        const model::IndexEntry e = model_.navigation.indexEntry(n);
        KeywordEntry k;
        names8.Append(e.keyword, k.keyword);
        names8.Reset();
        std::vector<size_t> seen;
        for (const uint32_t target : e.targets) {
            const size_t t = TopicAt(target);
            if (t >= topics_.size() || std::find(seen.begin(), seen.end(), t) != seen.end()) continue;
            seen.push_back(t);
            k.topics.push_back({titles[t], placed_[t].file});
        }
        if (k.topics.empty()) continue;
        keywords.push_back(std::move(k));
        ++stats_.keywords;
    }
    const std::string index = search_.Script();
    stats_.searchBytes = int64_t(index.size());
    return site_.Write("index.html", ContentsPage(site), why) &&
           site_.Write("keywords.html", KeywordsPage(site, keywords), why) &&
           site_.Write("site.css", SiteStyle(), why) && site_.Write("help.css", HelpStyle(), why) &&
           site_.Write("site.js", SiteScript(), why) && site_.Write("search-index.js", index, why);
}

}  // namespace html
