// Styles the document derives from its text: each distinct set of
// paragraph properties becomes a paragraph style (P1, P2, ... in order of
// first use), each distinct set of run properties a character style (C1,
// C2, ...) unless it is shorter than a style's name, so that a paragraph or
// run names its style instead of repeating the properties.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <unordered_map>
#include <vector>

#include "docx/elements.h"

namespace docx {

// A style of styles.xml, its children written in the schema's order.
struct Style {
    Style(const char* type, std::string id, std::string name) : type(type), id(std::move(id)), name(std::move(name)) {}
    const char* type;  // paragraph, character, table
    std::string id, name, basedOn, next;
    int uiPriority = -1;  // none
    bool isDefault = false, custom = false, semiHidden = false, qFormat = false;
    Properties pPr{Properties::Of::Paragraph}, rPr{Properties::Of::Run};
    std::vector<Element> tblPr;  // the children of its table properties
    Element ToElement() const;
};

class DerivedStyles {
public:
    // The <w:pPr> a paragraph of these properties (whose markup is xml)
    // carries: its style alone; nothing when there are none.
    const std::string& ParagraphRef(const Properties& props, const std::string& xml);
    // The <w:rPr> a run of these properties carries, in a link of style
    // linkStyle (empty for none): its style alone, based on the link's; the
    // properties themselves (and the link's style) where naming a style
    // would be longer than stating them.
    std::string RunRef(const Properties& props, std::string_view linkStyle);
    // The styles, in the order of their ids.
    void AddTo(Element& styles) const;

private:
    struct Derived {
        bool paragraph;
        std::string id, basedOn;
        Properties props;
        std::string ref;  // the <w:pPr> or <w:rPr> that names it
    };
    // The style of these properties (markup key), made on first use.
    const Derived& Find(bool paragraph, const Properties& props, std::string key, std::string_view basedOn);
    std::unordered_map<std::string, size_t> byXml_[2];  // paragraph, run: properties' markup to index in styles_
    const std::string none_;
    std::vector<Derived> styles_;
    size_t count_[2] = {0, 0};
};

}  // namespace docx
