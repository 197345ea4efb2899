/*
 * Runs pandoc on a docx file and turns the JSON document tree it prints into a flat Reading of
 * headings, paragraphs, links and anchors. Read starts the tool, Parser builds a Json tree from
 * its output, and Walker goes through that tree in document order, filling the Reading it was
 * given and keeping the current heading and paragraph as state so that each link can record where
 * it stood. A failed run or an exception from parsing or walking ends up in the error text.
 * HeadingOf then resolves an internal link target against the collected headings.
 */
#include "pandoc_json.h"

#include <stdexcept>

#include "model/codepage.h"
#include "oracle.h"
#include "support.h"

namespace pandocjson {

namespace {

// A JSON value; enough of JSON for pandoc's output.
struct Json {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    // A string's decoded characters, or the literal of a number, true, false or null as it was
    // written; a caller that needs a number converts it itself.
    std::string text;
    std::vector<Json> items;       // of an array; of an object, its values
    // Runs parallel to items: keys[k] names items[k], so both must grow together.
    std::vector<std::string> keys;  // of an object

    // Gives null for a missing key and for a value that is no object, whose keys are empty. The
    // pointer goes into items and lives as long as this value does.
    const Json* get(const std::string& key) const {
        for (size_t k = 0; k < keys.size(); ++k)
            if (keys[k] == key) return &items[k];
        return nullptr;
    }
    // Out of range gives a shared Null value instead of failing, so chains such as
    // at(1).at(0).text need no checks and end in an empty string.
    const Json& at(size_t i) const {
        static const Json none;
        return i < items.size() ? items[i] : none;
    }
};

// Recursive descent with one cursor, i_: each method leaves it just past what it consumed. The
// text is held by reference and must outlive the parser.
class Parser {
public:
    explicit Parser(const std::string& s) : s_(s) {}
    Json Value() {
        Blanks();
        if (i_ >= s_.size()) throw std::runtime_error("end of input");
        const char c = s_[i_];
        Json v;
        if (c == '{') {
            v.kind = Json::Object;
            ++i_;
            // Peek throws at the end of the input, so a truncated object ends in an exception and
            // not in an endless loop.
            for (Blanks(); Peek() != '}'; Blanks()) {
                Json key = Value();
                Blanks();
                Expect(':');
                v.keys.push_back(key.text);
                v.items.push_back(Value());
                Blanks();
                if (Peek() == ',') ++i_;
            }
            ++i_;
        } else if (c == '[') {
            v.kind = Json::Array;
            ++i_;
            for (Blanks(); Peek() != ']'; Blanks()) {
                v.items.push_back(Value());
                Blanks();
                if (Peek() == ',') ++i_;
            }
            ++i_;
        } else if (c == '"') {
            v.kind = Json::String;
            v.text = Str();
        } else {
            // A bare literal runs up to the next comma, closing bracket or blank, which stays
            // unread for the caller.
            const size_t start = i_;
            while (i_ < s_.size() && std::string(",]} \n\r\t").find(s_[i_]) == std::string::npos) ++i_;
            v.text = s_.substr(start, i_ - start);
            v.kind = v.text == "null" ? Json::Null : (v.text == "true" || v.text == "false") ? Json::Bool : Json::Number;
        }
        return v;
    }

private:
    char Peek() const {
        if (i_ >= s_.size()) throw std::runtime_error("end of input");
        return s_[i_];
    }
    void Blanks() {
        while (i_ < s_.size() && std::string(" \n\r\t").find(s_[i_]) != std::string::npos) ++i_;
    }
    void Expect(char c) {
        if (Peek() != c) throw std::runtime_error(std::string("expected ") + c);
        ++i_;
    }
    std::string Str() {
        Expect('"');
        std::string out;
        // The increment also runs after continue and after the switch, so each branch must leave
        // i_ on the last character it used.
        for (char c; (c = Peek()) != '"'; ++i_) {
            if (c != '\\') {
                out += c;
                continue;
            }
            ++i_;
            const char e = Peek();
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                unsigned cp = unsigned(std::stoul(s_.substr(i_ + 1, 4), nullptr, 16));
                i_ += 4;
                if (cp >= 0xD800 && cp < 0xDC00 && s_.compare(i_ + 1, 2, "\\u") == 0) {
                    const unsigned low = unsigned(std::stoul(s_.substr(i_ + 3, 4), nullptr, 16));
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    i_ += 6;
                }
                AppendUtf8(out, cp);
                break;
            }
            // A quote, backslash or slash stands for itself.
            default: out += e; break;
            }
        }
        ++i_;
        return out;
    }
    const std::string& s_;
    size_t i_ = 0;
};

class Walker {
public:
    explicit Walker(Reading& r) : r_(r) {}

    void Blocks(const Json& blocks) {
        for (const Json& b : blocks.items) Block(b);
    }

private:
    void Block(const Json& b) {
        const Json* t = b.get("t");
        const Json* c = b.get("c");
        // Blocks without content, and kinds not named below, add nothing to the reading.
        if (!t || !c) return;
        const std::string& kind = t->text;
        if (kind == "Header") {
            Heading h;
            h.level = std::stoi(c->at(0).text);
            h.id = c->at(1).at(0).text;
            // Stored before its inlines are walked, because Inline adds anchors to headings.back()
            // and links take their index from heading_.
            r_.headings.push_back(h);
            heading_ = int(r_.headings.size()) - 1;
            std::string text;
            // A link in a title belongs to no paragraph.
            paragraph_ = -1;
            inHeading_ = true;
            Inlines(c->at(2), text);
            inHeading_ = false;
            // A page break before the title reads as a blank.
            text.erase(0, text.find_first_not_of(' '));
            // For an all-blank title the string is already empty here; npos + 1 wraps to 0, and
            // erase(0) is harmless.
            text.erase(text.find_last_not_of(' ') + 1);
            r_.headings.back().text = text;
        } else if (kind == "Para" || kind == "Plain") {
            std::string text;
            // The index this paragraph will get: it is pushed after its inlines are walked, and
            // they push no paragraph themselves.
            paragraph_ = int(r_.paragraphs.size());
            Inlines(*c, text);
            r_.paragraphs.push_back(text);
        } else if (kind == "Div") {
            Blocks(c->at(1));
        } else if (kind == "BlockQuote") {
            Blocks(*c);
        } else if (kind == "BulletList") {
            for (const Json& item : c->items) Blocks(item);
        } else if (kind == "OrderedList") {
            // Element 0 holds the numbering attributes; a bullet list has its items directly.
            for (const Json& item : c->at(1).items) Blocks(item);
        } else if (kind == "LineBlock") {
            for (const Json& line : c->items) {
                std::string text;
                paragraph_ = int(r_.paragraphs.size());
                Inlines(line, text);
                r_.paragraphs.push_back(text);
            }
        }
    }

    void Inlines(const Json& list, std::string& out) {
        for (const Json& i : list.items) Inline(i, out);
    }

    void Inline(const Json& i, std::string& out) {
        const Json* t = i.get("t");
        if (!t) return;
        const std::string& kind = t->text;
        const Json* c = i.get("c");
        if (kind == "Str") {
            out += c->text;
        } else if (kind == "Space" || kind == "SoftBreak" || kind == "LineBreak") {
            out += ' ';
        } else if (kind == "Span") {
            const std::string& id = c->at(0).at(0).text;
            if (!id.empty()) {
                r_.anchors.push_back(id);
                // Without the flag, an anchor in body text would be credited to the last heading.
                if (inHeading_) r_.headings.back().anchors.push_back(id);
            }
            Inlines(c->at(1), out);
        } else if (kind == "Link") {
            // Collected apart from out so that the link keeps its own text, which then joins the
            // surrounding text too.
            std::string text;
            Inlines(c->at(1), text);
            r_.links.push_back({c->at(2).at(0).text, text, heading_, paragraph_});
            out += text;
        } else if (kind == "Quoted" || kind == "Cite") {
            Inlines(c->at(1), out);
        } else if (kind == "Code" || kind == "Math" || kind == "RawInline") {
            out += c->at(1).text;
        } else if (c && c->kind == Json::Array && kind != "Image" && kind != "Note") {
            // Here the content is itself the inline list. A note holds blocks, whose text would
            // otherwise run into the middle of the paragraph.
            Inlines(*c, out);  // Emph, Strong, Underline, SmallCaps, ...
        }
    }

    Reading& r_;
    // Both are -1 where there is none, as for a link before the first heading.
    int heading_ = -1, paragraph_ = -1;
    bool inHeading_ = false;
};

}  // namespace

// Matches a heading's own id or an anchor inside its title, the first heading in document order
// winning; -1 for a target that does not start with # or matches nothing.
int Reading::HeadingOf(const std::string& target) const {
    if (target.empty() || target[0] != '#') return -1;
    const std::string name = target.substr(1);
    for (size_t k = 0; k < headings.size(); ++k) {
        if (headings[k].id == name) return int(k);
        for (const std::string& a : headings[k].anchors)
            if (a == name) return int(k);
    }
    return -1;
}

Reading Read(const std::string& docx) {
    Reading r;
    // Describe names its own limit of 180 s in the time-out message, so this number must agree
    // with it.
    const support::RunResult run = support::RunCommand({"pandoc", "-f", "docx", "-t", "json", docx}, "", "", 180);
    if (run.timedOut || run.signal || run.status != 0) {
        r.error = oracle::Describe("pandoc", run);
        return r;
    }
    try {
        const Json doc = Parser(run.out).Value();
        const Json* blocks = doc.get("blocks");
        if (!blocks) throw std::runtime_error("no blocks");
        Walker(r).Blocks(*blocks);
        // Reached after the whole walk; on an exception r may already hold part of the document.
        // Failed number conversions, such as stoi on an empty heading level, land in the catch as
        // well.
        r.ok = true;
    } catch (const std::exception& e) {
        r.error = std::string("pandoc's JSON: ") + e.what();
    }
    return r;
}

}  // namespace pandocjson
