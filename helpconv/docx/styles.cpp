// The derived styles and their markup.
#include "docx/styles.h"

namespace docx {

// The reference returned points into styles_, so it holds only until another style is added.
const DerivedStyles::Derived& DerivedStyles::Find(bool paragraph, const Properties& props, std::string key,
                                                  std::string_view basedOn) {
    // The base is part of the key: equal properties inside links of different styles need separate
    // derived styles.
    key += basedOn;
    auto& byXml = byXml_[paragraph ? 0 : 1];
    const auto found = byXml.find(key);
    if (found != byXml.end()) return styles_[found->second];
    std::string id(1, paragraph ? 'P' : 'C');
    id += std::to_string(++count_[paragraph ? 0 : 1]);
    Properties ref(paragraph ? Properties::Of::Paragraph : Properties::Of::Run);
    // The reference markup is built before id is moved into the new entry below.
    ref.Set(paragraph ? "w:pStyle" : "w:rStyle").Attr("w:val", id);
    styles_.push_back({paragraph, std::move(id), std::string(basedOn), props, ref.Xml()});
    // The map keeps an index, not a pointer, because the vector may move its elements as it grows.
    byXml.emplace(std::move(key), styles_.size() - 1);
    return styles_.back();
}

const std::string& DerivedStyles::ParagraphRef(const Properties& props, const std::string& xml) {
    return props.empty() ? none_ : Find(true, props, xml, "Normal").ref;
}

// A few short properties (<w:b/>) are shorter stated than named: they stay.
std::string DerivedStyles::RunRef(const Properties& props, std::string_view linkStyle) {
    Properties stated = props;
    if (!linkStyle.empty()) stated.Set("w:rStyle").Attr("w:val", linkStyle);
    std::string direct = stated.Xml();
    // Length alone decides, even if an equal style exists. The frame has 36 characters and the
    // next number adds its digits: 37 while fewer than nine character styles exist, 38 from the
    // ninth on.
    const size_t named = std::string_view("<w:rPr><w:rStyle w:val=\"C\"/></w:rPr>").size() +
                         std::to_string(count_[1] + 1).size();
    if (props.empty() || direct.size() <= named) return direct;
    // The key comes from props without the link's style, which the derived style takes in through
    // basedOn instead.
    return Find(false, props, props.Xml(), linkStyle.empty() ? "DefaultParagraphFont" : linkStyle).ref;
}

// Custom styles named apart from their ids, so that no reader takes them for
// names of its own making.
void DerivedStyles::AddTo(Element& styles) const {
    for (const Derived& d : styles_) {
        std::string name = d.paragraph ? "Para " : "Char ";
        // Skips the id's letter, so P12 is named "Para 12".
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
    // 0 is a real priority and is written; only a negative value means none.
    if (uiPriority >= 0) e.Add(Element("w:uiPriority").Attr("w:val", uiPriority));
    if (semiHidden) e.Add(Element("w:semiHidden"));
    if (qFormat) e.Add(Element("w:qFormat"));
    e.Add(pPr).Add(rPr);
    // The w:tblPr wrapper is made only when it has children, so other styles carry no empty one.
    if (!tblPr.empty()) {
        Element t("w:tblPr");
        for (const Element& c : tblPr) t.Add(c);
        e.Add(std::move(t));
    }
    return e;
}

}  // namespace docx
