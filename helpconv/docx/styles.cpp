// The derived styles and their markup.
#include "docx/styles.h"

namespace docx {

const std::string& DerivedStyles::Id(bool paragraph, const Properties& props, std::string_view basedOn) {
    std::string key = props.Xml();
    key += basedOn;
    auto& byXml = byXml_[paragraph ? 0 : 1];
    const auto found = byXml.find(key);
    if (found != byXml.end()) return styles_[found->second].id;
    const size_t n = ++count_[paragraph ? 0 : 1];
    std::string id(1, paragraph ? 'P' : 'C');
    id += std::to_string(n);
    styles_.push_back({paragraph, std::move(id), std::string(basedOn), props});
    byXml.emplace(std::move(key), styles_.size() - 1);
    return styles_.back().id;
}

std::string DerivedStyles::ParagraphRef(const Properties& props) {
    if (props.empty()) return "";
    Properties ref(Properties::Of::Paragraph);
    ref.Set("w:pStyle").Attr("w:val", Id(true, props, "Normal"));
    return ref.Xml();
}

std::string DerivedStyles::RunRef(const Properties& props, std::string_view linkStyle) {
    Properties ref(Properties::Of::Run);
    if (!props.empty())
        ref.Set("w:rStyle").Attr("w:val", Id(false, props, linkStyle.empty() ? "DefaultParagraphFont" : linkStyle));
    else if (!linkStyle.empty())
        ref.Set("w:rStyle").Attr("w:val", linkStyle);
    return ref.Xml();
}

// Custom styles named apart from their ids, so that no reader takes them for
// names of its own making.
void DerivedStyles::AddTo(Element& styles) const {
    for (const Derived& d : styles_) {
        std::string name = d.paragraph ? "Para " : "Char ";
        name.append(d.id, 1);
        Style s(d.paragraph ? "paragraph" : "character", d.id, std::move(name));
        s.custom = true;
        s.basedOn = d.basedOn;
        (d.paragraph ? s.pPr : s.rPr) = d.props;
        styles.Add(s.ToElement());
    }
}

Element Style::ToElement() const {
    Element e("w:style");
    e.Attr("w:type", type);
    if (isDefault) e.Attr("w:default", "1");
    if (custom) e.Attr("w:customStyle", "1");
    e.Attr("w:styleId", id);
    e.Add(Element("w:name").Attr("w:val", name));
    if (!basedOn.empty()) e.Add(Element("w:basedOn").Attr("w:val", basedOn));
    if (!next.empty()) e.Add(Element("w:next").Attr("w:val", next));
    if (uiPriority >= 0) e.Add(Element("w:uiPriority").Attr("w:val", uiPriority));
    if (semiHidden) e.Add(Element("w:semiHidden"));
    if (qFormat) e.Add(Element("w:qFormat"));
    e.Add(pPr).Add(rPr);
    if (!tblPr.empty()) {
        Element t("w:tblPr");
        for (const Element& c : tblPr) t.Add(c);
        e.Add(std::move(t));
    }
    return e;
}

}  // namespace docx
