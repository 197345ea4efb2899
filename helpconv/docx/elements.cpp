// Element markup and the schema order of property children.
#include "docx/elements.h"

#include <algorithm>
#include <span>
#include <stdexcept>

#include "docx/xml.h"

namespace docx {

namespace {

// The children of CT_PPrBase and of CT_RPr (EG_RPrBase), in schema order.
constexpr std::string_view kParagraphOrder[] = {
    "w:pStyle",      "w:keepNext",          "w:keepLines",    "w:pageBreakBefore", "w:framePr",
    "w:widowControl", "w:numPr",            "w:suppressLineNumbers", "w:pBdr",     "w:shd",
    "w:tabs",        "w:suppressAutoHyphens", "w:kinsoku",    "w:wordWrap",        "w:overflowPunct",
    "w:topLinePunct", "w:autoSpaceDE",      "w:autoSpaceDN",  "w:bidi",            "w:adjustRightInd",
    "w:snapToGrid",  "w:spacing",           "w:ind",          "w:contextualSpacing", "w:mirrorIndents",
    "w:suppressOverlap", "w:jc",            "w:textDirection", "w:textAlignment",  "w:textboxTightWrap",
    "w:outlineLvl",  "w:divId",             "w:cnfStyle",     "w:rPr",             "w:sectPr",
    "w:pPrChange",
};
// A name's position here is its rank in Properties::Set, and Set throws for a name that is not in
// the table. w:b has rank 2 and w:sz rank 23, so bold comes out before size even when size is set
// first.
constexpr std::string_view kRunOrder[] = {
    "w:rStyle", "w:rFonts",   "w:b",      "w:bCs",     "w:i",         "w:iCs",       "w:caps",
    "w:smallCaps", "w:strike", "w:dstrike", "w:outline", "w:shadow",  "w:emboss",    "w:imprint",
    "w:noProof", "w:snapToGrid", "w:vanish", "w:webHidden", "w:color", "w:spacing",  "w:w",
    "w:kern",   "w:position", "w:sz",     "w:szCs",    "w:highlight", "w:u",         "w:effect",
    "w:bdr",    "w:shd",      "w:fitText", "w:vertAlign", "w:rtl",    "w:cs",        "w:em",
    "w:lang",   "w:eastAsianLayout", "w:specVanish", "w:oMath",
};

}  // namespace

// The name goes in as given and only the value is escaped. Nothing looks for an earlier attribute
// of the same name, so give each name once per element; XML does not allow a repeat.
Element& Element::Attr(std::string_view name, std::string_view value) {
    attributes_ += ' ';
    attributes_ += name;
    attributes_ += "=\"";
    XmlOut::AppendEscaped(attributes_, value, true);
    attributes_ += '"';
    return *this;
}

Element& Element::Attr(std::string_view name, int64_t value) { return Attr(name, std::to_string(value)); }

// The child is a copy built here, so properties set afterwards do not reach this element.
Element& Element::Add(const Properties& props) {
    if (!props.empty()) Add(props.AsElement());
    return *this;
}

Element& Element::Text(std::string_view utf8) {
    // Only the first piece of text decides this, because text_ is still empty then; a second call
    // cannot write the attribute twice.
    if (text_.empty() && XmlOut::KeepsBlanks(utf8)) Attr("xml:space", "preserve");
    XmlOut::AppendEscaped(text_, utf8, false);
    return *this;
}

void Element::AppendOpen(std::string& out) const {
    out += '<';
    out += name_;
    out += attributes_;
    // The tag is closed with ">" even when nothing is inside, since the caller goes on to write
    // content and the end tag.
    out += '>';
    for (const Element& c : children_) c.AppendTo(out);
    out += text_;
}

void Element::AppendTo(std::string& out) const {
    if (children_.empty() && text_.empty()) {
        out += '<';
        out += name_;
        out += attributes_;
        out += "/>";
        return;
    }
    AppendOpen(out);
    out += "</";
    out += name_;
    out += '>';
}

Element& Properties::Set(std::string_view name) {
    const std::span<const std::string_view> order =
        of_ == Of::Paragraph ? std::span<const std::string_view>(kParagraphOrder) : std::span<const std::string_view>(kRunOrder);
    const auto at = std::find(order.begin(), order.end(), name);
    if (at == order.end()) throw std::logic_error("no property " + std::string(name));
    const int rank = int(at - order.begin());
    // The children stay sorted by rank, so this finds either the child already made or the place
    // where a new one belongs.
    auto it = std::lower_bound(children_.begin(), children_.end(), rank,
                               [](const std::pair<int, Element>& c, int r) { return c.first < r; });
    // An insertion can move the other children, so a reference from an earlier Set must not be
    // used after a Set that makes a new child.
    if (it == children_.end() || it->first != rank) it = children_.insert(it, {rank, Element(name)});
    return it->second;
}

Element Properties::AsElement() const {
    Element e(of_ == Of::Paragraph ? "w:pPr" : "w:rPr");
    for (const auto& c : children_) e.Add(c.second);
    return e;
}

// Gives the same markup as AsElement would, but without copying the children into an element
// first.
std::string Properties::Xml() const {
    std::string out;
    if (children_.empty()) return out;
    const std::string_view tag = of_ == Of::Paragraph ? "w:pPr" : "w:rPr";
    out += '<';
    out += tag;
    out += '>';
    for (const auto& c : children_) c.second.AppendTo(out);
    out += "</";
    out += tag;
    out += '>';
    return out;
}

// Everything that writes content calls this first, so a tag left open by Start gets its ">" before
// anything goes inside it.
void ElementWriter::EndStartTag() {
    if (!startOpen_) return;
    out_.Raw(">");
    startOpen_ = false;
}

void ElementWriter::Push(std::string_view name) {
    // open_ has 16 places, so a seventeenth nested element throws instead of writing past the
    // array.
    if (depth_ == std::size(open_)) throw std::logic_error("elements nested too deep");
    // The name is copied, so the element or Rendered passed to Open may be a temporary.
    open_[depth_++] = name;
}

ElementWriter& ElementWriter::Put(const Element& e) {
    EndStartTag();
    out_.Escaped([&](std::string& buf) { e.AppendTo(buf); });
    return *this;
}

ElementWriter& ElementWriter::Open(const Element& e) {
    EndStartTag();
    out_.Escaped([&](std::string& buf) { e.AppendOpen(buf); });
    Push(e.name());
    return *this;
}

ElementWriter& ElementWriter::Put(const Rendered& r) {
    EndStartTag();
    // The markup was escaped when the Rendered was built, so it goes out as it is.
    out_.Raw(r.whole());
    return *this;
}

ElementWriter& ElementWriter::Open(const Rendered& r) {
    EndStartTag();
    out_.Raw(r.open());
    Push(r.name());
    return *this;
}

ElementWriter& ElementWriter::Start(std::string_view name) {
    EndStartTag();
    out_.Raw("<").Raw(name);
    Push(name);
    // Set only after EndStartTag has dealt with the parent's tag, so the flag refers to the
    // innermost element.
    startOpen_ = true;
    return *this;
}

ElementWriter& ElementWriter::Attr(std::string_view name, std::string_view value) {
    if (!startOpen_) throw std::logic_error("no start tag for an attribute");
    out_.Attr(name, value);
    return *this;
}

ElementWriter& ElementWriter::Attr(std::string_view name, int64_t value) {
    if (!startOpen_) throw std::logic_error("no start tag for an attribute");
    out_.Attr(name, value);
    return *this;
}

ElementWriter& ElementWriter::Text(std::string_view utf8) {
    // This has to come before EndStartTag, while the tag still takes attributes; text that follows
    // other content gets no such attribute.
    if (startOpen_ && XmlOut::KeepsBlanks(utf8)) out_.Attr("xml:space", "preserve");
    EndStartTag();
    out_.Text(utf8);
    return *this;
}

ElementWriter& ElementWriter::Close() {
    if (depth_ == 0) throw std::logic_error("no element open");
    // Lowered first, so that open_[depth_] below is the name of the element being closed.
    --depth_;
    // Still set only if nothing followed Start and its attributes. An element begun with Open, or
    // one that had a child or text, gets a full end tag.
    if (startOpen_) {
        out_.Raw("/>");
        startOpen_ = false;
    } else {
        out_.Raw("</").Raw(open_[depth_]).Raw(">");
    }
    return *this;
}

}  // namespace docx
