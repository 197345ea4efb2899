// Small elements of WordprocessingML built as values: an element with its
// attributes and text (escaped here, in one place) and children, and the
// property elements <w:pPr> and <w:rPr>, whose children come out in the
// order the schema gives them whatever order they were set in; and a writer
// of such elements onto an XmlOut that keeps the elements left open.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class XmlOut;

namespace docx {

class Properties;

class Element {
public:
    explicit Element(std::string_view name) : name_(name) {}

    Element& Attr(std::string_view name, std::string_view value);
    Element& Attr(std::string_view name, int64_t value);
    Element& Add(Element child) {
        children_.push_back(std::move(child));
        return *this;
    }
    // The properties as a child, unless there are none.
    Element& Add(const Properties& props);
    // Character data after the children, with xml:space="preserve" when
    // its blanks need it.
    Element& Text(std::string_view utf8);
    const std::string& name() const { return name_; }
    // <name attributes/>, or with its children inside.
    void AppendTo(std::string& out) const;
    // The start tag and what is inside, without the end tag.
    void AppendOpen(std::string& out) const;

private:
    std::string name_;
    std::string attributes_;  // ' name="value"' each, escaped
    std::vector<Element> children_;
    std::string text_;  // escaped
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
    // The same as an element.
    Element AsElement() const;

private:
    Of of_;
    std::vector<std::pair<int, Element>> children_;  // by rank in the order table
};

// An element's markup made once, for an element written many times.
class Rendered {
public:
    explicit Rendered(const Element& e) : name_(e.name()) {
        e.AppendTo(whole_);
        e.AppendOpen(open_);
    }
    const std::string& name() const { return name_; }
    const std::string& whole() const { return whole_; }
    const std::string& open() const { return open_; }  // start tag and children

private:
    std::string name_, whole_, open_;
};

// Elements written onto an XmlOut as they come, inner ones inside the ones
// left open: built ones whole or opened, or streamed tag by tag (Start,
// Attr, Text) without being built, for what a document repeats many times.
class ElementWriter {
public:
    explicit ElementWriter(XmlOut& out) : out_(out) {}
    ElementWriter(const ElementWriter&) = delete;
    ElementWriter& operator=(const ElementWriter&) = delete;

    // The element whole.
    ElementWriter& Put(const Element& e);
    // Its start tag and children, left open for what follows.
    ElementWriter& Open(const Element& e);
    ElementWriter& Put(const Rendered& r);
    ElementWriter& Open(const Rendered& r);
    // The start tag of an element of that name, left open for
    // its attributes.
    ElementWriter& Start(std::string_view name);
    // An attribute of the element just started, its value escaped.
    ElementWriter& Attr(std::string_view name, std::string_view value);
    ElementWriter& Attr(std::string_view name, int64_t value);
    // Character data in the element just started, escaped, with
    // xml:space="preserve" when its blanks need it.
    ElementWriter& Text(std::string_view utf8);
    // The element opened last ends: "/>" when nothing is in it.
    ElementWriter& Close();
    size_t depth() const { return depth_; }

private:
    void EndStartTag();
    void Push(std::string_view name);
    XmlOut& out_;
    // The names of the elements open, outermost first; WordprocessingML
    // nests a few deep.
    std::string open_[16];
    size_t depth_ = 0;
    bool startOpen_ = false;  // the last start tag still takes attributes
};

}  // namespace docx
