// Manuals halibut compiles, checked as their readers would: a deep manual of
// over 2,000 sections, one in Western European text beyond ASCII, and one of
// odd but legal shapes (empty sections, a section of code alone, a title of
// forty words, index terms full of punctuation, references to appendices).
// Each goes to the .DOC, the DOCX and the site, alone and in one run of all
// three; every heading stands at its level, every cross reference lands on
// its heading and every index term on its section, in the DOCX and the site.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "browser.h"
#include "docx_oracle.h"
#include "oracle.h"
#include "pandoc_json.h"
#include "support.h"

namespace {

// A manual's source and what a reader must find in its outputs.
struct Manual {
    std::string name;  // the help file is NAME.HLP
    std::string source;
    std::vector<std::pair<int, std::string>> headings;  // level, "Section 1.2: title" as halibut writes it
    std::map<std::string, std::string> heading;         // section keyword -> its heading
    std::map<std::string, std::string> termIn;          // index term -> heading of its section
    // Incremented by Builder::Ref alone, so a source that writes \k by hand would make the tests'
    // link counts disagree.
    int references = 0;                                 // \k in the source
    std::vector<std::string> shown;                     // text beyond ASCII the outputs must hold
};

// Builds a manual section by section, numbering as halibut does.
class Builder {
public:
    // The head is whatever stands before the first section: title, configuration and introduction.
    // It adds no entry to headings.
    explicit Builder(std::string name, std::string head) {
        m_.name = std::move(name);
        m_.source = std::move(head);
    }
    // level 1 chapter (or appendix), 2 to 4 sections below it.
    void Section(int level, const std::string& key, const std::string& title, const std::string& body,
                 bool appendix = false) {
        // Indexed by level - 1, so level 4 becomes \S2. The level must stay within 1 to 4.
        static const char* const kinds[] = {"C", "H", "S", "S2"};
        if (level == 1) {
            if (appendix) {
                ++appendices_;
            } else {
                ++chapters_;
            }
            // Set at level 1 only. Deeper sections take the letter or number of the chapter they
            // stand in, whatever their own appendix argument says: "app2s" passes none and still
            // becomes Section B.1.
            appendix_ = appendix;
            number_.assign(1, 0);
        } else {
            // Going up cuts the counters of deeper levels and going down adds a zero, so numbering
            // restarts under a new parent. After 1.1.1 with counters {0, 1, 1}, a level 2 section
            // cuts them to {0, 1} and raises the last to 2, giving 1.2.
            number_.resize(size_t(level), 0);
            ++number_[size_t(level) - 1];
        }
        // The first appendix has appendices_ == 1 and so gets 'A'. The letters hold for up to 26
        // appendices.
        std::string shownNumber = appendix_ ? std::string(1, char('A' + appendices_ - 1)) : std::to_string(chapters_);
        for (int k = 1; k < level; ++k) shownNumber += "." + std::to_string(number_[size_t(k)]);
        const char* kind = level == 1 && appendix ? "A" : kinds[level - 1];
        const std::string heading =
            (level == 1 ? (appendix ? "Appendix " : "Chapter ") : "Section ") + shownNumber + ": " + Plain(title);
        // The body is built by the caller before this runs, so a body passed in must not call
        // Term, which would record the previous section's heading. Sections with index terms pass
        // an empty body and append their text to manual().source afterwards.
        m_.source += std::string("\\") + kind + "{" + key + "} " + title + "\n\n" + body;
        m_.headings.emplace_back(level, heading);
        m_.heading[key] = heading;
        current_ = heading;
    }
    // An index term in the section just begun (\i shows it, \I does not).
    std::string Term(const std::string& term, bool shown) {
        // A term used in several sections keeps the last one only, so a repeated term has to be
        // removed from termIn before the tests look at it.
        m_.termIn[term] = current_;
        return std::string(shown ? "\\i{" : "\\I{") + term + "}";
    }
    // Only counts and formats, without looking the key up. It may therefore name a section that
    // comes later, and may be called inside a body argument of Section.
    std::string Ref(const std::string& key) {
        ++m_.references;
        return "\\k{" + key + "}";
    }
    Manual& manual() { return m_; }

private:
    // A title as the headings show it: without halibut's markup.
    static std::string Plain(const std::string& title) {
        std::string s;
        for (size_t i = 0; i < title.size(); ++i) {
            // Skips the command's name and stops before its brace, which the next turn of the loop
            // drops like the closing one: "\e{élan} \c{code0}" becomes "élan code0". Titles may
            // therefore use only commands with braces, and no literal braces.
            if (title[i] == '\\') {
                while (i + 1 < title.size() && title[i + 1] != '{') ++i;
                continue;
            }
            if (title[i] != '{' && title[i] != '}') s += title[i];
        }
        return s;
    }
    Manual m_;
    int chapters_ = 0, appendices_ = 0;
    bool appendix_ = false;
    // Entry k counts the sections at level k + 1 under the current parent. Entry 0 stays 0, as
    // chapters and appendices have counters of their own.
    std::vector<int> number_;
    // Heading of the section begun last: written by Section, read by Term.
    std::string current_;
};

// Makes n words and a full stop from a pseudo-random sequence. The seed is passed by reference, so
// successive calls go on with the sequence, and the same starting seed yields the same manual in
// every run.
std::string Words(uint32_t& seed, int n) {
    static const char* const words[] = {"spindle", "carriage", "tailstock", "compound", "chuck", "jaws",   "gear",
                                        "feed",    "thread",   "pitch",     "saddle",   "apron", "collet", "mandrel"};
    std::string s;
    for (int w = 0; w < n; ++w) {
        // Unsigned arithmetic wraps at 32 bits by definition. The word is picked from the upper
        // half because the low bits of such a generator repeat quickly. From seed 7 the state
        // becomes 3429651764, its upper half 52332, and 52332 % 14 is 0: "spindle".
        seed = seed * 1103515245u + 12345u;
        s += std::string(w ? " " : "") + words[(seed >> 16) % (sizeof words / sizeof *words)];
    }
    return s + ".";
}

// 30 chapters of 8 sections of 4 subsections, each with one below it: 2,190
// sections, long paragraphs, long code, an index term in every section.
Manual Deep() {
    Builder b("DEEP", "\\title Deep Manual\n\nA manual of many sections.\n\n");
    uint32_t seed = 7;
    std::vector<std::string> keys;
    // The counts are 30 chapters, 240 parts, 960 subsections and 960 sections below them. The
    // appendix at the end makes 2,191 headings. Two references in each part make 480.
    for (int c = 0; c < 30; ++c) {
        b.Section(1, "c" + std::to_string(c), "Chapter title " + std::to_string(c), Words(seed, 30) + "\n\n");
        for (int h = 0; h < 8; ++h) {
            const std::string key = "c" + std::to_string(c) + "h" + std::to_string(h);
            // The body stays empty here because Term must run after Section has set the current
            // heading; the text is appended to the source below.
            b.Section(2, key, "Part " + std::to_string(c) + " " + std::to_string(h), "");
            std::string body = Words(seed, 300) + " " + b.Term("term" + std::to_string(c) + "x" + std::to_string(h), true) +
                               "\n\n";
            // The first part of a chapter carries 80 lines of code in one block, the other seven
            // none.
            if (h == 0)
                for (int l = 0; l < 80; ++l) body += "\\c code line " + std::to_string(l) + " of " + key + " = value;\n";
            body += "\nSee " + b.Ref(keys.empty() ? "appx" : keys[(keys.size() * 7) % keys.size()]) + " and " +
                    b.Ref("appx") + ".\n\n";
            b.manual().source += body;
            keys.push_back(key);
            for (int s = 0; s < 4; ++s) {
                const std::string sub = key + "s" + std::to_string(s);
                b.Section(3, sub, "Sub " + std::to_string(c) + " " + std::to_string(h) + " " + std::to_string(s), "");
                // These terms are written with \I, so they appear in the index but not in the
                // running text.
                b.manual().source += Words(seed, 40) + " " +
                                     b.Term("hid" + std::to_string(c) + "y" + std::to_string(h) + "y" + std::to_string(s),
                                            false) +
                                     "\n\n";
                // The word "quernstone" is not in the list Words draws from and goes into the very
                // last section before the appendix. A search for it can thus have one right
                // answer, Section 30.8.4.1.
                b.Section(4, sub + "d", "Deep " + std::to_string(c) + " " + std::to_string(h) + " " + std::to_string(s),
                          Words(seed, 20) + (c == 29 && h == 7 && s == 3 ? " quernstone" : "") + "\n\n");
                keys.push_back(sub);
            }
        }
    }
    // Every part refers to this key before it is defined, so the references to it all point
    // forward.
    b.Section(1, "appx", "Appendix of tables", "The last words of the manual.\n\n", true);
    return b.manual();
}

// Western European text (the help file's code page 1252): accented titles,
// typographic quotes, lists, definitions and one term in many sections.
Manual Accents() {
    // The charset line tells halibut that the source bytes are UTF-8; without it the accented
    // letters could be read as something else.
    Builder b("ACCENTS", "\\cfg{input-charset}{UTF-8}\n\n\\title Manuel – “Édition” ™\n\nIntroduction €100 — naïve.\n\n");
    static const char* const names[] = {"Café", "Straße", "Œuvre", "Škoda", "Žaket", "Façade", "Jalapeño", "Smörgåsbord"};
    for (int c = 0; c < 3; ++c) {
        b.Section(1, "k" + std::to_string(c), std::string("Chapitre ") + names[c], "Texte du chapitre " + std::to_string(c) + ".\n\n");
        for (int h = 0; h < 4; ++h) {
            const std::string key = "k" + std::to_string(c) + "s" + std::to_string(h);
            // Twelve sections share eight names, so names come round again: chapter 2, section 0
            // takes index 8 % 8 = 0, "Café", as chapter 0 did. The section numbers keep the
            // headings distinct, which the site test needs to map a heading to one page.
            b.Section(2, key, std::string("Section ") + names[(c * 4 + h) % 8] + " \\e{élan} \\c{code" + std::to_string(h) + "}",
                      "");
            // The second term joins a name chosen by h with the number c, as in "Café ÿ0", so it
            // belongs to a single section. The reference goes to the next chapter, and from the
            // last one back to the first.
            b.manual().source += std::string("Le texte ") + names[(c + h) % 8] + " de l’œuvre « ici » " +
                                 b.Term("terme partagé", true) + " " + b.Term(std::string(names[h]) + " ÿ" + std::to_string(c), false) +
                                 ".\n\n\\b première puce\n\n\\b deuxième puce\n\n\\n numéro un\n\n\\n numéro deux\n\n"
                                 "\\dt définition" + std::to_string(h) + "\n\n\\dd texte défini\n\nVoir " +
                                 b.Ref("k" + std::to_string((c + 1) % 3)) + ".\n\n";
        }
    }
    // termIn holds one heading per term, while this term leads to twelve sections; left in, the
    // checks would demand that all its links land in the last of them.
    b.manual().termIn.erase("terme partagé");  // in every section: a list of topics
    b.manual().shown = {"Straße", "Œuvre", "Škoda", "Žaket", "Jalapeño", "Smörgåsbord", "l’œuvre", "« ici »",
                        "“Édition”", "€100"};
    return b.manual();
}

// Odd but legal: empty chapter and section, code alone, a very long title,
// markup characters in text and code, punctuation in index terms.
Manual Odd() {
    Builder b("ODD", "\\title Odd Manual\n\nBlurb.\n\n");
    b.Section(1, "empty", "Empty chapter", "");
    b.Section(2, "emptysec", "Empty section", "");
    // The code holds a closing script tag, quotes and an ampersand, which would break a page or a
    // script that took them over unescaped.
    b.Section(2, "codeonly", "Code only",
              "\\c int main() \\{ return 0; \\}\n\\c // </script><b>x</b> & \"quotes\" 'single'\n"
              // halibut keeps a tab of code as a byte of the text.
              "\\c columns\tseparated\tby\ttabs\n\n");
    // Forty times 16 characters and "long title" make 650. The tests compare the heading in full,
    // so a title cut short anywhere on the way fails.
    std::string longTitle;
    for (int k = 0; k < 40; ++k) longTitle += "Extraordinarily ";
    b.Section(2, "longtitle", longTitle + "long title", "Body of the long one.\n\n");
    b.Section(2, "punct", "Punctuation", "");
    // The terms contain characters with a meaning in markup, in addresses or in both: ampersand,
    // angle brackets, quotes, percent, hash, slash and colon.
    b.manual().source += "Text " + b.Term("C++ & <tags>, \"quoted\"; 100%", true) + " and " + b.Term("a#b", true) +
                         " and " + b.Term("x/y: z!", true) + ".\n\nSee " + b.Ref("app1") + ", " + b.Ref("app2s") +
                         " and " + b.Ref("empty") + ".\n\n";
    b.Section(1, "app1", "First appendix", "Appendix one.\n\n", true);
    // An appendix without text of its own, followed directly by a section below it.
    b.Section(1, "app2", "Second appendix", "", true);
    b.Section(2, "app2s", "Appendix sub", "See " + b.Ref("punct") + " and " + b.Ref("longtitle") + ".\n\n");
    return b.manual();
}

using support::Lower;

// halibut's text of a reference: "section 1.2", "chapter 3", "appendix A".
bool IsReference(const std::string& text) {
    // The comparison is case-sensitive: the lower-case "chapter 3" is a reference, while a
    // contents entry "Chapter 3: ..." is not. The kind alone, with nothing after it, does not
    // count either.
    for (const char* kind : {"chapter ", "section ", "appendix "})
        if (text.rfind(kind, 0) == 0 && text.size() > std::string(kind).size()) return true;
    return false;
}

// The paragraphs of a DOCX body in order: style, text, bookmarks, anchors.
struct DocxParagraph {
    std::string style, text;
    std::vector<std::string> bookmarks, anchors;
};
// Scans the XML as text instead of parsing it. A paragraph reaches from its opening tag to the
// next one, the last to the end of the document. Text and attribute values are returned still
// escaped.
std::vector<DocxParagraph> Paragraphs(const std::string& xml) {
    std::vector<DocxParagraph> out;
    // Value of the first attribute of that name from at on, or an empty string if none begins
    // before end.
    auto attr = [&](size_t at, size_t end, const std::string& name) {
        const size_t v = xml.find(name + "=\"", at);
        if (v == std::string::npos || v > end) return std::string();
        const size_t s = v + name.size() + 2;
        return xml.substr(s, xml.find('"', s) - s);
    };
    for (size_t at = xml.find("<w:p>"), next; at != std::string::npos; at = next) {
        // The space in the pattern keeps out w:pPr and w:pStyle. When either form is not found its
        // position is npos, the largest value, so the minimum still picks the other.
        const size_t alt = xml.find("<w:p ", at + 1);
        next = std::min(xml.find("<w:p>", at + 1), alt);
        const size_t end = std::min(next, xml.size());
        DocxParagraph p;
        // A failed search gives npos, which is never below end, so this one comparison covers both
        // "not found" and "in a later paragraph".
        if (size_t s = xml.find("<w:pStyle ", at); s < end) p.style = attr(s, end, "w:val");
        for (size_t t = xml.find("<w:t", at); t < end; t = xml.find("<w:t", t + 1)) {
            // The search also hits w:tab, w:tbl and w:tc; the character after the four of "<w:t"
            // tells a real text run from them.
            if (xml[t + 4] != '>' && xml[t + 4] != ' ') continue;
            const size_t s = xml.find('>', t) + 1;
            p.text += xml.substr(s, xml.find('<', s) - s);
        }
        for (size_t t = xml.find("<w:bookmarkStart ", at); t < end; t = xml.find("<w:bookmarkStart ", t + 1))
            p.bookmarks.push_back(attr(t, end, "w:name"));
        for (size_t t = xml.find("w:anchor=\"", at); t < end; t = xml.find("w:anchor=\"", t + 1))
            p.anchors.push_back(attr(t, end, "w:anchor"));
        out.push_back(std::move(p));
    }
    return out;
}

// XML text as the source wrote it.
std::string Unescaped(std::string s) {
    // The ampersand comes last, and the search resumes behind each replacement, so nothing is
    // unescaped twice: "&amp;lt;" becomes "&lt;" and not "<".
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""},
                                   {"&#39;", "'"}, {"&apos;", "'"}, {"&amp;", "&"}}) {
        for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
            s.replace(at, from.size(), to);
    }
    return s;
}

// Compiling and converting is done once for the whole suite: three manuals, each through three
// separate runs. The tests then share these outputs, so a test must leave them as they are; the
// one that converts again uses a directory of its own.
class UserManuals : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new support::TempDir;
        // The deep manual must stay first, as its size test takes the front element.
        manuals = new std::vector<Manual>{Deep(), Accents(), Odd()};
        for (const Manual& m : *manuals) {
            const std::string but = Lower(m.name) + ".but";
            support::WriteFile(dir->file(but), m.source);
            const auto h = support::RunCommand({"halibut", "--winhelp=" + m.name + ".HLP", but}, dir->path);
            ASSERT_EQ(h.status, 0) << m.name << h.out << h.err;
            for (const char* mode : {"", "--docx", "--html"}) {
                std::vector<std::string> args;
                // The .DOC run has no option, and an empty argument must not be passed in its
                // place.
                if (*mode) args.push_back(mode);
                args.push_back(m.name + ".HLP");
                const support::RunResult r = support::RunPaludra(args, dir->path, "", 300);
                ASSERT_EQ(r.status, 0) << m.name << " " << mode << r.out;
                // A status of 0 is not enough here: the word must be absent altogether. Only the
                // run of several files further down is expected to print it, with a count of 0.
                ASSERT_EQ(r.out.find("incomplete"), std::string::npos) << r.out;
            }
        }
    }
    static void TearDownTestSuite() {
        delete manuals;
        delete dir;
        manuals = nullptr;
        dir = nullptr;
    }
    static inline support::TempDir* dir = nullptr;
    static inline std::vector<Manual>* manuals = nullptr;
};

TEST_F(UserManuals, TheDeepManualIsLargeAndDeep) {
    const Manual& deep = manuals->front();
    EXPECT_GT(deep.headings.size(), 2000u);
    // That is more than 1,638,400 bytes of help file.
    EXPECT_GT(support::ReadFile(dir->file("DEEP.HLP")).size(), 400u * 4096u);
}

TEST_F(UserManuals, DocxHasEveryHeadingAtItsLevelAndEveryReferenceAndTermLands) {
    for (const Manual& m : *manuals) {
        SCOPED_TRACE(m.name);
        const std::string docx = dir->file(m.name + ".DOCX");
        const pandocjson::Reading reading = pandocjson::Read(docx);
        ASSERT_TRUE(reading.ok) << reading.error;
        // halibut's title page first, then exactly the source's headings.
        ASSERT_EQ(reading.headings.size(), m.headings.size() + 1);
        for (size_t k = 0; k < m.headings.size(); ++k) {
            // The offset of one steps over the title page, which the source's list of headings
            // lacks.
            EXPECT_EQ(reading.headings[k + 1].level, m.headings[k].first) << m.headings[k].second;
            EXPECT_EQ(reading.headings[k + 1].text, m.headings[k].second);
        }
        int references = 0;
        for (const pandocjson::Link& l : reading.links) {
            if (l.paragraph < 0 || !IsReference(l.text)) continue;
            const int to = reading.HeadingOf(l.target);
            ASSERT_GE(to, 0) << l.text << " -> " << l.target;
            // The colon ends the number: without it "chapter 1" would also match "Chapter 10:
            // ...". Case is levelled because references are written in lower case and headings are
            // not.
            EXPECT_EQ(Lower(reading.headings[size_t(to)].text).rfind(Lower(l.text) + ":", 0), 0u)
                << l.text << " -> " << reading.headings[size_t(to)].text;
            ++references;
        }
        // A reference that lost its link is never visited by the loop, so only the total shows
        // that it is gone.
        EXPECT_EQ(references, m.references);
        // Each index term leads into its own section.
        std::map<std::string, std::string> headingOf;  // bookmark -> heading above it
        std::map<std::string, std::vector<std::string>> entries;
        std::string heading;
        for (const DocxParagraph& p : Paragraphs(docxoracle::Part(docx, "word/document.xml"))) {
            // Updated before the bookmarks are stored, so a bookmark inside a heading belongs to
            // that heading. The text is still escaped XML, which matches the expected headings
            // only as long as titles hold no markup characters.
            if (p.style.rfind("Heading", 0) == 0) heading = p.text;
            for (const std::string& b : p.bookmarks) headingOf[b] = heading;
            if (p.style == "Index1") {
                const std::string text = Unescaped(p.text);
                // The term, then its page numbers.
                entries[text.substr(0, text.find("  "))] = p.anchors;
            }
        }
        // Checked after the whole document has been read, so it does not matter whether the index
        // stands before or behind the sections. An anchor without a bookmark looks up an empty
        // heading and fails the comparison.
        for (const auto& [term, in] : m.termIn) {
            ASSERT_TRUE(entries.count(term)) << term;
            ASSERT_FALSE(entries[term].empty()) << term;
            for (const std::string& a : entries[term]) EXPECT_EQ(headingOf[a], in) << term << " -> " << a;
        }
        if (!m.shown.empty()) {
            const oracle::Reading text = docxoracle::ReadWithPandoc(docx);
            ASSERT_TRUE(text.ok) << text.error;
            for (const std::string& s : m.shown) EXPECT_NE(text.text.find(s), std::string::npos) << s;
        }
    }
}

TEST_F(UserManuals, SiteHasEveryHeadingAsAPageAndEveryReferenceAndTermLands) {
    for (const Manual& m : *manuals) {
        SCOPED_TRACE(m.name);
        const std::string site = dir->file(m.name);
        // Both directions are needed: headings and terms look up their page, link targets look up
        // their title.
        std::map<std::string, std::string> pageOf, titleOf;  // heading -> page, page -> title
        std::string pages;                                   // every page's text, for the shown characters
        for (const std::string& name : support::ListDir(site)) {
            if (!name.ends_with(".html")) continue;
            const std::string page = support::ReadFile(site + "/" + name);
            const size_t t = page.find("<title>"), e = page.find("</title>");
            ASSERT_NE(t, std::string::npos) << name;
            const std::string title = Unescaped(page.substr(t + 7, e - t - 7));
            pageOf[title] = name;
            titleOf[name] = title;
            pages += page;
        }
        for (const auto& [level, heading] : m.headings) {
            ASSERT_TRUE(pageOf.count(heading)) << heading;
            // The page's contents tree holds its topic, marked as the current one.
            const std::string page = Unescaped(support::ReadFile(site + "/" + pageOf[heading]));
            bool current = false;
            // The heading may be linked more than once on its page. The loop goes through these
            // links until it finds one whose opening tag carries the mark.
            for (size_t at = page.find(">" + heading + "</a>"); at != std::string::npos && !current;
                 at = page.find(">" + heading + "</a>", at + 1)) {
                const size_t tag = page.rfind("<a ", at);
                current = tag != std::string::npos && page.substr(tag, at - tag).find("aria-current=\"page\"") !=
                                                           std::string::npos;
            }
            EXPECT_TRUE(current) << heading;
        }
        // Each reference: a link whose text is halibut's, to the page of its heading and an id there.
        int references = 0;
        for (const auto& [name, title] : titleOf) {
            const std::string page = support::ReadFile(site + "/" + name);
            // Starting at the main element leaves out links that stand before it. On a page
            // without one the search finds nothing, and the total below then falls short.
            const size_t main = page.find("<main");
            for (size_t a = page.find("<a href=\"", main); a != std::string::npos; a = page.find("<a href=\"", a + 1)) {
                const size_t hrefEnd = page.find('"', a + 9);
                const std::string href = page.substr(a + 9, hrefEnd - a - 9);
                const size_t close = page.find("</a>", a);
                std::string text;
                // Collects the link's text without the tags nested in it; the jump lands on the
                // closing bracket and the loop's increment steps past it.
                for (size_t c = page.find('>', a) + 1; c < close; ++c) {
                    if (page[c] == '<') {
                        c = page.find('>', c);
                        continue;
                    }
                    text += page[c];
                }
                if (!IsReference(text)) continue;
                ++references;
                const size_t hash = href.find('#');
                ASSERT_NE(hash, std::string::npos) << href;
                // The page name has to be present: a bare "#id" would give an empty name, which
                // titleOf does not hold.
                const std::string to = href.substr(0, hash), id = href.substr(hash + 1);
                ASSERT_TRUE(titleOf.count(to)) << text << " -> " << href;
                EXPECT_EQ(Lower(titleOf[to]).rfind(Lower(text) + ":", 0), 0u) << text << " -> " << titleOf[to];
                EXPECT_NE(support::ReadFile(site + "/" + to).find("id=\"" + id + "\""), std::string::npos) << href;
            }
        }
        EXPECT_EQ(references, m.references);
        // The keyword page links each term to its section's page.
        const std::string keywords = Unescaped(support::ReadFile(site + "/keywords.html"));
        for (const auto& [term, in] : m.termIn) {
            EXPECT_NE(keywords.find("<a href=\"" + pageOf[in] + "\">" + term + "</a>"), std::string::npos)
                << term << " -> " << in;
        }
        // Searched in the raw pages, so these characters must stand there as UTF-8 and not as
        // entities.
        for (const std::string& s : m.shown) EXPECT_NE(pages.find(s), std::string::npos) << s;
    }
}

TEST_F(UserManuals, SitesOpenInTheBrowserAndSearchFindsTheLastSection) {
    for (const char* name : {"ACCENTS", "ODD"}) {
        const browser::SiteReport report = browser::CheckSite(dir->file(name));
        EXPECT_GT(report.pages, 0) << name;
        for (const std::string& p : report.problems) ADD_FAILURE() << name << ": " << p;
    }
    using browser::Cmd;
    // Each command yields one answer in order, so the list of results is answer 3. The expected
    // number follows from the loops of Deep: 29, 7 and 3 count from zero and become 30.8.4, and
    // the section below it is .1. It has to be the first result.
    const browser::Session s = browser::Drive({Cmd({"load", dir->file("DEEP/index.html")}),
                                               Cmd({"type", "#search-field", "quernstone"}),
                                               Cmd({"text", "#search-results", "Deep 29 7 3"}),
                                               Cmd({"list", "#search-results"})});
    ASSERT_TRUE(s.ok) << s.failure;
    ASSERT_EQ(s.answers.size(), 4u);
    const std::vector<std::string> items = s.answers[3].Values("item");
    ASSERT_FALSE(items.empty());
    EXPECT_NE(items.front().find("Section 30.8.4.1: Deep 29 7 3"), std::string::npos) << items.front();
}

TEST_F(UserManuals, TheDocumentsHoldEveryWordOfTheSource) {
    for (const Manual& m : *manuals) {
        if (m.name == "DEEP") continue;  // its words are those of the others, many times over
        SCOPED_TRACE(m.name);
        const std::vector<std::string> words = oracle::WordsOfHalibut(m.source);
        EXPECT_TRUE(oracle::OpensWithWords(dir->file(m.name + ".DOC"), words));
        const oracle::Reading docx = docxoracle::ReadWithPandoc(dir->file(m.name + ".DOCX"));
        ASSERT_TRUE(docx.ok) << docx.error;
        EXPECT_TRUE(oracle::WordsInOrder(words, docx.text));
        // The site's pages are in no order of the source: each word somewhere.
        std::string site;
        for (const std::string& name : support::ListDir(dir->file(m.name)))
            if (name.ends_with(".html")) {
                const std::string page = support::ReadFile(dir->file(m.name + "/" + name));
                for (size_t c = 0; c < page.size(); ++c) {
                    // Each tag turns into a space, so words on either side of it stay apart. An
                    // unclosed tag ends the scan: the index becomes the page's size, where reading
                    // a string yields a null character.
                    if (page[c] == '<') c = std::min(page.find('>', c), page.size());
                    else site += page[c];
                    if (page[c] == '>') site += ' ';
                }
            }
        // Entities are resolved after the tags are gone; the other way round, "&lt;tags&gt;" would
        // be dropped as if it were a tag.
        const std::vector<std::string> shown = oracle::Words(Unescaped(site));
        const std::set<std::string> inSite(shown.begin(), shown.end());
        for (const std::string& w : words) EXPECT_TRUE(inSite.count(w)) << w;
    }
}

TEST_F(UserManuals, ARunOfAllThreeWritesWhatEachRunWrites) {
    support::TempDir batch;
    const support::RunResult r =
        support::RunPaludra({"--docx", "-j", "3", dir->file("DEEP.HLP"), dir->file("ACCENTS.HLP"), dir->file("ODD.HLP")},
                            batch.path, "", 300);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Help files: 3, converted: 3, incomplete: 0, failed: 0."), std::string::npos) << r.out;
    // Compared as a plain truth value, so a mismatch reports the manual's name instead of printing
    // two whole documents.
    for (const Manual& m : *manuals)
        EXPECT_TRUE(support::ReadFile(batch.file(m.name + ".DOCX")) == support::ReadFile(dir->file(m.name + ".DOCX")))
            << m.name;
    const support::RunResult h =
        support::RunPaludra({"--html", "-j", "3", dir->file("DEEP.HLP"), dir->file("ACCENTS.HLP"), dir->file("ODD.HLP")},
                            batch.path, "", 300);
    ASSERT_EQ(h.status, 0) << h.out;
    for (const Manual& m : *manuals) {
        const std::vector<std::string> names = support::ListDir(dir->file(m.name));
        // The file lists must agree for every kind of file, but contents are compared only for
        // pages and scripts.
        EXPECT_EQ(support::ListDir(batch.file(m.name)), names) << m.name;
        for (const std::string& n : names)
            if (n.ends_with(".html") || n.ends_with(".js"))
                EXPECT_TRUE(support::ReadFile(batch.file(m.name + "/" + n)) ==
                            support::ReadFile(dir->file(m.name + "/" + n)))
                    << m.name << "/" << n;
    }
}

}  // namespace
