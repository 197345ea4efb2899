// A streaming XML writer: markup as given, text and attribute values
// escaped and reduced to the characters XML 1.0 allows, in UTF-8, into a
// sink in pieces of some kilobytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void Write(const char* data, size_t n) = 0;
};

class XmlOut {
public:
    explicit XmlOut(ByteSink& sink) : sink_(sink) {}
    XmlOut(const XmlOut&) = delete;
    XmlOut& operator=(const XmlOut&) = delete;

    // Markup written as it stands: tags, and text known to need no escaping.
    XmlOut& Raw(std::string_view markup) {
        buf_.append(markup);
        if (buf_.size() >= kChunk) Flush();
        return *this;
    }
    // Character data: &, < and > escaped.
    XmlOut& Text(std::string_view utf8) {
        Escape(utf8, false);
        return *this;
    }
    // ' name="value"', the value escaped.
    XmlOut& Attr(std::string_view name, std::string_view value);
    XmlOut& Attr(std::string_view name, int64_t value);

    // Character data that fill appends, already escaped, to the writer's
    // buffer (a converter that escapes as it goes).
    template <class Fill>
    XmlOut& Escaped(Fill fill) {
        fill(buf_);
        if (buf_.size() >= kChunk) Flush();
        return *this;
    }

    // Hands everything so far to the sink.
    void Flush();
    uint64_t written() const { return written_ + buf_.size(); }

    // The bytes of s as XML 1.0 takes them: a byte sequence that is no UTF-8
    // becomes U+FFFD; characters XML cannot hold (controls other than tab,
    // line feed and carriage return, U+FFFE, U+FFFF) are dropped; with
    // attribute set, " is escaped too.
    static void AppendEscaped(std::string& out, std::string_view s, bool attribute);

private:
    static constexpr size_t kChunk = 64 * 1024;
    void Escape(std::string_view s, bool attribute) {
        AppendEscaped(buf_, s, attribute);
        if (buf_.size() >= kChunk) Flush();
    }

    ByteSink& sink_;
    std::string buf_;
    uint64_t written_ = 0;
};
