// The HTML site's text handling on any bytes. Input: a control byte (where
// the text is cut in two), then text whose lines are also taken as context
// names and, with a leading digit, as contents lines of that level. The
// search index must not depend on the cut; escaped text must hold no markup
// and script strings no raw quote or line end; page names and ids must be
// safe and unique, and those known early the same; the contents tree's
// lists must close as they open; a picture's regions must be well-formed
// whatever their numbers.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "html/escape.h"
#include "html/frame.h"
#include "html/pagenames.h"
#include "html/search.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

size_t Count(const std::string& s, std::string_view what) {
    size_t n = 0;
    for (size_t i = s.find(what); i != std::string::npos; i = s.find(what, i + 1)) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t cut = text.empty() ? 0 : data[0] % (text.size() + 1);

    html::SearchIndex whole, pieces;
    whole.Topic("a.html", text.substr(0, 20));
    whole.Text(text);
    pieces.Topic("a.html", text.substr(0, 20));
    pieces.Text(text.substr(0, cut));
    pieces.Text(text.substr(cut));
    Check(whole.Script() == pieces.Script());

    const std::string t = html::Text(text), a = html::Attr(text), s = html::ScriptString(text);
    Check(t.find('<') == std::string::npos && a.find('<') == std::string::npos && a.find('"') == std::string::npos);
    Check(s.size() >= 2 && s.front() == '"' && s.back() == '"' && s.find('\n') == std::string::npos &&
          s.find('<') == std::string::npos);
    for (size_t i = 1; i + 1 < s.size(); ++i) {
        if (s[i] == '\\') ++i;
        else Check(s[i] != '"');
    }

    std::vector<html::TopicNames> topics;
    std::vector<html::ContentsEntry> contents;
    size_t start = 0;
    for (uint32_t n = 0; start <= text.size() && n < 200; ++n) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string line(text.substr(start, end - start));
        topics.push_back({n, {line, line + "x"}});
        if (!line.empty() && line[0] >= '0' && line[0] <= '9')
            contents.push_back({line[0] - '0', line.substr(1), n % 3 ? "p" + std::to_string(n) + ".html" : ""});
        start = end + 1;
    }
    std::set<std::string> files;
    const std::vector<html::Placed> placed = html::PlacePages(topics);
    html::EarlyNames early;  // a name known early is the name given
    for (size_t k = 0; k < topics.size(); ++k) {
        const std::string name = early.Next(topics[k].number, topics[k].contexts[0]);
        Check(name.empty() || name == placed[k].file);
    }
    for (const html::Placed& p : placed) {
        std::string folded = p.file;
        for (char& c : folded) {
            Check((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '_' || c == '.');
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        }
        Check(files.insert(folded).second);
        Check(p.ids.size() == 2 && p.ids[0] != p.ids[1]);
    }
    for (const std::string& current : {std::string(), std::string("p1.html"), std::string("p2.html")}) {
        const std::string nav = html::ContentsTree(contents).Nav(current);
        Check(Count(nav, "<ul") == Count(nav, "</ul>") && Count(nav, "<li") == Count(nav, "</li>"));
    }
    // A picture whose sizes and regions come from the input's bytes.
    if (size >= 17) {
        const auto v = [&](size_t i) { return int(int16_t(data[i] | data[i + 1] << 8)) * (data[0] & 1 ? 65536 : 1); };
        html::PictureRef picture{"img/a.png", v(1), v(3), v(5), v(7), std::string(text.substr(0, 10)),
                                 {{v(9), v(11), v(13), v(15), std::string(text.substr(10, 10)), true, "x"}}};
        const std::string markup = html::Picture(picture, 1);
        Check(Count(markup, "<area") == 1 && Count(markup, "\"") % 2 == 0);
    }
    return 0;
}
