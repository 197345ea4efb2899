// Small elements of WordprocessingML built as values: an element with its
// attributes (escaped here, in one place) and children, and the property
// elements <w:pPr> and <w:rPr>, whose children come out in the order the
// schema gives them whatever order they were set in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace docx {

class Element {
public:
    explicit Element(std::string_view name) : name_(name) {}

    Element& Attr(std::string_view name, std::string_view value);
    Element& Attr(std::string_view name, int64_t value);
    Element& Add(Element child) {
        children_.push_back(std::move(child));
        return *this;
    }
    const std::string& name() const { return name_; }
    // <name attributes/>, or with its children inside.
    void AppendTo(std::string& out) const;

private:
    std::string name_;
    std::string attributes_;  // ' name="value"' each, escaped
    std::vector<Element> children_;
};

class Properties {
public:
    enum class Of : uint8_t { Paragraph, Run };
    explicit Properties(Of of) : of_(of) {}

    // The child of that name, made on first use: one of each. A name the
    // order table does not hold is a fault of the caller (std::logic_error).
    Element& Set(std::string_view name);
    bool empty() const { return children_.empty(); }
    // <w:pPr> or <w:rPr> with the children in schema order; nothing when
    // there are none.
    std::string Xml() const;

private:
    Of of_;
    std::vector<std::pair<int, Element>> children_;  // by rank in the order table
};

}  // namespace docx
