// The document part as the walk's events come: paragraphs opened at their
// first content with the properties of their block, runs with the
// properties of their |FONT descriptor, tables row by row.
#include "docx/docxwriter.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "docx/navigation.h"
#include "docx/elements.h"
#include "writerrun.h"

namespace {

constexpr const char* kMainNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr const char* kXmlDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kWordType = "application/vnd.openxmlformats-officedocument.wordprocessingml.";

// Hotspot text is dark green and underlined, as in the Word document,
// except for the codes that keep the author's formatting.
bool StyledHotspot(uint8_t code) {
    const HotspotCode* h = FindHotspotCode(code);
    return h && h->styled;
}

// Run properties come in five variants per descriptor: as the font has
// them, as hotspot text, as the hotspot text of a link, and the last two
// for a pop-up, whose underline is dotted.
constexpr size_t kVariants = 5;

bool PopupHotspot(uint8_t code) {
    const HotspotCode* h = FindHotspotCode(code);
    return h && h->popup;
}

// A title paragraph of the author's as a heading: its runs keep their face
// (and a link its style); the heading's style gives the rest of its look.
// forms gives the heading's form of the run properties the writer made.
void HeadingRuns(std::string& xml, const std::unordered_map<std::string, std::string>& forms) {
    std::string out;
    out.reserve(xml.size());
    for (size_t at = 0;;) {
        const size_t open = xml.find("<w:rPr>", at);
        if (open == std::string::npos) {
            out.append(xml, at, std::string::npos);
            break;
        }
        const size_t close = xml.find("</w:rPr>", open);
        if (close == std::string::npos) {
            out.append(xml, at, std::string::npos);
            break;
        }
        out.append(xml, at, open - at);
        const auto form = forms.find(xml.substr(open, close + 8 - open));
        if (form != forms.end()) {
            out += form->second;
            at = close + 8;
            continue;
        }
        std::string kept;
        for (const char* child : {"<w:rStyle ", "<w:rFonts "}) {
            const size_t c = xml.find(child, open);
            if (c != std::string::npos && c < close) kept.append(xml, c, xml.find("/>", c) + 2 - c);
        }
        if (!kept.empty()) out += "<w:rPr>" + kept + "</w:rPr>";
        at = close + 8;
    }
    xml = std::move(out);
}

const char* FamilyName(uint8_t family) {
    switch (family) {
    case 1: return "modern";
    case 2: return "roman";
    case 3: return "swiss";
    case 4: return "script";
    case 5: return "decorative";
    default: return "auto";
    }
}

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void Hex(std::string& out, const uint8_t rgb[3]) {
    static const char digits[] = "0123456789ABCDEF";
    for (int k = 0; k < 3; ++k) {
        out += digits[rgb[k] >> 4];
        out += digits[rgb[k] & 15];
    }
}

std::string Num(int64_t v) { return std::to_string(v); }

// The page: A4, margins of an inch.
docx::Element Section() {
    return docx::Element("w:sectPr")
        .Add(docx::Element("w:pgSz").Attr("w:w", 11906).Attr("w:h", 16838))
        .Add(docx::Element("w:pgMar").Attr("w:top", 1440).Attr("w:right", 1440).Attr("w:bottom", 1440).Attr("w:left", 1440)
                 .Attr("w:header", 720).Attr("w:footer", 720).Attr("w:gutter", 0));
}

// A page break, a run of its own.
docx::Element PageBreak() { return docx::Element("w:r").Add(docx::Element("w:br").Attr("w:type", "page")); }

// A heading of the document's own on a new page: a paragraph of its style with one run.
docx::Element HeadingParagraph(const std::string& style, std::string_view text) {
    docx::Properties p(docx::Properties::Of::Paragraph);
    p.Set("w:pStyle").Attr("w:val", style);
    p.Set("w:pageBreakBefore");
    return docx::Element("w:p").Add(p).Add(docx::Element("w:r").Add(docx::Element("w:t").Text(text)));
}
constexpr int64_t kTextHeight = 16838 - 2 * 1440;

}  // namespace

DocxWriter::DocxWriter(WriterRun& run, const model::HelpModel& model, Package& package)
    : run_(run), model_(model), package_(package), pictures_(run, model, package), tap_(pictures_), body_(tap_) {}

void DocxWriter::BeginText() {
    decoder_.Open(model_.codePage);
    runProps_.assign(kVariants * (model_.formats.size() + 1), std::nullopt);
    facesUsed_.assign(model_.faces.size(), false);
    font_ = model_.formats.empty() ? -1 : 0;

    if (nav_)
        for (docx::Style& s : docx::Navigation::Styles()) AddStyle(std::move(s));
    package_.Relate("", std::string(kRelType) + "officeDocument", docx::kDocumentPart);
    package_.BeginBulkPart(docx::kDocumentPart, std::string(kWordType) + "document.main+xml");
    body_.Raw(kXmlDecl)
        .Raw("<w:document")
        .Attr("xmlns:w", kMainNs)
        .Attr("xmlns:r", kRelNs)
        .Attr("xmlns:wp", "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing")
        .Attr("xmlns:a", "http://schemas.openxmlformats.org/drawingml/2006/main")
        .Attr("xmlns:pic", "http://schemas.openxmlformats.org/drawingml/2006/picture")
        .Raw("><w:body>");
    if (prologue) prologue(body_);
    if (nav_) {
        // The text goes to a file of its own until the headings it shows
        // and their pages are known.
        body_.Flush();
        spill_.reset(run_.CreateUnnamed());
        if (!spill_) run_.Fail("Can't create a temporary file!");
        package_.HoldBulk(spill_.get());
    }
}

void DocxWriter::EndText() {
    CloseRun();
    CloseTable();
    if (paraOpen_) EndParagraph();
    HeadingAlone();
    if (nav_) {
        if (!pending_.empty()) EndParagraph();
        PopupsAfterText();
        nav_->Rest();
        if (!pending_.empty()) EndParagraph();
        // Links to places the text never reached land at its end.
        const std::vector<std::string> unlanded = nav_->Unlanded();
        if (!unlanded.empty()) {
            body_.Raw("<w:p>");
            WriteMarks(unlanded);
            body_.Raw("</w:p>");
            lastWasTable_ = bodyEmpty_ = false;
        }
    }
    // The body ends with a paragraph, also after a table.
    if (lastWasTable_ || bodyEmpty_) EmptyParagraph();
    if (spill_) ContentsBeforeText();
    if (epilogue) epilogue(body_);
    docx::ElementWriter(body_).Put(Section());
    body_.Raw("</w:body></w:document>");
    body_.Flush();
    pictures_.Settle();
    package_.EndPart();
}

// Topics are apart: an open paragraph ends. Then a page break before the
// next paragraph, or two plain paragraph ends as in the Word document.
void DocxWriter::TopicBreak(TopicSeparator separator) {
    CloseTable();
    hotspot_ = 0;
    const bool open = paraOpen_;
    if (open) EndParagraph();
    link_.clear();
    HeadingAlone();
    separator_ = separator;
    separatorAfterOpen_ = open;
    // With navigation the topic's start decides where it goes.
    if (!nav_) Separate();
}

void DocxWriter::Separate() {
    if (!separator_) return;
    const TopicSeparator separator = *separator_;
    separator_.reset();
    if (inPopups_) {
        // Gathered topics stand apart by an empty paragraph.
        if (popupTopics_ > 1) EmptyParagraph();
        return;
    }
    if (separator == TopicSeparator::PageBreak) {
        pageBreak_ = true;
        NewPage();
    }
    if (separator == TopicSeparator::Paragraphs)
        for (int k = separatorAfterOpen_ ? 1 : 2; k > 0; --k) EmptyParagraph();
}

void DocxWriter::ToPopups(bool popup) {
    if (popup) ++popupTopics_;
    if (popup == inPopups_) return;
    // The pictures placed so far are settled in the stream they belong to.
    body_.Flush();
    pictures_.Settle();
    if (popup && !popups_) {
        popups_.reset(run_.CreateUnnamed());
        if (!popups_) run_.Fail("Can't create a temporary file!");
    }
    package_.Divert(popup ? popups_.get() : nullptr);
    inPopups_ = popup;
    std::swap(page_, otherPage_);
    std::swap(pageUsed_, otherUsed_);
    if (nav_) nav_->SetPage(page_, inPopups_);
}

// The gathered topics after the text, under a heading of their own on a
// new page.
void DocxWriter::PopupsAfterText() {
    if (!popups_) return;
    ToPopups(false);
    const std::string cant = "Can't write " + run_.documentName() + "!";
    FILE* f = popups_.get();
    if (!package_.divertedOk() || !run_.Rewind(f)) run_.Fail(cant.c_str());
    // Topics with nothing to show (an empty last topic) leave their bookmarks only.
    if (popupsShow_) docx::ElementWriter(body_).Put(HeadingParagraph("PopupTopics", "Pop-up topics"));
    char buffer[1 << 16];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) body_.Raw(std::string_view(buffer, n));
    if (std::ferror(f)) run_.Fail(cant.c_str());
    popups_.reset();
    if (nav_) nav_->PopupsFrom(page_ + (pageUsed_ > 0 ? 1 : 0));
    lastWasTable_ = false;
}

void DocxWriter::TextRecord(const TextRecordStart& record) {
    Separate();
    if (!record.table) CloseTable();
    decoder_.Reset();
    if (!nav_) return;
    nav_->AtRecord(record.topicOffset, pending_, record.topicLength);
    if (paraOpen_ && !pending_.empty()) Bookmarks();
}

// The debug trace shows the lengths in the document's twips.
void DocxWriter::Paragraph(const ParaBlock& block) {
    RecentPara& recent = RecentParaProps(block);
    para_ = &recent;
    paraProps_ = &recent.props;
    paraXml_ = &recent.xml;
    if (!run_.debug()) return;
    ParagraphTrace trace;
    const int16_t values[6] = {block.spaceBefore, block.spaceAfter, block.lineSpacing,
                               block.leftIndent,  block.rightIndent, block.firstIndent};
    for (int k = 0; k < 6; ++k) {
        trace.given[k] = block.flags & (0x0002 << k);
        trace.length[k] = model_.Twips(values[k]);
    }
    trace.bordered = block.flags & 0x0100;
    trace.border = block.border;
    if (block.flags & 0x0200) {
        trace.tabs = ParagraphTrace::Tabs::Listed;
        for (int k = 0; k < block.tabCount; ++k) trace.stops.push_back(model_.Twips(block.tabs[k].position));
    }
    PrintParagraphTrace(run_.console(), trace);
}

docx::Properties DocxWriter::ParaProps(const ParaBlock& b) const {
    docx::Properties x(docx::Properties::Of::Paragraph);
    const auto len = [&](int16_t v) { return docx::Clamped(model_.Twips(v)); };
    if ((b.flags & 0x0100) && (b.border & 0x1F)) {
        const char* style = (b.border & 0x40) ? "double" : (b.border & 0x20) ? "thick" : "single";
        const char* size = (b.border & 0x20) ? "12" : "4";
        docx::Element& border = x.Set("w:pBdr");
        static const char* const sides[4] = {"w:top", "w:left", "w:bottom", "w:right"};
        for (int k = 0; k < 4; ++k) {
            if (!(b.border & 0x01) && !(b.border & (0x02 << k))) continue;
            border.Add(docx::Element(sides[k]).Attr("w:val", style).Attr("w:sz", size).Attr("w:space", "1").Attr("w:color", "auto"));
        }
    }
    if (b.tabCount > 0) {
        docx::Element& tabs = x.Set("w:tabs");
        for (int k = 0; k < b.tabCount; ++k) {
            const TabStop& t = b.tabs[k];
            const char* type = t.type == 1 ? "right" : t.type == 2 ? "center" : "left";
            tabs.Add(docx::Element("w:tab").Attr("w:val", type).Attr("w:pos", len(int16_t(t.position))));
        }
    }
    if ((b.flags & 0x0002) || (b.flags & 0x0004) || ((b.flags & 0x0008) && b.lineSpacing != 0)) {
        docx::Element& spacing = x.Set("w:spacing");
        if (b.flags & 0x0002) spacing.Attr("w:before", std::max(0, len(b.spaceBefore)));
        if (b.flags & 0x0004) spacing.Attr("w:after", std::max(0, len(b.spaceAfter)));
        if ((b.flags & 0x0008) && b.lineSpacing != 0)
            spacing.Attr("w:line", std::abs(len(b.lineSpacing))).Attr("w:lineRule", b.lineSpacing < 0 ? "exact" : "atLeast");
    }
    if (b.flags & 0x0070) {
        docx::Element& ind = x.Set("w:ind");
        if (b.flags & 0x0010) ind.Attr("w:left", len(b.leftIndent));
        if (b.flags & 0x0020) ind.Attr("w:right", len(b.rightIndent));
        if (b.flags & 0x0040) {
            const int32_t first = len(b.firstIndent);
            if (first < 0)
                ind.Attr("w:hanging", -first);
            else
                ind.Attr("w:firstLine", first);
        }
    }
    if (b.centred())
        x.Set("w:jc").Attr("w:val", "center");
    else if (b.rightAligned())
        x.Set("w:jc").Attr("w:val", "right");
    return x;
}

bool DocxWriter::ParaKey::operator==(const ParaKey& o) const {
    return std::memcmp(head, o.head, sizeof head) == 0 && std::memcmp(tabs, o.tabs, head[8] * sizeof tabs[0]) == 0;
}

DocxWriter::RecentPara& DocxWriter::RecentParaProps(const ParaBlock& b) {
    ParaKey key;
    const int16_t lengths[6] = {b.spaceBefore, b.spaceAfter, b.lineSpacing, b.leftIndent, b.rightIndent, b.firstIndent};
    key.head[0] = b.flags;
    key.head[1] = b.border;
    for (int k = 0; k < 6; ++k) key.head[2 + k] = uint16_t(lengths[k]);
    const int count = std::min<int>(b.tabCount, kMaxTabStops);
    key.head[8] = uint16_t(count);
    for (int k = 0; k < count; ++k) key.tabs[k] = b.tabs[k].position | uint32_t(b.tabs[k].type) << 16;
    for (RecentPara& r : recentParas_)
        if (r.used && r.key == key) return r;
    RecentPara& r = recentParas_[nextRecent_];
    nextRecent_ = (nextRecent_ + 1) % std::size(recentParas_);
    r.key = key;
    r.props = ParaProps(b);
    r.propsXml = r.props.Xml();
    r.xml.clear();
    const auto len = [&](uint16_t flag, int16_t v) { return (b.flags & flag) ? docx::Clamped(model_.Twips(v)) : 0; };
    r.left = len(0x0010, b.leftIndent);
    r.right = len(0x0020, b.rightIndent);
    r.first = len(0x0040, b.firstIndent);
    r.used = true;
    return r;
}

// The slot of the run properties in force: the current descriptor's, with
// the hotspot styling when a styled hotspot is open.
size_t DocxWriter::RunSlot() const {
    const size_t variant =
        StyledHotspot(hotspot_) ? (link_.empty() ? 1 : 2) + (PopupHotspot(hotspot_) ? 2 : 0) : 0;
    return (font_ < 0 ? runProps_.size() - kVariants : kVariants * size_t(font_)) + variant;
}

const std::string& DocxWriter::RunProps(size_t slot) {
    std::optional<std::string>& built = runProps_[slot];
    if (built) return *built;
    const size_t variant = slot % kVariants;
    const bool styled = variant != 0, link = variant == 2 || variant == 4, popup = variant >= 3;
    const int font = slot >= runProps_.size() - kVariants ? -1 : int(slot / kVariants);
    // The link's style goes first; the rest becomes a character style based on it.
    docx::Properties x(docx::Properties::Of::Run), heading(docx::Properties::Of::Run);
    const char* linkStyle = link ? (popup ? "PopupLink" : "Hyperlink") : "";
    if (link) heading.Set("w:rStyle").Attr("w:val", linkStyle);
    const model::CharFormat plain;
    const model::CharFormat& f = font >= 0 ? model_.formats[size_t(font)] : plain;
    if (font >= 0) {
        const int face = f.face;
        facesUsed_[size_t(face)] = true;
        // The face and size of descriptor 0 are the document's defaults.
        if (face != model_.formats[0].face) {
            const std::string& name = model_.faces[size_t(face)].name;
            for (docx::Properties* p : {&x, &heading}) {
                docx::Element& fonts = p->Set("w:rFonts").Attr("w:ascii", name).Attr("w:hAnsi", name);
                if (model_.eastAsian) fonts.Attr("w:eastAsia", EastAsiaFace(name));
            }
        }
        if (f.halfPoints > 0 && f.halfPoints != DefaultSize()) x.Set("w:sz").Attr("w:val", f.halfPoints);
    }
    if (f.bold) x.Set("w:b");
    if (f.italic) x.Set("w:i");
    if (f.smallCaps) x.Set("w:smallCaps");
    if (f.strike) x.Set("w:strike");
    // A link's style gives it the hotspot's colour and underline.
    if (styled) {
        if (!link) {
            x.Set("w:color").Attr("w:val", "008000");
            x.Set("w:u").Attr("w:val", popup ? "dotted" : "single");
        }
    } else {
        if (f.coloured()) {
            std::string rgb;
            Hex(rgb, f.rgb);
            x.Set("w:color").Attr("w:val", rgb);
        }
        if (f.underline) x.Set("w:u").Attr("w:val", f.doubleUnderline ? "double" : "single");
    }
    built = derived_.RunRef(x, linkStyle);
    headingRuns_.emplace(*built, heading.Xml());
    return *built;
}

void DocxWriter::BeginRun() {
    OpenParagraph();
    if (!link_.empty() && !linkOpen_) {
        CloseRun();
        body_.Raw(link_);
        linkOpen_ = true;
    }
    const size_t slot = RunSlot();
    if (runOpen_ && slot == runSlot_) return;
    CloseRun();
    const std::string& props = RunProps(slot);
    body_.Raw("<w:r>");
    body_.Raw(props);
    runOpen_ = true;
    runSlot_ = slot;
    ++stats_.runs;
}

// Blanks at either end of a text element, or two together, are kept only
// when it says so.
void DocxWriter::OpenText(std::string_view piece) {
    CloseText();
    body_.Raw(XmlOut::KeepsBlanks(piece) ? "<w:t xml:space=\"preserve\">" : "<w:t>");
    textOpen_ = true;
}

void DocxWriter::CloseText() {
    if (!textOpen_) return;
    body_.Raw("</w:t>");
    textOpen_ = false;
}

void DocxWriter::CloseRun() {
    if (!runOpen_) return;
    CloseText();
    body_.Raw("</w:r>");
    runOpen_ = false;
}

// A run element other than text: a tab, a break, a symbol.
void DocxWriter::RunContent(std::string_view markup) {
    BeginRun();
    CloseText();
    body_.Raw(markup);
}

void DocxWriter::OpenParagraph() {
    if (paraOpen_) return;
    CloseRun();
    if (tableOpen_ && !rowOpen_) CloseTable();
    if (titleDue_ && !cellOpen_) return HoldParagraph();
    // A paragraph names the style of its properties; a heading keeps them as its own.
    if (para_ && para_->xml.empty()) para_->xml = derived_.ParagraphRef(para_->props, para_->propsXml);
    body_.Raw("<w:p>").Raw(*paraXml_);
    if (pageBreak_ && !cellOpen_) {
        docx::ElementWriter(body_).Put(PageBreak());
        pageBreak_ = false;
    }
    paraOpen_ = true;
    if (!pending_.empty()) Bookmarks();
}

void DocxWriter::EndParagraph() {
    OpenParagraph();
    CloseLink();
    if (holding_) Decide(ShowsTitle());
    body_.Raw("</w:p>");
    paraOpen_ = false;
    AdvanceParagraph();
    if (nav_) nav_->ParagraphEnded();
    ++stats_.paragraphs;
    lastWasTable_ = bodyEmpty_ = false;
    if (cellOpen_) cellHasParagraph_ = true;
}

void DocxWriter::EmptyParagraph() {
    CloseRun();
    HeadingAlone();
    if (pageBreak_) {
        OpenParagraph();
        EndParagraph();
        return;
    }
    body_.Raw("<w:p/>");
    AdvanceParagraph();
    ++stats_.paragraphs;
    lastWasTable_ = bodyEmpty_ = false;
    if (cellOpen_) cellHasParagraph_ = true;
}

// Text is cut where a place falls due inside it.
void DocxWriter::Text(uint32_t at, ByteSpan bytes) {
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

void DocxWriter::NonBreakingHyphenText() {
    OpenText("");
    body_.Raw("\xE2\x80\x91");  // U+2011
}

// Tabs in the text are tab characters of the document.
template <class Piece>
void DocxWriter::TextAndTabs(std::string_view s, Piece&& piece) {
    while (!s.empty()) {
        const size_t tab = std::min(s.find('\t'), s.size());
        if (tab > 0) piece(s.substr(0, tab));
        if (tab == s.size()) break;
        RunContent("<w:tab/>");
        s.remove_prefix(tab + 1);
    }
}

void DocxWriter::TextPiece(ByteSpan bytes) {
    if (bytes.empty()) return;
    const int64_t before = stats_.characters;
    stats_.characters += int64_t(bytes.size());
    paraChars_ += int64_t(bytes.size());
    if (inPopups_) popupsShow_ = true;
    // A progress mark for every 8192 characters.
    for (int64_t k = before / 8192; k < stats_.characters / 8192; ++k) std::fputc('.', run_.console());
    std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    OpenParagraph();
    HeldText(s);
    const model::Face* face = font_ < 0 ? nullptr : &model_.faces[size_t(model_.formats[size_t(font_)].face)];
    // A lead byte kept for the text's code page has no trail byte in a
    // symbol face.
    if (face && face->kind != model::Face::Text) decoder_.Reset();
    if (face && face->kind == model::Face::Dingbats) {
        // Characters of a dingbat font are symbols of that font.
        std::string name;
        XmlOut::AppendEscaped(name, face->name, true);
        static const char digits[] = "0123456789ABCDEF";
        for (const char c : s) {
            const uint8_t b = uint8_t(c);
            const char code[5] = {'F', '0', digits[b >> 4], digits[b & 15], 0};
            RunContent("<w:sym w:font=\"" + name + "\" w:char=\"" + code + "\"/>");
        }
        nonBreakingHyphen_ = false;
        return;
    }
    const bool hyphen = nonBreakingHyphen_ && s.front() == '-';
    nonBreakingHyphen_ = false;
    if (hyphen) s.remove_prefix(1);
    const bool symbol = face && face->kind == model::Face::Symbol;
    if (!symbol && decoder_.codePage() == 1252) {
        BeginRun();
        if (hyphen) NonBreakingHyphenText();
        return TextAndTabs(s, [this](std::string_view piece) {
            OpenText(piece);
            body_.Escaped([&](std::string& out) { AppendXml1252(out, piece); });
        });
    }
    // Decoded whole, so that no character is cut; a tab byte is never part
    // of one. A lead byte alone waits for its trail byte, in no run yet.
    scratch_.clear();
    if (symbol)
        TextDecoder::AppendSymbol(s, scratch_);
    else
        decoder_.Append(s, scratch_);
    if (scratch_.empty() && !hyphen) return;
    BeginRun();
    if (hyphen) NonBreakingHyphenText();
    TextAndTabs(scratch_, [this](std::string_view piece) {
        OpenText(piece);
        body_.Text(piece);
    });
}

void DocxWriter::Font(uint32_t at, uint16_t descriptor) {
    Reach(at);
    if (descriptor < model_.formats.size()) font_ = descriptor;
}

void DocxWriter::LineBreak(uint32_t at) {
    Reach(at);
    OpenParagraph();
    HeldText(" ");
    RunContent("<w:br/>");
}

void DocxWriter::ParagraphEnd(uint32_t at) {
    Reach(at);
    decoder_.Reset();
    EndParagraph();
}

void DocxWriter::Tab(uint32_t at) {
    Reach(at);
    OpenParagraph();
    HeldText(" ");
    RunContent("<w:tab/>");
}

void DocxWriter::NonBreakingSpace(uint32_t at) {
    Reach(at);
    OpenParagraph();
    HeldText(" ");
    RunContent("<w:t>\xC2\xA0</w:t>");
}

void DocxWriter::NonBreakingHyphen(uint32_t at) {
    Reach(at);
    nonBreakingHyphen_ = true;
}

// A hotspot that leads somewhere is a link around everything in it.
void DocxWriter::HotspotStart(uint32_t at, const Hotspot& hotspot) {
    Reach(at);
    hotspot_ = hotspot.code;
    if (!nav_) return;
    CloseLink();
    link_ = nav_->LinkFor(hotspot, package_);
}

void DocxWriter::HotspotEnd(uint32_t at) {
    Reach(at);
    hotspot_ = 0;
    CloseLink();
    link_.clear();
}

void DocxWriter::FormatsEnd(uint32_t at) {
    Reach(at);
    decoder_.Reset();
    hotspot_ = 0;
    CloseLink();
    link_.clear();
}

// A picture is a run of its own (readers take a run with a drawing for
// the drawing alone) with the properties in force: inside a hotspot, part
// of it. A paragraph with a picture is not a title: a held one goes on at
// once, so that the picture takes its place among its bytes.
void DocxWriter::Picture(uint32_t at, const ::Picture& picture) {
    Reach(at);
    CloseRun();
    OpenParagraph();
    if (inPopups_) popupsShow_ = true;
    if (holding_) Decide(false);
    if (ButtonLink(picture)) return;
    RunContent("");
    pictures_.Place(picture, body_, PictureWidth());
    CloseRun();
}

// A button whose macro leads somewhere is a link showing its label.
bool DocxWriter::ButtonLink(const ::Picture& picture) {
    const std::string& window = picture.reference.window;
    if (!nav_ || picture.reference.kind != pictures::Reference::Kind::Window || window.size() < 2 || window[0] != '!' ||
        !link_.empty())
        return false;
    const size_t comma = window.find(',');
    if (comma == std::string::npos) return false;
    bool popup = false;
    const std::string tag = nav_->ButtonLink(std::string_view(window).substr(comma + 1), package_, popup);
    if (tag.empty()) return false;
    std::string label;
    TextDecoder(decoder_.codePage()).Append(std::string_view(window).substr(1, comma - 1), label);
    CloseRun();
    body_.Raw(tag).Raw(popup ? "<w:r><w:rPr><w:rStyle w:val=\"PopupLink\"/></w:rPr><w:t xml:space=\"preserve\">"
                             : "<w:r><w:rPr><w:rStyle w:val=\"Hyperlink\"/></w:rPr><w:t xml:space=\"preserve\">");
    body_.Text("[" + (label.empty() ? std::string("\xC2\xBB") : label) + "]").Raw("</w:t></w:r></w:hyperlink>");
    return true;
}

// The text width, or the cell's less its margins, less the paragraph's
// indents on its widest-indented line; a quarter inch at least.
int32_t DocxWriter::PictureWidth() const {
    constexpr int32_t kCellMargins = 2 * 108;
    int64_t width = cellOpen_ ? int64_t(CellWidth(column_)) - kCellMargins : int64_t(docx::kTextWidth);
    if (para_) width -= int64_t(std::max(para_->left, para_->left + para_->first)) + para_->right;
    return int32_t(std::clamp<int64_t>(width, 360, docx::kTextWidth));
}

// Rows of one layout form one table; a row of another layout starts a new
// table, after a paragraph that keeps the two apart.
void DocxWriter::TableRow(const ColumnLayout& layout) {
    decoder_.Reset();
    if (paraOpen_) EndParagraph();
    const auto same = [&](const ColumnLayout& a, const ColumnLayout& b) {
        if (a.kind != b.kind || a.columns != b.columns || a.defaultWidth != b.defaultWidth) return false;
        for (int k = 0; k < a.columns; ++k)
            if (a.column[k].width != b.column[k].width || a.column[k].space != b.column[k].space) return false;
        return true;
    };
    if (tableOpen_ && !same(layout, layout_)) {
        CloseTable();
        EmptyParagraph();
    }
    if (pageBreak_) EmptyParagraph();
    if (!tableOpen_) OpenTable(layout);
    body_.Raw("<w:tr>");
    rowOpen_ = true;
    ++stats_.rows;
    column_ = 0;
    OpenCell(0);
}

void DocxWriter::TableCell(int column) {
    decoder_.Reset();
    hotspot_ = 0;
    CloseLink();
    link_.clear();
    if (column <= column_) return;  // a further paragraph of the same cell
    CloseCell();
    while (++column_ < column) {
        OpenCell(column_);
        CloseCell();
    }
    OpenCell(column);
}

void DocxWriter::TableRowEnd() {
    decoder_.Reset();
    hotspot_ = 0;
    CloseLink();
    link_.clear();
    CloseCell();
    while (++column_ < layout_.columns) {
        OpenCell(column_);
        CloseCell();
    }
    body_.Raw("</w:tr>");
    rowOpen_ = false;
}

void DocxWriter::TextCut() {
    CloseTable();
    if (paraOpen_) EndParagraph();
    HeadingAlone();
}

// In an East Asian code page: the face itself when it is an East Asian one
// (a name outside ASCII, as the help file's own names of such faces are, or
// one of the common ones); else the code page's usual face.
std::string DocxWriter::EastAsiaFace(const std::string& face) const {
    static const char* const known[] = {"simsun",    "nsimsun",   "simhei",       "fangsong",  "kaiti",
                                        "ms mincho", "ms gothic", "ms pmincho",   "ms pgothic", "mingliu",
                                        "pmingliu",  "batang",    "batangche",    "gulim",     "gulimche",
                                        "dotum",     "dotumche",  "gungsuh",      "microsoft yahei",
                                        "microsoft jhenghei",     "meiryo",       "malgun gothic"};
    const bool ascii = std::all_of(face.begin(), face.end(), [](char c) { return uint8_t(c) < 0x80; });
    if (!ascii || std::find(std::begin(known), std::end(known), Lower(face)) != std::end(known)) return face;
    return EastAsianFace(decoder_.codePage());
}

std::string DocxWriter::DefaultFace() const {
    return model_.formats.empty() ? "Times New Roman" : model_.faces[size_t(model_.formats[0].face)].name;
}

uint8_t DocxWriter::DefaultSize() const {
    const auto& f = model_.formats;
    return !f.empty() && f[0].halfPoints > 0 ? f[0].halfPoints : 20;
}

WriterCounts DocxWriter::Counts() const {
    return {stats_.characters, stats_.paragraphs, stats_.runs, {"characters", "paragraphs", "runs"}};
}

// Column widths: fixed tables in the stored unit; variable ones (kinds 0
// and 2) share the text width in proportion to their widths and gaps.
int32_t DocxWriter::CellWidth(int column) const {
    const ColumnLayout& t = layout_;
    if (t.defaultWidth) return docx::kTextWidth;
    const TableColumn& c = t.column[column];
    if (t.kind == 0 || t.kind == 2) {
        int64_t total = 0;
        for (int k = 0; k < t.columns; ++k) total += int64_t(t.column[k].width) + t.column[k].space;
        const int64_t share = int64_t(c.width) + c.space;
        return total > 0 ? int32_t(std::max<int64_t>(1, share * docx::kTextWidth / total)) : docx::kTextWidth / t.columns;
    }
    return std::clamp(model_.Twips(int32_t(c.width)), 1, docx::kMaxTwips);
}

void DocxWriter::OpenTable(const ColumnLayout& layout) {
    CloseRun();
    HeadingAlone();
    layout_ = layout;
    const bool relative = !layout.defaultWidth && (layout.kind == 0 || layout.kind == 2);
    body_.Raw("<w:tbl><w:tblPr>");
    if (relative || layout.defaultWidth) {
        body_.Raw("<w:tblW w:w=\"5000\" w:type=\"pct\"/>");
    } else {
        body_.Raw("<w:tblW w:w=\"0\" w:type=\"auto\"/>");
        // The first column's gap is the table's left margin.
        body_.Raw("<w:tblInd").Attr("w:w", docx::Clamped(model_.Twips(int32_t(layout.column[0].space)))).Raw(" w:type=\"dxa\"/>");
    }
    body_.Raw("<w:tblLayout w:type=\"fixed\"/><w:tblLook w:val=\"0000\"/></w:tblPr><w:tblGrid>");
    for (int k = 0; k < layout.columns; ++k) body_.Raw("<w:gridCol").Attr("w:w", CellWidth(k)).Raw("/>");
    body_.Raw("</w:tblGrid>");
    tableOpen_ = true;
    ++stats_.tables;
    bodyEmpty_ = false;
}

void DocxWriter::CloseTable() {
    if (!tableOpen_) return;
    CloseRun();
    if (rowOpen_) TableRowEnd();
    body_.Raw("</w:tbl>");
    tableOpen_ = false;
    lastWasTable_ = true;
}

void DocxWriter::OpenCell(int column) {
    CloseRun();
    body_.Raw("<w:tc><w:tcPr><w:tcW").Attr("w:w", CellWidth(column)).Raw(" w:type=\"dxa\"/></w:tcPr>");
    cellOpen_ = true;
    cellHasParagraph_ = false;
}

// A cell ends with a paragraph of its own.
void DocxWriter::CloseCell() {
    if (!cellOpen_) return;
    CloseRun();
    if (paraOpen_) EndParagraph();
    if (!cellHasParagraph_) EmptyParagraph();
    body_.Raw("</w:tc>");
    cellOpen_ = false;
}

void DocxWriter::Finish() {
    pictures_.WriteParts();
    run_.Allocating();  // the parts after the document, built whole
    const std::string decl = kXmlDecl;
    const std::string ns = std::string(" xmlns:w=\"") + kMainNs + "\"";

    // Styles: descriptor 0's face and size as the defaults (else the Word
    // document's, Times New Roman at 10 points); no spacing of their own.
    // The language of record 9 (else US English); East Asian text in
    // its own face and language.
    const std::string face = DefaultFace(), eastAsiaFace = model_.eastAsian ? EastAsiaFace(face) : face;
    std::string lang = LanguageTag(model_.languageId);
    std::string eastAsiaLang = model_.eastAsian ? EastAsianLanguage(decoder_.codePage()) : "";
    if (model_.eastAsian && MultiByteCodePage(CodePageOfLanguage(model_.languageId))) eastAsiaLang = lang;
    if (lang.empty() || model_.eastAsian) lang = "en-US";
    const int size = DefaultSize();
    docx::Properties run(docx::Properties::Of::Run), para(docx::Properties::Of::Paragraph);
    run.Set("w:rFonts").Attr("w:ascii", face).Attr("w:hAnsi", face).Attr("w:cs", face).Attr("w:eastAsia", eastAsiaFace);
    run.Set("w:sz").Attr("w:val", size);
    run.Set("w:szCs").Attr("w:val", size);
    docx::Element& language = run.Set("w:lang").Attr("w:val", lang);
    if (!eastAsiaLang.empty()) language.Attr("w:eastAsia", eastAsiaLang);
    para.Set("w:spacing").Attr("w:after", 0).Attr("w:line", 240).Attr("w:lineRule", "auto");
    docx::Element styleSheet("w:styles");
    styleSheet.Attr("xmlns:w", kMainNs);
    styleSheet.Add(docx::Element("w:docDefaults")
                       .Add(docx::Element("w:rPrDefault").Add(run.AsElement()))
                       .Add(docx::Element("w:pPrDefault").Add(para.AsElement())));
    docx::Style normal("paragraph", "Normal", "Normal");
    normal.isDefault = normal.qFormat = true;
    docx::Style font("character", "DefaultParagraphFont", "Default Paragraph Font");
    font.isDefault = font.semiHidden = true;
    font.uiPriority = 1;
    docx::Style table("table", "TableNormal", "Normal Table");
    table.isDefault = true;
    docx::Element margins("w:tblCellMar");
    const std::pair<const char*, int> sides[] = {{"w:top", 0}, {"w:left", 108}, {"w:bottom", 0}, {"w:right", 108}};
    for (const auto& [side, width] : sides)
        margins.Add(docx::Element(side).Attr("w:w", width).Attr("w:type", "dxa"));
    table.tblPr = {docx::Element("w:tblInd").Attr("w:w", 0).Attr("w:type", "dxa"), margins};
    for (const docx::Style* st : {&normal, &font, &table}) styleSheet.Add(st->ToElement());
    for (const docx::Style& st : styles_) styleSheet.Add(st.ToElement());
    derived_.AddTo(styleSheet);
    std::string styles = decl;
    styleSheet.AppendTo(styles);
    package_.AddPart("word/styles.xml", std::string(kWordType) + "styles+xml", styles);
    package_.Relate(docx::kDocumentPart, std::string(kRelType) + "styles", "styles.xml");

    // A word processor refreshes the page numbers of the contents and the
    // index on opening.
    const std::string settings = decl + "<w:settings" + ns +
                                 "><w:defaultTabStop w:val=\"720\"/><w:characterSpacingControl w:val=\"doNotCompress\"/>" +
                                 (nav_ ? "<w:updateFields w:val=\"true\"/>" : "") +
                                 "<w:compat><w:compatSetting w:name=\"compatibilityMode\""
                                 " w:uri=\"http://schemas.microsoft.com/office/word\" w:val=\"15\"/></w:compat></w:settings>";
    package_.AddPart("word/settings.xml", std::string(kWordType) + "settings+xml", settings);
    package_.Relate(docx::kDocumentPart, std::string(kRelType) + "settings", "settings.xml");

    // The faces the text uses, with their family so a reader without them
    // can pick a like one.
    std::string fonts = decl + "<w:fonts" + ns + ">";
    std::vector<std::string> listed;
    if (model_.faces.empty()) {
        listed.push_back("Times New Roman");
        fonts += "<w:font w:name=\"Times New Roman\"><w:charset w:val=\"00\"/><w:family w:val=\"roman\"/>"
                 "<w:pitch w:val=\"variable\"/></w:font>";
    } else {
        facesUsed_[size_t(model_.formats.empty() ? 0 : model_.formats[0].face)] = true;
    }
    // Text faces in the character set of the code page.
    char charset[3];
    std::snprintf(charset, sizeof charset, "%02X", unsigned(CharsetOf(decoder_.codePage())));
    const auto list = [&](const std::string& name, model::Face::Kind kind, uint8_t family) {
        if (std::find(listed.begin(), listed.end(), name) != listed.end()) return;
        listed.push_back(name);
        fonts += "<w:font w:name=\"";
        XmlOut::AppendEscaped(fonts, name, true);
        fonts += std::string("\"><w:charset w:val=\"") + (kind == model::Face::Text ? charset : "02") +
                 "\"/><w:family w:val=\"" + FamilyName(family) + "\"/><w:pitch w:val=\"" +
                 (family == 1 ? "fixed" : "variable") + "\"/></w:font>";
    };
    if (model_.faces.empty() && model_.eastAsian) list(EastAsiaFace(listed.front()), model::Face::Text, 0);
    for (size_t k = 0; k < model_.faces.size(); ++k) {
        if (!facesUsed_[k]) continue;
        list(model_.faces[k].name, model_.faces[k].kind, model_.faces[k].family);
        if (model_.eastAsian && model_.faces[k].kind == model::Face::Text)
            list(EastAsiaFace(model_.faces[k].name), model::Face::Text, 0);
    }
    fonts += "</w:fonts>";
    package_.AddPart("word/fontTable.xml", std::string(kWordType) + "fontTable+xml", fonts);
    package_.Relate(docx::kDocumentPart, std::string(kRelType) + "fontTable", "fontTable.xml");

    // The help file's title as the document's.
    std::string core = decl +
                       "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
                       "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">";
    if (model_.title) {
        core += "<dc:title>";
        XmlOut::AppendEscaped(core, *model_.title, false);
        core += "</dc:title>";
    }
    core += "</cp:coreProperties>";
    package_.AddPart("docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml", core);
    package_.Relate("", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                    "docProps/core.xml");

    for (auto& part : later_) part(package_);
    later_.clear();
}

// Navigation: a topic's heading, the bookmarks of the places the walk
// reaches, the links of hotspots.

// A topic begins: the books of the contents file it is the first topic of,
// then its title, which waits for the topic's first paragraph.
void DocxWriter::TopicStart(const TopicHeader& topic) {
    if (!nav_) return;
    HeadingAlone();
    std::vector<model::Heading> headings = nav_->HeadingsAt(topic);
    ToPopups(headings.empty() && titledSeen_);
    if (!headings.empty()) titledSeen_ = true;
    Separate();
    nav_->AtTopic(topic.topicOffset, pending_);
    if (headings.empty()) return;
    for (size_t k = 0; k + 1 < headings.size(); ++k) {
        WriteHeading(headings[k].title, headings[k].level, {headings[k].bookmark});
    }
    title_ = std::move(headings.back().title);
    titleLevel_ = headings.back().level;
    titleDue_ = true;
}

void DocxWriter::Reach(uint32_t at) {
    if (!nav_) return;
    nav_->Reach(at, pending_);
    if (paraOpen_ && !pending_.empty()) Bookmarks();
}

void DocxWriter::Bookmarks() {
    WriteMarks(pending_);
    pending_.clear();
}

void DocxWriter::WriteMarks(const std::vector<std::string>& names) {
    CloseRun();
    docx::ElementWriter w(body_);
    for (const std::string& name : names) {
        const int64_t id = bookmarks_++;
        w.Start("w:bookmarkStart").Attr("w:id", id).Attr("w:name", name).Close();
        w.Start("w:bookmarkEnd").Attr("w:id", id).Close();
    }
}

void DocxWriter::CloseLink() {
    CloseRun();
    if (!linkOpen_) return;
    body_.Raw("</w:hyperlink>");
    linkOpen_ = false;
}

// A heading paragraph of its own: a title the text does not show.
void DocxWriter::WriteHeading(std::string_view title, int level, const std::vector<std::string>& marks) {
    CloseRun();
    // The opening of a heading of each level and its title's run, built once.
    if (headingOpen_.empty()) {
        for (int k = 1; k <= model::kMaxHeadingLevel; ++k) {
            docx::Properties props(docx::Properties::Of::Paragraph);
            props.Set("w:pStyle").Attr("w:val", "Heading" + Num(k));
            props.Set("w:spacing").Attr("w:before", 240).Attr("w:after", 120);
            headingOpen_.emplace_back(docx::Element("w:p").Add(props));
        }
        docx::Properties run(docx::Properties::Of::Run);
        run.Set("w:rStyle").Attr("w:val", "TopicTitle");
        titleRun_.emplace(docx::Element("w:r").Add(run));
    }
    docx::ElementWriter w(body_);
    w.Open(headingOpen_[size_t(std::clamp(level, 1, model::kMaxHeadingLevel) - 1)]);
    if (pageBreak_) {
        w.Put(PageBreak());
        pageBreak_ = false;
    }
    WriteMarks(marks);
    if (nav_) {
        const std::string contents = nav_->Shown(title, level);
        if (!contents.empty()) WriteMarks({contents});
        for (const std::string& m : marks) nav_->HeadingOnPage(m, page_);
        if (!contents.empty()) nav_->HeadingOnPage(contents, page_);
    }
    std::string text;
    TextDecoder(decoder_.codePage()).Append(title, text);
    w.Open(*titleRun_).Start("w:t").Text(text).Close().Close().Close();
    Advance(360 + 28 * 12);
    if (nav_) nav_->ParagraphEnded();
    ++stats_.paragraphs;
    lastWasTable_ = bodyEmpty_ = false;
}

// A topic's title with no first paragraph to take: it stands alone.
void DocxWriter::HeadingAlone() {
    if (!titleDue_ || holding_) return;
    titleDue_ = false;
    WriteHeading(title_, titleLevel_, pending_);
    pending_.clear();
}

// The topic's first paragraph is held back until its end shows whether it
// is the title.
void DocxWriter::HoldParagraph() {
    body_.Flush();
    held_.clear();
    tap_.hold = &held_;
    holding_ = paraOpen_ = true;
    heldProps_ = *paraProps_;
    heldPropsXml_ = para_ ? para_->propsXml : "";
    heldPageBreak_ = pageBreak_;
    pageBreak_ = false;
    heldText_.clear();
    titleMarks_ = std::move(pending_);
    pending_.clear();
}

// What the held paragraph shows; far longer than the title, it is not the
// title, and it is held no longer.
void DocxWriter::HeldText(std::string_view s) {
    if (!holding_) return;
    heldText_ += s;
    if (heldText_.size() > title_.size() + 64) Decide(false);
}

// The held paragraph shows the title when it holds nothing but text that
// reads as the title.
bool DocxWriter::ShowsTitle() const { return model::Folded(heldText_) == model::Folded(title_); }

// The held paragraph becomes the heading (its own properties and runs kept),
// or follows a heading of its own; what it holds goes on to the package.
void DocxWriter::Decide(bool title) {
    CloseRun();  // inside the held bytes, which go on after what is written first
    body_.Flush();
    tap_.hold = nullptr;
    holding_ = titleDue_ = false;
    if (title) {
        HeadingRuns(held_, headingRuns_);
        docx::Properties heading = heldProps_;
        heading.Set("w:pStyle").Attr("w:val", "Heading" + Num(titleLevel_));
        body_.Raw("<w:p>").Raw(heading.Xml());
        if (heldPageBreak_) docx::ElementWriter(body_).Put(PageBreak());
        WriteMarks(titleMarks_);
        const std::string contents = nav_->Shown(title_, titleLevel_);
        if (!contents.empty()) WriteMarks({contents});
        for (const std::string& m : titleMarks_) nav_->HeadingOnPage(m, page_);
        if (!contents.empty()) nav_->HeadingOnPage(contents, page_);
    } else {
        pageBreak_ = heldPageBreak_;
        WriteHeading(title_, titleLevel_, titleMarks_);
        body_.Raw("<w:p>").Raw(derived_.ParagraphRef(heldProps_, heldPropsXml_));
    }
    body_.Raw(held_);
    held_.clear();
    titleMarks_.clear();
}

// The table of contents of the headings shown, a section of its own, then
// the text after it on a new page.
void DocxWriter::ContentsBeforeText() {
    body_.Flush();
    pictures_.Settle();  // the drawings of the text belong to it, in the file
    package_.PlaceHeld();
    FILE* f = spill_.get();
    const std::string cant = "Can't write " + run_.documentName() + "!";
    if (!run_.Rewind(f)) run_.Fail(cant.c_str());
    if (nav_->ContentsPages()) {
        nav_->WriteContents(body_);
        nav_->WriteShelf(body_, package_);
        docx::Properties section(docx::Properties::Of::Paragraph);
        section.Set("w:sectPr") = Section();
        docx::ElementWriter(body_).Put(docx::Element("w:p").Add(section));
    }
    body_.Flush();
    if (!package_.EndHeld(f)) run_.Fail(cant.c_str());
    spill_.reset();
}

void DocxWriter::Advance(int64_t twips) {
    pageUsed_ += twips;
    while (pageUsed_ > kTextHeight) {
        pageUsed_ -= kTextHeight;
        ++page_;
    }
    if (nav_) nav_->SetPage(page_, inPopups_);
}

void DocxWriter::NewPage() {
    if (pageUsed_ == 0 && page_ == 1 && bodyEmpty_) return;  // nothing on the first page yet
    ++page_;
    pageUsed_ = 0;
    if (nav_) nav_->SetPage(page_, inPopups_);
}

// A paragraph of the default size: its lines of the text width.
void DocxWriter::AdvanceParagraph() {
    const int64_t size = DefaultSize();
    const int64_t perLine = std::max<int64_t>(1, docx::kTextWidth / (size * 5));
    const int64_t lines = std::max<int64_t>(1, (paraChars_ + perLine - 1) / perLine);
    paraChars_ = 0;
    if (cellOpen_) return;  // counted roughly: a row's cells stand side by side
    Advance(lines * size * 12);
}
