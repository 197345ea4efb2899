#include "oracle.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "support.h"

namespace fs = std::filesystem;

namespace oracle {

namespace {

// A reader gets this long; a first LibreOffice start with a fresh profile
// takes some seconds, a hung one is killed.
constexpr int kReaderTimeout = 180;

}  // namespace

std::string Describe(const std::string& tool, const support::RunResult& r) {
    std::ostringstream s;
    if (r.timedOut) {
        s << tool << " did not finish within " << kReaderTimeout << " s";
    } else if (r.status == 127) {
        s << tool << " is not installed (run scripts/install-test-deps.sh)";
    } else if (r.signal) {
        s << tool << " died of signal " << r.signal;
    } else {
        s << tool << " exited with status " << r.status;
    }
    if (!r.err.empty()) s << "; its error output: " << r.err.substr(0, 2000);
    return s.str();
}

Reading ReadWithAntiword(const std::string& doc) {
    Reading reading;
    // -w 0: no wrapping, one line per paragraph; UTF-8 so no byte is lost.
    support::RunResult r = support::RunCommand({"antiword", "-m", "UTF-8.txt", "-w", "0", doc}, "",
                                               "", kReaderTimeout);
    if (r.timedOut || r.signal || r.status != 0) {
        reading.error = Describe("antiword", r);
        return reading;
    }
    reading.ok = true;
    reading.text = std::move(r.out);
    return reading;
}

namespace {

// One headless conversion to plain text; filter empty lets LibreOffice
// detect the format as it does for a document the user opens.
Reading ConvertWithLibreOffice(const support::TempDir& work, const std::string& doc,
                               const std::string& filter) {
    Reading reading;
    const std::string outdir = work.file(filter.empty() ? "detected" : "forced");
    fs::create_directories(outdir);
    std::vector<std::string> argv{"soffice", "-env:UserInstallation=file://" + work.file("profile"),
                                  "--headless", "--norestore", "--nolockcheck"};
    if (!filter.empty()) argv.push_back("--infilter=" + filter);
    for (const char* a : {"--convert-to", "txt:Text", "--outdir"}) argv.push_back(a);
    argv.push_back(outdir);
    argv.push_back(doc);
    support::RunResult r = support::RunCommand(argv, work.path, "", kReaderTimeout);
    if (r.timedOut || r.signal || r.status != 0) {
        reading.error = Describe("soffice", r);
        return reading;
    }
    const std::string txt = outdir + "/" + fs::path(doc).stem().string() + ".txt";
    if (!support::FileExists(txt)) {
        reading.error = "soffice wrote no text for " + doc + "; its output: " + r.out + r.err;
        return reading;
    }
    reading.ok = true;
    reading.text = support::ReadFile(txt);
    return reading;
}

}  // namespace

Reading ReadWithLibreOffice(const std::string& doc) {
    support::TempDir work;
    // Its Word for Windows 1/2 import, forced: what it makes of the document
    // as such. A document it does not take for one would otherwise be read
    // as plain text, and its words found among the header's bytes.
    Reading forced = ConvertWithLibreOffice(work, doc, "MS WinWord 5");
    if (!forced.ok) return forced;
    // And as a user opens it: detection must choose that import too.
    Reading detected = ConvertWithLibreOffice(work, doc, "");
    if (!detected.ok) return detected;
    if (detected.text != forced.text) {
        Reading reading;
        reading.error = "LibreOffice does not take " + doc +
                        " for a Word for Windows 2 document: opened as it comes it reads\n" +
                        detected.text.substr(0, 400) + "\ninstead of\n" + forced.text.substr(0, 400);
        return reading;
    }
    return forced;
}

std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80 && std::isalnum(c)) {
            word += static_cast<char>(std::tolower(c));
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

namespace {

// Strips backslash markup: a command's name goes, and so do the braced
// arguments of the commands in dropAll (every argument) or dropFirst (the
// first one); other braces are transparent. Escaped single characters
// (\\, \{, \}, ...) stand for themselves.
struct Markup {
    std::set<std::string> dropAll;
    std::set<std::string> dropFirst;
    bool digitsInName = false;  // halibut's \S2, \u00e9
};

size_t SkipGroup(std::string_view s, size_t i) {
    // s[i] is '{' or '['; returns the index after its matching close.
    const char open = s[i], close = open == '{' ? '}' : ']';
    int depth = 0;
    for (; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            ++i;
        } else if (s[i] == open) {
            ++depth;
        } else if (s[i] == close && --depth == 0) {
            return i + 1;
        }
    }
    return s.size();
}

size_t SkipSpaces(std::string_view s, size_t i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return i;
}

std::string Strip(std::string_view s, const Markup& m) {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (c == '{' || c == '}') {
            out += ' ';
            ++i;
            continue;
        }
        if (c != '\\' || i + 1 >= s.size()) {
            out += c;
            ++i;
            continue;
        }
        size_t j = i + 1;
        if (!std::isalpha(static_cast<unsigned char>(s[j]))) {
            // An escaped character; '#' is halibut's comment, handled by the caller.
            out += s[j] == '\\' ? ' ' : s[j];
            i = j + 1;
            continue;
        }
        while (j < s.size() && (std::isalpha(static_cast<unsigned char>(s[j])) ||
                                (m.digitsInName && std::isdigit(static_cast<unsigned char>(s[j])))))
            ++j;
        if (j < s.size() && s[j] == '*') ++j;
        std::string name(s.substr(i + 1, j - i - 1));
        if (!name.empty() && name.back() == '*') name.pop_back();
        i = j;
        out += ' ';
        if (m.dropAll.count(name)) {
            for (size_t k = SkipSpaces(s, i); k < s.size() && (s[k] == '{' || s[k] == '[');
                 k = SkipSpaces(s, i))
                i = SkipGroup(s, k);
        } else if (m.dropFirst.count(name)) {
            size_t k = SkipSpaces(s, i);
            if (k < s.size() && s[k] == '{') i = SkipGroup(s, k);
        }
    }
    return out;
}

std::vector<std::string> Paragraphs(std::string_view source) {
    std::vector<std::string> paras;
    std::string cur;
    std::istringstream in{std::string(source)};
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        bool blank = line.find_first_not_of(" \t") == std::string::npos;
        if (blank) {
            if (!cur.empty()) paras.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += line;
            cur += '\n';
        }
    }
    if (!cur.empty()) paras.push_back(std::move(cur));
    return paras;
}

// Removes what halibut never shows inside a paragraph before the markup is
// stripped: inline comments \#{...}, the address of a link \W{url}{text}
// (its text shows) and the hexadecimal code of \uXXXX (a non-ASCII
// character, so a separator).
std::string DropHidden(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i++];
        } else if (s[i + 1] == '\\') {
            out += "\\\\";
            i += 2;
        } else if (s.compare(i, 3, "\\#{") == 0 || s.compare(i, 3, "\\W{") == 0) {
            i = SkipGroup(s, i + 2);
            out += ' ';
        } else if (s[i + 1] == 'u') {
            i += 2;
            while (i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i]))) ++i;
            out += ' ';
        } else {
            out += s[i++];
        }
    }
    return out;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

void Append(std::vector<std::string>& words, std::string_view text) {
    for (auto& w : Words(text)) words.push_back(std::move(w));
}

}  // namespace

std::vector<std::string> WordsOfHalibut(std::string_view source) {
    static const Markup markup{
        // Text halibut generates or never shows: cross-references, index
        // entries, link targets, configuration, dates, Unicode escapes.
        {"k", "K", "I", "IM", "cfg", "date", "BR"},
        // Headings: the first argument is the section's keyword.
        {"C", "H", "S", "A", "U", "B"},
        true,
    };
    std::vector<std::string> words;
    for (const std::string& para : Paragraphs(source)) {
        std::string_view p = para;
        size_t lead = p.find_first_not_of(" \t");
        p.remove_prefix(lead);
        // Whole-paragraph comments and blurb that the help output leaves out.
        if (StartsWith(p, "\\#") && !StartsWith(p, "\\#{")) continue;
        if (StartsWith(p, "\\versionid") || StartsWith(p, "\\cfg") || StartsWith(p, "\\IM") ||
            StartsWith(p, "\\BR"))
            continue;
        // A code paragraph: every line "\c text", shown as it stands; an
        // "\e" line after one only marks emphasis.
        if (StartsWith(p, "\\c ") || p == "\\c\n" || StartsWith(p, "\\c\n")) {
            std::istringstream lines{std::string(p)};
            for (std::string line; std::getline(lines, line);) {
                if (StartsWith(line, "\\c")) Append(words, std::string_view(line).substr(2));
            }
            continue;
        }
        Append(words, Strip(DropHidden(p), markup));
    }
    return words;
}

std::vector<std::vector<std::string>> SectionsOfLatex(std::string_view source) {
    static const Markup markup{
        {"label", "ref", "pageref", "pagenumbering", "setheader", "setfooter", "addcontentsline",
         "bibliographystyle", "bibliography", "pagestyle", "maketitle", "tableofcontents",
         "printindex", "makeindex", "index", "begin", "end", "documentstyle", "documentclass",
         "usepackage", "input", "include", "parskip", "parindent", "title", "author", "date",
         "newcommand", "renewcommand", "thepage", "thechapter", "cite"},
        {},
        false,
    };
    std::string_view body = source;
    size_t begin = body.find("\\begin{document}");
    if (begin != std::string_view::npos) body.remove_prefix(begin + 16);
    size_t end = body.find("\\end{document}");
    if (end != std::string_view::npos) body = body.substr(0, end);
    // Comments run from an unescaped % to the end of the line.
    std::string text;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\\' && i + 1 < body.size()) {
            text += body[i];
            text += body[++i];
        } else if (body[i] == '%') {
            while (i < body.size() && body[i] != '\n') ++i;
            text += '\n';
        } else {
            text += body[i];
        }
    }
    // One part per sectioning command: its title and the text up to the next.
    std::vector<std::vector<std::string>> sections(1);
    static const char* const kSectioning[] = {"\\chapter", "\\section", "\\subsection",
                                               "\\subsubsection"};
    size_t from = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') continue;
        bool starts = false;
        for (const char* cmd : kSectioning) {
            size_t n = std::char_traits<char>::length(cmd);
            if (text.compare(i, n, cmd) == 0 && i + n < text.size() &&
                (text[i + n] == '{' || text[i + n] == '*' || text[i + n] == '['))
                starts = true;
        }
        if (!starts) {
            ++i;  // an escaped character or another command's name
            continue;
        }
        Append(sections.back(), Strip(std::string_view(text).substr(from, i - from), markup));
        sections.emplace_back();
        from = i;
    }
    Append(sections.back(), Strip(std::string_view(text).substr(from), markup));
    std::erase_if(sections, [](const auto& words) { return words.empty(); });
    return sections;
}

testing::AssertionResult WordsInOrder(const std::vector<std::string>& words,
                                      std::string_view text) {
    const std::vector<std::string> seen = Words(text);
    if (words.empty()) return testing::AssertionFailure() << "no words to look for";
    // Greedy leftmost matching: a subsequence exists exactly when this finds it.
    size_t at = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        size_t k = at;
        while (k < seen.size() && seen[k] != words[i]) ++k;
        if (k < seen.size()) {
            at = k + 1;
            continue;
        }
        auto join = [](const std::vector<std::string>& v, size_t from, size_t to) {
            std::string s;
            for (size_t n = from; n < to && n < v.size(); ++n) {
                if (!s.empty()) s += ' ';
                s += v[n];
            }
            return s;
        };
        size_t before = i >= 8 ? i - 8 : 0;
        size_t shown = at >= 12 ? at - 12 : 0;
        return testing::AssertionFailure()
               << "word " << i + 1 << " of " << words.size() << ", \"" << words[i]
               << "\", is missing after text word " << at << " of " << seen.size()
               << "\n  source: ... " << join(words, before, i) << " [" << words[i] << "] "
               << join(words, i + 1, i + 9) << " ..."
               << "\n  text near the last match: ... " << join(seen, shown, at) << " | "
               << join(seen, at, at + 20) << " ...";
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult OpensWithWords(const std::string& doc,
                                        const std::vector<std::vector<std::string>>& parts) {
    const std::pair<const char*, Reading> readings[] = {
        {"antiword", ReadWithAntiword(doc)},
        {"LibreOffice", ReadWithLibreOffice(doc)},
    };
    for (const auto& [reader, reading] : readings) {
        if (!reading.ok) return testing::AssertionFailure() << doc << ": " << reading.error;
        for (size_t i = 0; i < parts.size(); ++i) {
            testing::AssertionResult found = WordsInOrder(parts[i], reading.text);
            if (!found)
                return testing::AssertionFailure()
                       << doc << " in " << reader << ", part " << i + 1 << " of " << parts.size()
                       << ": " << found.message();
        }
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult OpensWithWords(const std::string& doc,
                                        const std::vector<std::string>& words) {
    return OpensWithWords(doc, std::vector<std::vector<std::string>>{words});
}

}  // namespace oracle
