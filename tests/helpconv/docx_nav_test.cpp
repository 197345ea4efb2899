// The DOCX document is navigable as the help file was: topic titles are
// headings at the levels of the contents file, jumps and popups are links
// to the bookmarks of their targets, a table of contents leads the text and
// the K keywords form an index after it. Read back by pandoc (its JSON) and
// by LibreOffice (its PDF export, for the page numbers), on manuals halibut
// compiles from sources written here and on files of the test writer.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../planted.h"
#include "../sanitized.h"
#include "docx_oracle.h"
#include "docx_schema.h"
#include "index_fixture.h"
#include "pandoc_json.h"
#include "picturewriter.h"
#include "support.h"
#include "treewriter.h"

namespace {

using support::Lower;


struct Expected {
    int level;
    const char* title;
};
// The topics' titles: halibut's title page first, titled "Contents".
const std::vector<Expected> kHeadings = {{1, "Contents"},
                                         {1, "Chapter 1: Setting up"},
                                         {2, "Section 1.1: Mounting the chuck"},
                                         {2, "Section 1.2: Speeds"},
                                         {3, "Section 1.2.1: Fast work"},
                                         {1, "Chapter 2: Safety"}};
// Each \k as halibut shows it, and the heading it leads to.
const std::vector<std::pair<std::string, int>> kCrossReferences = {
    {"chapter 2", 5}, {"chapter 1", 1}, {"section 1.2", 3}, {"section 1.1", 2}, {"section 1.2.1", 4}};
// Index terms and the headings of the topics that hold them.
const std::map<std::string, std::set<int>> kTerms = {
    {"chuck", {1, 2, 5}}, {"key", {4}}, {"steel", {3}}, {"tailstock", {1}}};

class HalibutManual : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new support::TempDir;
        support::WriteFile(dir->file("lathe.but"), std::string(indexfx::kLatheManual));
        const auto h = support::RunCommand({"halibut", "--winhelp=LATHE.HLP", "lathe.but"}, dir->path);
        ASSERT_EQ(h.status, 0) << h.out << h.err;
        const auto r = support::RunPaludra({"--docx", "-p", "LATHE.HLP"}, dir->path, "", 120);
        ASSERT_EQ(r.status, 0) << r.out;
        docx = dir->file("LATHE.DOCX");
        reading = new pandocjson::Reading(pandocjson::Read(docx));
    }
    static void TearDownTestSuite() {
        delete reading;
        delete dir;
    }
    static inline support::TempDir* dir = nullptr;
    static inline std::string docx;
    static inline pandocjson::Reading* reading = nullptr;
};

TEST_F(HalibutManual, HeadingsAreTheTopicsAtTheLevelsOfTheContentsFile) {
    ASSERT_TRUE(docxoracle::Opens(docx));
    ASSERT_TRUE(reading->ok) << reading->error;
    ASSERT_EQ(reading->headings.size(), kHeadings.size());
    for (size_t k = 0; k < kHeadings.size(); ++k) {
        EXPECT_EQ(reading->headings[k].text, kHeadings[k].title) << k;
        EXPECT_EQ(reading->headings[k].level, kHeadings[k].level) << k;
    }
    // Each topic but the title page opens with its title: those paragraphs
    // became the headings. The title page opens with the manual's title, so
    // its heading is a paragraph of its own.
    const std::string body = docxoracle::Part(docx, "word/document.xml");
    size_t added = 0;
    for (size_t at = body.find("w:val=\"TopicTitle\""); at != std::string::npos; at = body.find("w:val=\"TopicTitle\"", at + 1))
        ++added;
    EXPECT_EQ(added, 1u);
    EXPECT_LT(body.find("w:val=\"TopicTitle\""), body.find(">Lathe Notes<"));
    const std::string xml = docxoracle::Part(docx, "word/styles.xml");
    EXPECT_NE(xml.find("<w:name w:val=\"heading 3\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<w:outlineLvl w:val=\"2\"/>"), std::string::npos);
}

TEST_F(HalibutManual, EveryCrossReferenceLinksToItsHeading) {
    ASSERT_TRUE(reading->ok) << reading->error;
    std::vector<std::pair<std::string, int>> seen;
    for (const pandocjson::Link& l : reading->links) {
        // The table of contents and the index: their page numbers.
        if (l.heading < 0 || l.text.find_first_not_of("0123456789") == std::string::npos) continue;
        const int to = reading->HeadingOf(l.target);
        ASSERT_GE(to, 0) << l.text << " -> " << l.target;
        // halibut's own lists of subsections name them in full.
        const std::string title = Lower(reading->headings[size_t(to)].text);
        EXPECT_EQ(title.compare(0, l.text.size(), Lower(l.text)), 0) << l.text << " -> " << title;
        if (std::islower(static_cast<unsigned char>(l.text[0]))) seen.emplace_back(l.text, to);
    }
    EXPECT_EQ(seen, kCrossReferences);
}

TEST_F(HalibutManual, TheTableOfContentsAndTheIndexLeadToTheHeadings) {
    ASSERT_TRUE(reading->ok) << reading->error;
    // Contents: one entry per heading, in order, before the text.
    std::vector<int> contents;
    for (const pandocjson::Link& l : reading->links)
        if (l.heading < 0 && l.text.size() > 2) contents.push_back(reading->HeadingOf(l.target));
    EXPECT_EQ(contents, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // Index: a paragraph per term after the last topic, each with links to
    // the topics that hold it; a term of more than one topic lists their
    // titles below it, each linked to its topic.
    std::map<std::string, std::set<int>> terms;
    std::vector<std::pair<std::string, int>> subEntries;
    const auto index = std::find(reading->paragraphs.begin(), reading->paragraphs.end(), "Index");
    ASSERT_NE(index, reading->paragraphs.end());
    for (auto p = index + 1; p != reading->paragraphs.end(); ++p) {
        const std::string term = p->substr(0, p->find(' '));
        const int para = int(p - reading->paragraphs.begin());
        for (const pandocjson::Link& l : reading->links) {
            if (l.paragraph != para) continue;
            if (kTerms.count(term))
                terms[term].insert(reading->HeadingOf(l.target));
            else
                subEntries.emplace_back(p->substr(0, p->rfind(' ')), reading->HeadingOf(l.target));
        }
    }
    subEntries.erase(std::unique(subEntries.begin(), subEntries.end()), subEntries.end());
    EXPECT_EQ(terms, kTerms);
    std::vector<std::pair<std::string, int>> want;
    for (const int h : kTerms.at("chuck")) want.emplace_back(kHeadings[size_t(h)].title, h);
    EXPECT_EQ(subEntries, want);
}

// Page numbers as LibreOffice lays the document out: each topic on a page
// of its own, its heading first.
TEST_F(HalibutManual, LibreOfficeShowsTheRightPageNumbers) {
    const std::string pdf = dir->file("lathe.pdf");
    ASSERT_TRUE(docxoracle::ExportPdf(docx, pdf));
    const auto r = support::RunCommand({"pdftotext", "-layout", pdf, "-"}, dir->path);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::vector<std::string>> pages(1);
    std::string line;
    for (const char c : r.out) {
        if (c == '\f') {
            pages.emplace_back();
        } else if (c == '\n') {
            if (line.find_first_not_of(' ') != std::string::npos) pages.back().push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // Headings: the contents stand alone on page 1, each topic opens a page.
    std::map<std::string, int> pageOf;
    for (size_t p = 1; p < pages.size(); ++p)
        if (!pages[p].empty()) pageOf.emplace(pages[p][0], int(p + 1));
    for (const Expected& e : kHeadings) ASSERT_TRUE(pageOf.count(e.title)) << e.title << "\n" << r.out;
    // The contents lines: "title.....n".
    int listed = 0;
    for (const std::string& l : pages[0]) {
        const size_t dots = l.find("...");
        if (dots == std::string::npos) continue;
        std::string title = l.substr(0, dots);
        title.erase(0, title.find_first_not_of(' '));
        EXPECT_EQ(std::stoi(l.substr(l.find_last_of('.') + 1)), pageOf[title]) << l;
        ++listed;
    }
    EXPECT_EQ(listed, int(kHeadings.size()));
    EXPECT_EQ(pageOf[kHeadings[0].title], 2);
    // The page numbers the document holds before any update are those.
    const std::string xml = docxoracle::Part(docx, "word/document.xml");
    std::set<int> cached;
    const std::string sep = "<w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>";
    for (size_t at = xml.find(" PAGEREF "); at != std::string::npos; at = xml.find(" PAGEREF ", at + 1)) {
        const size_t v = xml.find(sep, at);
        ASSERT_NE(v, std::string::npos);
        cached.insert(std::stoi(xml.substr(v + sep.size())));
    }
    std::set<int> shown;
    for (const Expected& e : kHeadings) shown.insert(pageOf[e.title]);
    EXPECT_EQ(cached, shown);
    // The index lines: "term  n, m".
    int terms = 0;
    for (const auto& page : pages)
        for (const std::string& l : page) {
            std::istringstream in(l);
            std::string term;
            in >> term;
            if (!kTerms.count(term)) continue;
            std::set<int> want;
            for (int h : kTerms.at(term)) want.insert(pageOf[kHeadings[size_t(h)].title]);
            std::set<int> got;
            for (std::string n; in >> n;) got.insert(std::stoi(n));
            EXPECT_EQ(got, want) << l;
            ++terms;
        }
    EXPECT_EQ(terms, int(kTerms.size()));
}

// One look per level: the heading paragraphs, the author's own and the
// added one alike, leave size and weight to their style, which gives them
// by level.
TEST_F(HalibutManual, HeadingsOfALevelLookAlike) {
    const std::string body = docxoracle::Part(docx, "word/document.xml");
    int headings = 0;
    for (size_t at = body.find("<w:pStyle w:val=\"Heading"); at != std::string::npos;
         at = body.find("<w:pStyle w:val=\"Heading", at + 1)) {
        const size_t start = body.rfind("<w:p>", at), end = body.find("</w:p>", at);
        const std::string paragraph = body.substr(start, end - start);
        for (const char* look : {"<w:sz ", "<w:b/>", "<w:i/>", "<w:color "})
            EXPECT_EQ(paragraph.find(look), std::string::npos) << look << " in " << paragraph;
        ++headings;
    }
    EXPECT_EQ(headings, int(kHeadings.size()));
    const std::string styles = docxoracle::Part(docx, "word/styles.xml");
    for (const auto& [id, size] : std::vector<std::pair<std::string, std::string>>{{"Heading1", "32"}, {"Heading2", "28"}, {"Heading3", "26"}}) {
        const size_t at = styles.find("w:styleId=\"" + id + "\"");
        ASSERT_NE(at, std::string::npos) << id;
        const std::string style = styles.substr(at, styles.find("</w:style>", at) - at);
        EXPECT_NE(style.find("<w:rPr><w:b/><w:sz w:val=\"" + size + "\"/></w:rPr>"), std::string::npos) << style;
    }
}

// Updating the contents in LibreOffice, through its API, replaces the
// entries the document holds: each heading is listed once, before and after.
TEST_F(HalibutManual, UpdatingTheContentsInLibreOfficeKeepsOneCopy) {
    const auto entries = [](const std::string& text) {
        std::map<std::string, int> n;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            const size_t tab = line.rfind('\t');
            if (tab == std::string::npos || tab + 1 >= line.size() ||
                line.find_first_not_of("0123456789", tab + 1) != std::string::npos)
                continue;
            ++n[line.substr(line.starts_with("\xEF\xBB\xBF") ? 3 : 0, tab)];
        }
        return n;
    };
    std::map<std::string, int> once;
    for (const Expected& e : kHeadings) once[e.title] = 1;
    EXPECT_EQ(entries(docxoracle::ReadWithLibreOffice(docx).text), once);
    const auto r = support::RunCommand({"/usr/bin/python3", std::string(SOURCE_DIR) + "/tests/libreoffice/update_indexes.py",
                                        docx, dir->file("updated.txt"), dir->file("uno-profile")},
                                       dir->path, "", 180);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "1\n");  // the table of contents
    EXPECT_EQ(entries(support::ReadFile(dir->file("updated.txt"))), once);
}

// Files of the test writer: every kind of hotspot.
struct Written {
    support::TempDir dir;
    support::RunResult run;
    pandocjson::Reading reading;
    std::string xml;
};

// Topics "First", "Second" (with a context in mid-text) and "Third" of a
// 3.1 file, with |CONTEXT, |TTLBTREE and keywords; the first topic holds a
// hotspot of every kind.
void Build31(Written& w, const std::vector<std::string>& options) {
    hw::TopicFile topic;
    hw::Text first;
    first.text("Go to ").jump("the second", uint32_t(hw::hashOf("second")))
        .text(", see ").hotspot(0xE2, uint32_t(hw::hashOf("third"))).text("a popup").hotspotEnd()
        .text(", ").hotspot(0xE7, uint32_t(hw::hashOf("middle"))).text("quietly").hotspotEnd()
        .text(", ").hotspotVar(0xEB, hw::Buf().u8(4).i32(hw::hashOf("faraway")).cstr("other.hlp").b)
        .text("elsewhere").hotspotEnd()
        // No font change, other file: a line break inside it stays.
        .text(", ").hotspotVar(0xEE, hw::Buf().u8(0).i32(hw::hashOf("second")).b)
        .text("two").lineBreak().text("lines").hotspotEnd()
        .text(", ").macro("Back()").text("back").hotspotEnd()
        .text(", ").jump("lost", uint32_t(hw::hashOf("nowhere"))).text(".").parEnd();
    topic.topic(0, "First").text(hw::Para(), first);
    topic.topic(1, "Second").text(hw::Para(), hw::Text().text("Second").parEnd().text("The middle of it.").parEnd());
    topic.topic(2, "Third").text(hw::Para(), hw::Text().text("Third text.").parEnd());
    topic.topic(3, "");
    auto build = [&](uint32_t second, uint32_t third) {
        hw::HelpFile f;
        f.system(21, 4, "Written");
        f.topic(topic);
        if (second) {
            f.addFile("|CONTEXT", hw::contextFile({{hw::hashOf("first"), 0},
                                                    {hw::hashOf("second"), second},
                                                    {hw::hashOf("middle"), second + 7},
                                                    {hw::hashOf("third"), third}}));
            f.addFile("|TTLBTREE", hw::titleFile({{0, "First"}, {second, "Second"}, {third, "Third"}}));
            const hw::KeywordFiles kw = hw::keywordFiles({{"alpha", {0, third}}, {"beta", {second + 7}}});
            f.addFile("|KWBTREE", kw.tree);
            f.addFile("|KWDATA", kw.data);
        }
        f.write(w.dir.file("w.hlp"));
    };
    build(0, 0);
    indexfx::WalkedFile walked;
    walked.Open(w.dir.file("w.hlp"), w.dir.path);
    walked.Walk();
    ASSERT_EQ(walked.map.topics().size(), 4u);
    build(walked.map.topics()[1].a, walked.map.topics()[2].a);
    std::vector<std::string> args{"--docx"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("w.hlp");
    w.run = support::RunPaludra(args, w.dir.path, "", 120);
    ASSERT_EQ(w.run.status, 0) << w.run.out;
    const std::string docx = w.dir.file(options.empty() ? "W.DOCX" : "$.DOCX");
    ASSERT_TRUE(docxoracle::Opens(docx));
    w.reading = pandocjson::Read(docx);
    w.xml = docxoracle::Part(docx, "word/document.xml");
}

const pandocjson::Link* LinkWithText(const pandocjson::Reading& r, const std::string& text) {
    for (const pandocjson::Link& l : r.links)
        if (l.text == text) return &l;
    return nullptr;
}

TEST(WrittenNavigation, HotspotsOfEveryKindInAVersion31File) {
    Written w;
    ASSERT_NO_FATAL_FAILURE(Build31(w, {"-d"}));
    const pandocjson::Reading& r = w.reading;
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.headings.size(), 3u);
    EXPECT_EQ(r.headings[0].text, "First");
    EXPECT_EQ(r.headings[1].text, "Second");
    EXPECT_EQ(r.headings[2].text, "Third");
    // Jumps and popups into the file, visible or not, lead to their topics;
    // a context inside a topic is a bookmark in its text.
    struct Case {
        const char* text;
        std::string target;  // a heading's title, or a bookmark outside the headings
    };
    for (const Case& c : {Case{"the second", "Second"}, Case{"a popup", "Third"}, Case{"two lines", "Second"},
                          Case{"quietly", "#ctx_" + [] {
                                   char b[9];
                                   std::snprintf(b, sizeof b, "%08X", unsigned(hw::hashOf("middle")));
                                   return std::string(b);
                               }()}}) {
        const pandocjson::Link* l = LinkWithText(r, c.text);
        ASSERT_NE(l, nullptr) << c.text << "\n" << w.xml;
        if (c.target[0] == '#') {
            EXPECT_EQ(l->target, c.target);
            EXPECT_NE(std::find(r.anchors.begin(), r.anchors.end(), c.target.substr(1)), r.anchors.end());
            EXPECT_EQ(r.HeadingOf(c.target), -1);  // in the text, not at the heading
        } else {
            const int to = r.HeadingOf(l->target);
            ASSERT_GE(to, 0) << c.text << " -> " << l->target;
            EXPECT_EQ(r.headings[size_t(to)].text, c.target);
        }
    }
    // The context inside the second topic opens the paragraph of the text it names.
    char middle[20];
    std::snprintf(middle, sizeof middle, "ctx_%08X", unsigned(hw::hashOf("middle")));
    const size_t at = w.xml.find(std::string("w:name=\"") + middle), text = w.xml.find("The middle of it.");
    ASSERT_NE(at, std::string::npos);
    ASSERT_NE(text, std::string::npos);
    EXPECT_LT(at, text);
    EXPECT_EQ(w.xml.rfind("<w:p>", at), w.xml.rfind("<w:p>", text));
    // Into another help file: its document, at the context's bookmark.
    char faraway[40];
    std::snprintf(faraway, sizeof faraway, "OTHER.DOCX#ctx_%08X", unsigned(hw::hashOf("faraway")));
    const pandocjson::Link* other = LinkWithText(r, "elsewhere");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->target, faraway);
    // Macros and targets the file lacks keep their text, unlinked.
    EXPECT_EQ(LinkWithText(r, "back"), nullptr);
    EXPECT_EQ(LinkWithText(r, "lost"), nullptr);
    EXPECT_NE(r.paragraphs[size_t(std::find_if(r.paragraphs.begin(), r.paragraphs.end(),
                                               [](const std::string& p) { return p.starts_with("Go to"); }) -
                                  r.paragraphs.begin())]
                  .find(", back, lost."),
              std::string::npos);
    EXPECT_NE(w.run.out.find("   5 links, 1 unresolved\n"), std::string::npos) << w.run.out;
    // The index: alpha names the first and third topics, beta the middle of the second.
    const auto alpha = std::find_if(r.paragraphs.begin(), r.paragraphs.end(),
                                    [](const std::string& p) { return p.starts_with("alpha"); });
    ASSERT_NE(alpha, r.paragraphs.end());
    std::vector<int> targets;
    for (const pandocjson::Link& l : r.links)
        if (l.paragraph == int(alpha - r.paragraphs.begin())) targets.push_back(r.HeadingOf(l.target));
    // pandoc reads each page number as a link in the link. Both topics are
    // on the text's first page, after the contents', which the keyword lists once; its two topics follow by
    // title, each with its page.
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    EXPECT_EQ(targets, (std::vector<int>{0}));
    ASSERT_GE(r.paragraphs.end() - alpha, 3);
    const std::vector<std::string> subEntries(alpha + 1, alpha + 3);
    EXPECT_EQ(subEntries, (std::vector<std::string>{"First 2", "Third 2"}));
    std::vector<int> subTargets;
    for (const pandocjson::Link& l : r.links)
        if (l.paragraph > int(alpha - r.paragraphs.begin()) && l.paragraph <= int(alpha - r.paragraphs.begin()) + 2)
            subTargets.push_back(r.HeadingOf(l.target));
    subTargets.erase(std::unique(subTargets.begin(), subTargets.end()), subTargets.end());
    EXPECT_EQ(subTargets, (std::vector<int>{0, 2}));
}

// Topics over several blocks, compressed and plain: every jump of the first
// topic leads to the heading of its topic, whose context names the
// TOPICOFFSET of its header.
class AcrossBlocks : public testing::TestWithParam<bool> {};

TEST_P(AcrossBlocks, JumpsLeadToTheirTopics) {
    const bool compressed = GetParam();
    hw::TopicOptions o;
    o.compressed = compressed;
    if (compressed) o.maxExpandedBlock = 3000;
    hw::TopicFile topic(o);
    constexpr int kTopics = 12;
    hw::Text jumps;
    for (int k = 1; k < kTopics; ++k)
        jumps.jump("to " + std::to_string(k), uint32_t(hw::hashOf("c" + std::to_string(k)))).text(" ");
    topic.topic(0, "Topic 0").text(hw::Para(), jumps.parEnd());
    for (int k = 1; k < kTopics; ++k) {
        topic.topic(uint32_t(k), "Topic " + std::to_string(k));
        topic.text(hw::Para(), hw::Text().text(std::string(1200, char('a' + k))).parEnd());
    }
    topic.topic(kTopics, "");
    Written w;
    auto build = [&](const std::vector<uint32_t>& starts) {
        hw::HelpFile f;
        f.system(21, compressed ? 4 : 0, "Blocks");
        f.topic(topic);
        std::vector<std::pair<int32_t, uint32_t>> contexts;
        for (size_t k = 0; k < starts.size(); ++k) contexts.emplace_back(hw::hashOf("c" + std::to_string(k)), starts[k]);
        std::sort(contexts.begin(), contexts.end());
        if (!starts.empty()) f.addFile("|CONTEXT", hw::contextFile(contexts));
        f.write(w.dir.file("b.hlp"));
    };
    build({});
    indexfx::WalkedFile walked;
    walked.Open(w.dir.file("b.hlp"), w.dir.path);
    walked.Walk();
    ASSERT_EQ(walked.misplaced, 0);
    ASSERT_EQ(walked.map.topics().size(), size_t(kTopics + 1));
    std::vector<uint32_t> starts;
    for (int k = 0; k < kTopics; ++k) starts.push_back(walked.map.topics()[size_t(k)].a);
    ASSERT_GE(starts.back(), 0x8000u * 3);  // in the fourth block or later
    build(starts);
    w.run = support::RunPaludra({"--docx", "b.hlp"}, w.dir.path, "", 120);
    ASSERT_EQ(w.run.status, 0) << w.run.out;
    const pandocjson::Reading r = pandocjson::Read(w.dir.file("B.DOCX"));
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.headings.size(), size_t(kTopics));
    for (int k = 1; k < kTopics; ++k) {
        const pandocjson::Link* l = LinkWithText(r, "to " + std::to_string(k));
        ASSERT_NE(l, nullptr) << k;
        const int to = r.HeadingOf(l->target);
        ASSERT_GE(to, 0) << l->target;
        EXPECT_EQ(r.headings[size_t(to)].text, "Topic " + std::to_string(k));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, AcrossBlocks, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "compressed" : "plain"; });

// 3.0: jumps by topic number through |TOMAP, titles from |TTLBTREE.
TEST(WrittenNavigation, TopicNumbersOfAVersion30File) {
    hw::TopicOptions v30;
    v30.version = hw::Ver::V30;
    v30.compressed = false;
    hw::TopicFile topic(v30);
    topic.topic(0, "Alpha").text(hw::Para(), hw::Text().text("To ").hotspot(0xE1, 18).text("gamma").hotspotEnd()
                                               .text(" and ").hotspot(0xE0, 17).text("beta").hotspotEnd()
                                               .text(" and ").hotspot(0xE1, 40).text("none").hotspotEnd().parEnd());
    topic.topic(1, "Beta cut sho").text(hw::Para(), hw::Text().text(std::string(2500, 'b')).parEnd());
    topic.topic(2, "Gamma").text(hw::Para(), hw::Text().text("Gamma").parEnd().text("c").parEnd());
    topic.topic(3, "");
    const hw::TopicLayout lay = topic.build();
    std::vector<uint32_t> headers;
    for (size_t i = 0; i < topic.records().size(); ++i)
        if (topic.records()[i].type == 2) headers.push_back(uint32_t(lay.position[i]));
    std::vector<uint32_t> tomap(16, 0);
    tomap.insert(tomap.end(), headers.begin(), headers.end());
    hw::HelpFile f;
    f.system(15, 0);
    f.topic(topic);
    f.addFile("|TOMAP", hw::toMapFile(tomap));
    f.addFile("|CTXOMAP", hw::ctxoMapFile({{10, headers[1]}, {11, 0xFFFFFFFF}}));
    f.addFile("|TTLBTREE", hw::titleFile({{headers[0], "Alpha"}, {headers[1], "Beta cut short"}, {headers[2], "Gamma"}}));
    Written w;
    f.write(w.dir.file("old.hlp"));
    w.run = support::RunPaludra({"--docx", "-d", "old.hlp"}, w.dir.path, "", 120);
    ASSERT_EQ(w.run.status, 0) << w.run.out;
    const std::string docx = w.dir.file("OL$.DOCX");
    ASSERT_TRUE(docxoracle::Opens(docx));
    const pandocjson::Reading r = pandocjson::Read(docx);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.headings.size(), 3u);
    EXPECT_EQ(r.headings[1].text, "Beta cut short");
    EXPECT_EQ(r.headings[2].text, "Gamma");  // its first paragraph became the heading
    for (const auto& [text, heading] : std::vector<std::pair<std::string, int>>{{"gamma", 2}, {"beta", 1}}) {
        const pandocjson::Link* l = LinkWithText(r, text);
        ASSERT_NE(l, nullptr) << text;
        EXPECT_EQ(r.HeadingOf(l->target), heading) << text;
    }
    EXPECT_EQ(LinkWithText(r, "none"), nullptr);
    EXPECT_NE(w.run.out.find("   2 links, 1 unresolved\n"), std::string::npos) << w.run.out;
    // The |CTXOMAP number has its bookmark at its topic.
    const std::string xml = docxoracle::Part(docx, "word/document.xml");
    EXPECT_LT(xml.find("map_0000000A"), xml.rfind("Beta cut short"));
    EXPECT_GT(xml.find("map_0000000A"), xml.find(">Alpha<"));
}

// The paragraphs pandoc reads in docx, one a line, once both readers open it
// (a failure, and only what pandoc read, when they do not).
std::string ParagraphsOf(const std::string& docx) {
    EXPECT_TRUE(docxoracle::Opens(docx));
    const pandocjson::Reading r = pandocjson::Read(docx);
    EXPECT_TRUE(r.ok) << r.error;
    std::string all;
    for (const std::string& p : r.paragraphs) all += p + "\n";
    return all;
}

// Damaged index parts cost only what they name: the text is all there.
TEST(WrittenNavigation, DamagedIndexPartsKeepTheText) {
    hw::TopicFile topic;
    topic.topic(0, "One").text(hw::Para(), hw::Text().text("first ").jump("jump", uint32_t(hw::hashOf("two"))).parEnd());
    topic.topic(1, "Two").text(hw::Para(), hw::Text().text("second text").parEnd());
    topic.topic(2, "");
    hw::TreeOptions loop;
    loop.lastLeafNext = 0;  // the last leaf leads back to the first
    loop.leafEntries = 1;
    hw::TreeOptions cut;
    cut.cut = 30;
    hw::TreeOptions huge;
    huge.leafNEntries[0] = 30000;
    struct Case {
        const char* what;
        hw::TreeOptions options;
    };
    for (const Case& c : {Case{"a loop of leaves", loop}, Case{"cut short", cut}, Case{"counts past the page", huge}}) {
        SCOPED_TRACE(c.what);
        const hw::KeywordFiles kw = hw::keywordFiles({{"a", {0}}, {"b", {0xFFFFFF}}, {"c", {7}}}, c.options);
        hw::HelpFile f;
        f.system(21, 4, "Damaged");
        f.topic(topic);
        f.addFile("|CONTEXT", hw::contextFile({{hw::hashOf("one"), 0}, {hw::hashOf("two"), 40}, {hw::hashOf("x"), 9}},
                                              c.options));
        f.addFile("|TTLBTREE", hw::titleFile({{0, "One"}, {40, "Two"}, {0x7FFFFFFF, "Nowhere"}}, c.options));
        f.addFile("|KWBTREE", kw.tree);
        f.addFile("|KWDATA", hw::Bytes(kw.data.begin(), kw.data.begin() + long(kw.data.size() / 2)));
        Written w;
        f.write(w.dir.file("dmg.hlp"));
        support::WriteFile(w.dir.file("DMG.CNT"), std::string("1 Book\n2 One=one\n\x01\xff=\n9999 deep=two\n:Include dmg.cnt\n"));
        w.run = support::RunPaludra({"--docx", "dmg.hlp"}, w.dir.path, "", 60);
        ASSERT_EQ(w.run.status, 0) << w.run.out;
        ASSERT_FALSE(w.run.timedOut);
        const std::string all = ParagraphsOf(w.dir.file("DMG.DOCX"));
        EXPECT_NE(all.find("first jump"), std::string::npos) << all;
        EXPECT_NE(all.find("second text"), std::string::npos) << all;
    }
}

// A contents file that names files outside its folder, links, a FIFO and
// a directory: the run reads none of them, does not wait on the FIFO, says
// in debug mode what it skipped, and the document shows the contents file's
// own lines only.
TEST(WrittenNavigation, IncludesOutsideTheFolderAreNotRead) {
    hw::TopicFile topic;
    topic.topic(0, "One").text(hw::Para(), hw::Text().text("first text").parEnd());
    topic.topic(1, "Two").text(hw::Para(), hw::Text().text("second text").parEnd());
    hw::HelpFile f;
    f.system(21, 4, "Guarded");
    f.topic(topic);
    f.addFile("|CONTEXT", hw::contextFile({{hw::hashOf("one"), 0}, {hw::hashOf("two"), 40}}));
    f.addFile("|TTLBTREE", hw::titleFile({{0, "One"}, {40, "Two"}}));
    support::TempDir outside, dir;
    f.write(dir.file("guard.hlp"));
    support::WriteFile(outside.file("secret.cnt"), std::string("1 Shadowed line=two\n"));
    planted::At(planted::Plant::Symlink, dir.file("secret.cnt"), outside.file("secret.cnt"), "");
    planted::At(planted::Plant::Fifo, dir.file("fifo.cnt"), "", "");
    planted::At(planted::Plant::Directory, dir.file("folder.cnt"), "", "");
    support::WriteFile(dir.file("GUARD.CNT"), "1 Chapter\r\n2 One=one\r\n:Include secret.cnt\r\n:Include " +
                                                  outside.file("secret.cnt") + "\r\n:Include ../" +
                                                  outside.path.substr(outside.path.rfind('/') + 1) +
                                                  "/secret.cnt\r\n:Include FIFO.cnt\r\n:Include folder.cnt\r\n2 Two=two\r\n");
    const support::RunResult run = support::RunPaludra({"--docx", "-d", "guard.hlp"}, dir.path, "", 30);
    ASSERT_EQ(run.status, 0) << run.out;
    ASSERT_FALSE(run.timedOut);
    for (const char* skipped : {"secret.cnt: a symbolic link", "FIFO.cnt: a FIFO", "folder.cnt: a directory"})
        EXPECT_NE(run.out.find(std::string("Contents file skipped: ") + skipped + "\n"), std::string::npos) << skipped << run.out;
    size_t notes = 0;
    for (size_t at = 0; (at = run.out.find("Contents file skipped: ", at)) != std::string::npos; ++at) ++notes;
    EXPECT_EQ(notes, 5u) << run.out;
    const std::string all = ParagraphsOf(dir.file("GUAR$.DOCX"));
    EXPECT_EQ(all.find("Shadowed"), std::string::npos) << all;
    EXPECT_NE(all.find("Chapter"), std::string::npos) << all;
    EXPECT_NE(all.find("second text"), std::string::npos) << all;
}

// Bookmarks only where a reader lands, a few to a paragraph: of 40,000
// contexts of topics the file does not hold none is marked, of 3,000 at one
// topic's start and 3,000 between two records only a few are; a link to a
// context without a bookmark of its own lands on a bookmark of its topic.
// LibreOffice reads the document in a test's time.
TEST(WrittenNavigation, ContextsInBulkLeaveFewBookmarksPerParagraph) {
    hw::TopicFile topic;
    topic.topic(0, "One").text(hw::Para(), hw::Text()
                                               .text("first ")
                                               .jump("to a crowded start", uint32_t(hw::hashOf("start2999")))
                                               .text(" and ")
                                               .jump("to the gap", uint32_t(hw::hashOf("gap2999")))
                                               .parEnd());
    topic.topic(1, "Two").text(hw::Para(), hw::Text().text("second text").parEnd());
    std::vector<std::pair<int32_t, uint32_t>> contexts = {{hw::hashOf("one"), 0}};
    for (int k = 0; k < 40000; ++k) contexts.push_back({hw::hashOf("nowhere" + std::to_string(k)), 0x7FFF0000u + uint32_t(k)});
    for (int k = 0; k < 3000; ++k) contexts.push_back({hw::hashOf("start" + std::to_string(k)), 0});
    for (int k = 0; k < 3000; ++k) contexts.push_back({hw::hashOf("gap" + std::to_string(k)), 20 + uint32_t(k % 7)});
    std::sort(contexts.begin(), contexts.end(), [](auto& a, auto& b) { return uint32_t(a.first) < uint32_t(b.first); });
    contexts.erase(std::unique(contexts.begin(), contexts.end(), [](auto& a, auto& b) { return a.first == b.first; }),
                   contexts.end());
    hw::HelpFile f;
    f.system(21, 4, "Crowded");
    f.topic(topic);
    f.addFile("|CONTEXT", hw::contextFile(contexts));
    f.addFile("|TTLBTREE", hw::titleFile({{0, "One"}}));
    support::TempDir dir;
    f.write(dir.file("crowd.hlp"));
    const support::RunResult run = support::RunPaludra({"--docx", "crowd.hlp"}, dir.path, "", 60);
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string docx = dir.file("CROWD.DOCX");
    const std::string xml = docxoracle::Part(docx, "word/document.xml");
    // Bookmarks per paragraph, and every internal link's anchor is one.
    std::set<std::string> marks;
    size_t most = 0;
    for (size_t at = 0, end; (end = xml.find("</w:p>", at)) != std::string::npos; at = end + 1) {
        size_t here = 0;
        for (size_t b = xml.find("w:bookmarkStart", at); b < end; b = xml.find("w:bookmarkStart", b + 1)) ++here;
        most = std::max(most, here);
    }
    for (size_t b = 0; (b = xml.find("w:name=\"", b)) != std::string::npos; ++b)
        marks.insert(xml.substr(b + 8, xml.find('"', b + 8) - b - 8));
    EXPECT_LE(most, 128u);
    EXPECT_LT(marks.size(), 300u);
    size_t links = 0;
    for (size_t a = 0; (a = xml.find("w:anchor=\"", a)) != std::string::npos; ++a) {
        const std::string anchor = xml.substr(a + 10, xml.find('"', a + 10) - a - 10);
        if (anchor.rfind("ctx_", 0) == 0) ++links;
        EXPECT_TRUE(marks.count(anchor)) << anchor;
    }
    EXPECT_EQ(links, 2u);
    const oracle::Reading r = docxoracle::ReadWithLibreOffice(docx);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_NE(r.text.find("second text"), std::string::npos);
}

// An index far past what any help file holds (400,000 keywords, 800,000
// contexts, 266,000 of them at one place) and a contents file that includes
// 4 MiB thirty times: the run stays under 64 MiB, keeps the
// entries within its bounds, says in debug mode how many it dropped, and
// the package is sound.
TEST(WrittenNavigation, AHugeIndexStaysUnderTheMemoryBound) {
    const size_t keywords = 400000;
    support::TempDir dir, console;
    {
        hw::TopicFile topic;
        topic.topic(0, "One").text(hw::Para(), hw::Text().text("first text").parEnd());
        topic.topic(1, "Two").text(hw::Para(), hw::Text().text("second text").parEnd());
        std::vector<std::pair<std::string, std::vector<uint32_t>>> words;
        for (size_t k = 0; k < keywords; ++k) words.push_back({"keyword number " + std::to_string(1000000 + k), {0}});
        const hw::KeywordFiles kw = hw::keywordFiles(words);
        std::vector<std::pair<int32_t, uint32_t>> contexts;
        for (uint32_t k = 0; k < 800000; ++k) contexts.push_back({int32_t(k * 2654435761u), k % 3 == 0 ? 0 : 0x7FFF0000u + k});
        std::sort(contexts.begin(), contexts.end(), [](auto& a, auto& b) { return uint32_t(a.first) < uint32_t(b.first); });
        hw::HelpFile f;
        f.system(21, 4, "Huge index");
        f.topic(topic);
        f.addFile("|CONTEXT", hw::contextFile(contexts));
        f.addFile("|TTLBTREE", hw::titleFile({{0, "One"}}));
        f.addFile("|KWBTREE", kw.tree);
        f.addFile("|KWDATA", kw.data);
        f.write(dir.file("huge.hlp"));
    }
    malloc_trim(0);  // the run's peak counts what this process held when it started the run
    std::string part;
    for (int k = 0; part.size() < (size_t(4) << 20) - 1100; ++k)
        part += "2 " + std::string(1000, char('a' + k % 26)) + "=ctx" + std::to_string(k) + "\r\n";
    support::WriteFile(dir.file("part.cnt"), part);
    std::string top = "1 Book\r\n";
    for (int k = 0; k < 30; ++k) top += ":Include part.cnt\r\n";
    support::WriteFile(dir.file("HUGE.CNT"), top);

    const support::Ended e = support::Wait(support::StartPaludra({"--docx", "-d", "huge"}, dir.path, console.file("out"), true), 120);
    ASSERT_FALSE(e.timedOut);
    ASSERT_EQ(e.status, 0) << e.out.substr(e.out.size() > 2000 ? e.out.size() - 2000 : 0);
    if (!kSanitized) {
        EXPECT_LT(e.peakKiB, 64 * 1024);
    }
    EXPECT_NE(e.out.find("Keyword entries dropped: " + std::to_string(keywords - hlp::kMaxKeywords) + "\n"), std::string::npos);
    EXPECT_NE(e.out.find("Contents entries dropped: "), std::string::npos);
    const std::string docx = dir.file("HUG$.DOCX");
    EXPECT_TRUE(docxschema::ValidateDocx(docx));
    const std::string xml = docxoracle::Part(docx, "word/document.xml");
    size_t indexEntries = 0;
    for (size_t at = 0; (at = xml.find("<w:pStyle w:val=\"Index1\"/>", at)) != std::string::npos; ++at) ++indexEntries;
    EXPECT_EQ(indexEntries, hlp::kMaxKeywords);
    EXPECT_TRUE(docxoracle::SoundPackage(docx));
}

}  // namespace

// Topics laid out once to learn where each starts (TOPICOFFSET of its
// header), so that the index parts of the file built next name them.
std::vector<uint32_t> TopicStarts(const hw::TopicFile& topic, const support::TempDir& dir) {
    hw::HelpFile f;
    f.system(21, 4, "Laid out");
    f.topic(topic);
    f.write(dir.file("starts.hlp"));
    indexfx::WalkedFile walked;
    walked.Open(dir.file("starts.hlp"), dir.path);
    walked.Walk();
    std::vector<uint32_t> starts;
    for (const auto& t : walked.map.topics()) starts.push_back(t.a);
    return starts;
}

// Five topics, each opening a page of its own (-p): a reference manual
// whose contexts sit in the first paragraph of some topics, as compilers
// place a context footnote written after the title's first words.
const std::vector<std::string> kReferenceTitles = {"Overview", "Alpha spindle", "Beta carriage", "Gamma tailstock",
                                                   "Delta compound rest"};

struct Reference {
    Written w;
    std::vector<uint32_t> at;  // topic starts
    std::string docx;
};

void BuildReference(Reference& ref, const std::string& cnt,
                    std::vector<std::pair<std::string, std::vector<uint32_t>>> (*keywords)(const std::vector<uint32_t>&),
                    const std::vector<std::pair<std::string, uint32_t>>& extraContexts = {},
                    const std::vector<std::pair<uint32_t, std::string>>& extraTitles = {},
                    const hw::Text* opening = nullptr) {
    hw::TopicFile topic;
    for (size_t k = 0; k < kReferenceTitles.size(); ++k) {
        hw::Text t;
        if (k == 0 && opening) t = *opening;
        t.text("The " + kReferenceTitles[k] + " is described here at some length, with its parts and their care.")
            .parEnd()
            .text("A second paragraph on adjustments, wear and the spare parts list.")
            .parEnd();
        topic.topic(uint32_t(k), kReferenceTitles[k]).text(hw::Para(), t);
    }
    topic.topic(uint32_t(kReferenceTitles.size()), "");
    ref.at = TopicStarts(topic, ref.w.dir);
    ASSERT_EQ(ref.at.size(), kReferenceTitles.size() + 1);
    // Contexts: the first two topics' at their starts, the others three
    // characters into their first paragraph.
    static const char* const names[] = {"overview", "alpha", "beta", "gamma", "delta"};
    std::vector<std::pair<int32_t, uint32_t>> contexts;
    std::vector<std::pair<uint32_t, std::string>> titles;
    for (size_t k = 0; k < kReferenceTitles.size(); ++k) {
        contexts.emplace_back(hw::hashOf(names[k]), ref.at[k] + (k < 2 ? 0 : 3));
        titles.emplace_back(ref.at[k], kReferenceTitles[k]);
    }
    for (const auto& [name, offset] : extraContexts) contexts.emplace_back(hw::hashOf(name), offset);
    titles.insert(titles.end(), extraTitles.begin(), extraTitles.end());
    std::sort(contexts.begin(), contexts.end());
    std::sort(titles.begin(), titles.end());
    hw::HelpFile f;
    f.system(21, 4, "Reference");
    f.topic(topic);
    f.addFile("|CONTEXT", hw::contextFile(contexts));
    f.addFile("|TTLBTREE", hw::titleFile(titles));
    const hw::KeywordFiles kw = hw::keywordFiles(keywords(ref.at));
    f.addFile("|KWBTREE", kw.tree);
    f.addFile("|KWDATA", kw.data);
    f.write(ref.w.dir.file("ref.hlp"));
    support::WriteFile(ref.w.dir.file("REF.CNT"), cnt);
    ref.w.run = support::RunPaludra({"--docx", "-p", "ref.hlp"}, ref.w.dir.path, "", 120);
    ASSERT_EQ(ref.w.run.status, 0) << ref.w.run.out;
    ref.docx = ref.w.dir.file("REF.DOCX");
    ASSERT_TRUE(docxoracle::Opens(ref.docx));
    ref.w.reading = pandocjson::Read(ref.docx);
    ASSERT_TRUE(ref.w.reading.ok) << ref.w.reading.error;
    ref.w.xml = docxoracle::Part(ref.docx, "word/document.xml");
}

std::vector<std::pair<std::string, std::vector<uint32_t>>> NoKeywords(const std::vector<uint32_t>&) {
    return {{"overview", {0}}};
}

// Every link and page number field of the document names a bookmark it holds.
std::vector<std::string> AnchorsWithoutBookmark(const std::string& xml) {
    std::set<std::string> marks;
    const std::string start = "<w:bookmarkStart ";
    for (size_t at = xml.find(start); at != std::string::npos; at = xml.find(start, at + 1)) {
        const size_t name = xml.find("w:name=\"", at) + 8;
        marks.insert(xml.substr(name, xml.find('"', name) - name));
    }
    std::vector<std::string> missing;
    const auto check = [&](const std::string& lead, char end) {
        for (size_t at = xml.find(lead); at != std::string::npos; at = xml.find(lead, at + 1)) {
            const size_t from = at + lead.size();
            const std::string name = xml.substr(from, xml.find(end, from) - from);
            if (!marks.count(name)) missing.push_back(lead + name);
        }
    };
    check("w:anchor=\"", '"');
    check(" PAGEREF ", ' ');
    return missing;
}

TEST(ReadingNavigation, ContentsEntriesFindTheirTopicsWhereverTheirContextsSit) {
    Reference ref;
    ASSERT_NO_FATAL_FAILURE(BuildReference(ref, "1 Guide\n2 Overview=overview\n2 Alpha spindle=alpha\n"
                                                "3 Beta carriage=beta\n3 Gamma tailstock=gamma\n2 Delta compound rest=delta\n",
                                           NoKeywords));
    const pandocjson::Reading& r = ref.w.reading;
    std::vector<std::pair<int, std::string>> headings;
    for (const auto& h : r.headings) headings.emplace_back(h.level, h.text);
    EXPECT_EQ(headings, (std::vector<std::pair<int, std::string>>{{1, "Guide"},
                                                                  {2, "Overview"},
                                                                  {2, "Alpha spindle"},
                                                                  {3, "Beta carriage"},
                                                                  {3, "Gamma tailstock"},
                                                                  {2, "Delta compound rest"}}));
}

// A keyword naming topics out of order and more than once: each page once,
// ascending; below it the titles of its topics in page order, each with
// its page. A keyword of one topic (twice in it) has no titles below it.
TEST(ReadingNavigation, IndexPagesAreUniqueAndAscendingWithTheTopicsBelow) {
    Reference ref;
    ASSERT_NO_FATAL_FAILURE(BuildReference(ref, "", [](const std::vector<uint32_t>& at) {
        return std::vector<std::pair<std::string, std::vector<uint32_t>>>{
            {"lubrication", {at[3], at[1], at[3] + 3, at[2], at[1], at[3]}}, {"wear", {at[4], at[4] + 5}}};
    }));
    const pandocjson::Reading& r = ref.w.reading;
    const auto lube = std::find_if(r.paragraphs.begin(), r.paragraphs.end(),
                                   [](const std::string& p) { return p.starts_with("lubrication"); });
    ASSERT_LE(lube + 5, r.paragraphs.end()) << ref.w.xml;
    // Contents on page 1, the topics on pages 2 to 6.
    EXPECT_EQ(std::vector<std::string>(lube, lube + 5),
              (std::vector<std::string>{"lubrication 3, 4, 5", "Alpha spindle 3", "Beta carriage 4", "Gamma tailstock 5",
                                        "wear 6"}));
    EXPECT_EQ(lube + 5, r.paragraphs.end());
    // Each page number leads to its topic.
    for (const pandocjson::Link& l : r.links) {
        if (l.paragraph < int(lube - r.paragraphs.begin())) continue;
        const int page = std::stoi(l.text), heading = r.HeadingOf(l.target);
        ASSERT_TRUE(page >= 2 && page <= 6 && heading >= 0) << l.text;
        EXPECT_EQ(r.headings[size_t(heading)].text, kReferenceTitles[size_t(page - 2)]) << l.text;
    }
    EXPECT_TRUE(AnchorsWithoutBookmark(ref.w.xml).empty());
}

// Places the text never reaches (a walk cut short by damage, index parts
// naming offsets past the text): no contents entry for a book or topic
// never written, no index page for them, and every link, the jump to such a
// place included, lands on a bookmark the document holds.
TEST(ReadingNavigation, NoLinkOrPageNumberLandsNowhere) {
    Reference ref;
    hw::Text opening;
    opening.text("See ").jump("the lost part", uint32_t(hw::hashOf("lost"))).text(" and ")
        .hotspot(0xE2, uint32_t(hw::hashOf("gamma"))).text("the tailstock").hotspotEnd().text(". ");
    const uint32_t past = 0x7FFF0000;
    ASSERT_NO_FATAL_FAILURE(BuildReference(
        ref, "1 Guide\n2 Overview=overview\n2 Gamma tailstock=gamma\n1 Missing book\n2 Lost chapter=lost\n",
        [](const std::vector<uint32_t>& at) {
            return std::vector<std::pair<std::string, std::vector<uint32_t>>>{{"gone", {0x7FFF0000}},
                                                                             {"kept", {at[0], 0x7FFF0000}}};
        },
        {{"lost", past}}, {{past, "Lost chapter"}}, &opening));
    const pandocjson::Reading& r = ref.w.reading;
    EXPECT_EQ(AnchorsWithoutBookmark(ref.w.xml), std::vector<std::string>{});
    ASSERT_NE(LinkWithText(r, "the lost part"), nullptr);
    ASSERT_NE(LinkWithText(r, "the tailstock"), nullptr);
    for (const char* never : {"Missing book", "Lost chapter", "gone"})
        EXPECT_EQ(std::count_if(r.paragraphs.begin(), r.paragraphs.end(),
                                [&](const std::string& p) { return p.find(never) != std::string::npos; }),
                  0)
            << never;
    EXPECT_NE(std::find(r.paragraphs.begin(), r.paragraphs.end(), "kept 2"), r.paragraphs.end());
}

// Jumps into files: one naming the file being converted (in another case,
// with a folder) is a link inside the document; the others' relationship
// targets are URI references, their names decoded from the code page
// (Russian: 1251) and percent-encoded.
TEST(ReadingNavigation, JumpsNamingFilesAreInternalOrValidReferences) {
    struct Case {
        std::string file;    // as the jump names it, in the code page
        std::string target;  // the relationship's target, empty for a link inside
    };
    const char* const hash = "#ctx_";
    const std::vector<Case> cases = {
        {"Self.hlp", ""},
        {"C:\\HELP\\SELF", ""},
        {"MY FILE.HLP", "MY%20FILE.DOCX"},
        {"100%.HLP", "100%25.DOCX"},
        {"A#B.HLP", "A%23B.DOCX"},
        {"\xC4\xE5\xF2\xE0\xEB\xE8.HLP", "%D0%94%D0%B5%D1%82%D0%B0%D0%BB%D0%B8.DOCX"},  // "Детали"
    };
    hw::Text t;
    for (size_t k = 0; k < cases.size(); ++k)
        t.hotspotVar(0xEB, hw::Buf().u8(4).i32(hw::hashOf("target")).cstr(cases[k].file).b)
            .text("jump " + std::to_string(k))
            .hotspotEnd()
            .text(" ");
    t.parEnd();
    hw::TopicFile topic;
    topic.topic(0, "First").text(hw::Para(), t);
    topic.topic(1, "Target").text(hw::Para(), hw::Text().text("Here.").parEnd());
    topic.topic(2, "");
    Written w;
    const std::vector<uint32_t> at = TopicStarts(topic, w.dir);
    ASSERT_EQ(at.size(), 3u);
    hw::HelpFile f;
    f.system(21, 4, "Self", hw::languageRecords(0x0419));
    f.topic(topic);
    f.addFile("|CONTEXT", hw::contextFile({{hw::hashOf("first"), at[0]}, {hw::hashOf("target"), at[1]}}));
    f.addFile("|TTLBTREE", hw::titleFile({{at[0], "First"}, {at[1], "Target"}}));
    f.write(w.dir.file("self.hlp"));
    w.run = support::RunPaludra({"--docx", "self.hlp"}, w.dir.path, "", 120);
    ASSERT_EQ(w.run.status, 0) << w.run.out;
    const std::string docx = w.dir.file("SELF.DOCX");
    ASSERT_TRUE(docxoracle::Opens(docx));
    w.reading = pandocjson::Read(docx);
    ASSERT_TRUE(w.reading.ok) << w.reading.error;
    char bookmark[9];
    std::snprintf(bookmark, sizeof bookmark, "%08X", unsigned(hw::hashOf("target")));
    const std::string rels = docxoracle::Part(docx, "word/_rels/document.xml.rels");
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].file);
        const pandocjson::Link* l = LinkWithText(w.reading, "jump " + std::to_string(k));
        ASSERT_NE(l, nullptr);
        if (cases[k].target.empty()) {
            ASSERT_GE(w.reading.HeadingOf(l->target), 0) << l->target;
            EXPECT_EQ(w.reading.headings[size_t(w.reading.HeadingOf(l->target))].text, "Target");
        } else {
            EXPECT_EQ(l->target, cases[k].target + hash + bookmark);
            EXPECT_NE(rels.find("Target=\"" + cases[k].target + hash + bookmark + "\""), std::string::npos) << rels;
        }
    }
    // Every external target is made of the characters a URI reference allows.
    const std::string allowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%#";
    for (size_t at = rels.find("TargetMode=\"External\""); at != std::string::npos;
         at = rels.find("TargetMode=\"External\"", at + 1)) {
        const size_t open = rels.rfind("<Relationship ", at);
        const size_t from = rels.find("Target=\"", open) + 8;
        const std::string target = rels.substr(from, rels.find('"', from) - from);
        EXPECT_EQ(target.find_first_not_of(allowed), std::string::npos) << target;
    }
}

// Untitled topics reached as pop-ups do not stand between the titled ones:
// they follow the text under a heading of their own, in the order of the
// help file, each where its pop-ups land; with -p the titled topics keep
// their pages and the gathered ones share pages.
TEST(ReadingNavigation, PopupTopicsAreGatheredAfterTheText) {
    hw::TopicFile topic;
    topic.topic(0, "Lathe").text(hw::Para(), hw::Text().text("Lathe").parEnd().text("See the ")
        .hotspot(0xE2, uint32_t(hw::hashOf("spindle"))).text("spindle").hotspotEnd().text(" and the ")
        .hotspot(0xE2, uint32_t(hw::hashOf("collet"))).text("collet").hotspotEnd().text(".").parEnd());
    topic.topic(1, "").text(hw::Para(), hw::Text().text("The spindle turns the work.").parEnd());
    topic.topic(2, "").text(hw::Para(), hw::Text().text("A collet grips round stock.").parEnd()
        .text("Collets come in sets.").parEnd());
    topic.topic(3, "Chuck").text(hw::Para(), hw::Text().text("A chuck has ")
        .hotspot(0xE2, uint32_t(hw::hashOf("jaws"))).text("jaws").hotspotEnd().text(".").parEnd());
    topic.topic(4, "").text(hw::Para(), hw::Text().text("Jaws hold the work.").parEnd());
    topic.topic(5, "");
    Written w;
    const std::vector<uint32_t> at = TopicStarts(topic, w.dir);
    ASSERT_EQ(at.size(), 6u);
    hw::HelpFile f;
    f.system(21, 4, "Popups");
    f.topic(topic);
    f.addFile("|CONTEXT", hw::contextFile({{hw::hashOf("lathe"), at[0]}, {hw::hashOf("spindle"), at[1]},
                                            {hw::hashOf("collet"), at[2]}, {hw::hashOf("chuck"), at[3]},
                                            {hw::hashOf("jaws"), at[4]}}));
    f.addFile("|TTLBTREE", hw::titleFile({{at[0], "Lathe"}, {at[3], "Chuck"}}));
    f.write(w.dir.file("pop.hlp"));
    for (const bool pages : {false, true}) {
        SCOPED_TRACE(pages ? "-p" : "no switch");
        w.run = support::RunPaludra(pages ? std::vector<std::string>{"--docx", "-p", "pop.hlp"}
                                          : std::vector<std::string>{"--docx", "pop.hlp"},
                                    w.dir.path, "", 120);
        ASSERT_EQ(w.run.status, 0) << w.run.out;
        const std::string docx = w.dir.file("POP.DOCX");
        ASSERT_TRUE(docxoracle::Opens(docx));
        const pandocjson::Reading r = pandocjson::Read(docx);
        ASSERT_TRUE(r.ok) << r.error;
        const std::string xml = docxoracle::Part(docx, "word/document.xml");
        std::vector<std::string> text;
        for (const std::string& p : r.paragraphs)
            if (!p.empty() && p.find_first_not_of("0123456789 ") != std::string::npos && p != "Contents") text.push_back(p);
        // The contents' two entries, then the text (the headings apart).
        ASSERT_EQ(r.headings.size(), 2u);
        EXPECT_EQ(r.headings[0].text, "Lathe");
        EXPECT_EQ(r.headings[1].text, "Chuck");
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(text.begin() + 2, text.end()),
                  (std::vector<std::string>{"See the spindle and the collet.", "A chuck has jaws.", "Pop-up topics", "The spindle turns the work.", "A collet grips round stock.",
                                            "Collets come in sets.", "Jaws hold the work."}));
        // Each pop-up lands on its topic in the gathered ones.
        const size_t gathered = xml.find(">Pop-up topics<");
        ASSERT_NE(gathered, std::string::npos);
        for (const auto& [link, lands] : std::vector<std::pair<std::string, std::string>>{
                 {"spindle", "The spindle turns"}, {"collet", "A collet grips"}, {"jaws", "Jaws hold"}}) {
            const pandocjson::Link* l = LinkWithText(r, link);
            ASSERT_NE(l, nullptr) << link;
            const size_t mark = xml.find("w:name=\"" + l->target.substr(1) + "\"");
            EXPECT_GT(mark, gathered) << link;
            EXPECT_LT(mark, xml.find(lands)) << link;
            EXPECT_GT(xml.find(lands), gathered) << link;
        }
        EXPECT_TRUE(AnchorsWithoutBookmark(xml).empty());
        // Pop-ups are drawn with a dotted line.
        EXPECT_EQ(docxoracle::RunProps(xml, "spindle"), "<w:rPr><w:rStyle w:val=\"PopupLink\"/></w:rPr>");
        // Page breaks: one before "Chuck" with -p, none among the pop-ups.
        size_t breaks = 0;
        for (size_t b = xml.find("<w:br w:type=\"page\"/>"); b != std::string::npos; b = xml.find("<w:br w:type=\"page\"/>", b + 1)) {
            EXPECT_LT(b, gathered);
            ++breaks;
        }
        EXPECT_EQ(breaks, pages ? 1u : 0u);
    }
}

// Buttons: one with a jump (by name, by map number, after another macro of
// its list), a pop-up (naming this file), a jump into another file, a
// JumpKeyword, an ALink and a KLink list is a link showing its label; a
// button of another macro, a jump to a map number of another file and a
// window of a DLL keep their placeholders. The ALink list is the list of
// the topics of its first A keyword the file has, the KLink list and a
// JumpKeyword naming several topics the index entry of its keyword; a
// JumpKeyword naming one topic goes to it. Hotspot macros link the same.
TEST(ReadingNavigation, ButtonsAreLinksAndTheirListsTheTopicsOfTheirKeywords) {
    const std::vector<std::pair<std::string, std::string>> buttons = {
        {"!Open,JI(`',`chuck')", "[Open]"},
        {"!Peek,PopupId(`TOOLS.HLP>note', `jaws')", "[Peek]"},
        {"!Far,JumpId(`other.hlp',`spindle')", "[Far]"},
        {"!,AL(`no such;lathe parts',0,`',`')", "[\xC2\xBB]"},
        {"!Index,KLink(wear)", "[Index]"},
        {"!Map,JC(`', 42)", "[Map]"},
        {"!Key,JK(`',`chuck')", "[Key]"},
        {"!Keys,JumpKeyword(`', `wear')", "[Keys]"},
        {"!Then,SetContents(`', 0);JI(`', `jaws')", "[Then]"},
        {"!Clock,ExecFile(`clock.exe')", "[Clock]"},
        {"!Elsewhere,JumpContext(`other.hlp', 42)", "[Elsewhere]"},
        {"mydll.dll,Clock,1", "[window]"},
    };
    hw::Text first;
    first.text("Tools").parEnd();
    for (const auto& [window, label] : buttons)
        first.code(hw::pictureCode(0x86, hw::pictureWindowRef(window))).text(" then ");
    first.text("Related Topics").parEnd();
    first.macro("AL(`lathe parts')").text("See also").hotspotEnd().text(", ")
        .macro("PopupContext(`', 7)").text("by number").hotspotEnd().parEnd();
    hw::TopicFile topic;
    topic.topic(0, "Tools").text(hw::Para(), first);
    topic.topic(1, "Chuck").text(hw::Para(), hw::Text().text("Chuck").parEnd().text("A chuck holds.").parEnd());
    topic.topic(2, "Jaws").text(hw::Para(), hw::Text().text("Jaws").parEnd().text("Jaws grip.").parEnd());
    topic.topic(3, "");
    Written w;
    const std::vector<uint32_t> at = TopicStarts(topic, w.dir);
    ASSERT_EQ(at.size(), 4u);
    hw::HelpFile f;
    f.system(21, 4, "Tools");
    f.topic(topic);
    f.addFile("|CONTEXT", hw::contextFile({{hw::hashOf("tools"), at[0]}, {hw::hashOf("chuck"), at[1]}, {hw::hashOf("jaws"), at[2]}}));
    f.addFile("|TTLBTREE", hw::titleFile({{at[0], "Tools"}, {at[1], "Chuck"}, {at[2], "Jaws"}}));
    f.addFile("|CTXOMAP", hw::ctxoMapFile({{42, at[1]}, {7, at[2]}}));
    const hw::KeywordFiles k = hw::keywordFiles({{"chuck", {at[1]}}, {"wear", {at[2], at[1]}}});
    f.addFile("|KWBTREE", k.tree);
    f.addFile("|KWDATA", k.data);
    const hw::KeywordFiles a = hw::keywordFiles({{"lathe parts", {at[2], at[1]}}, {"unused", {at[0]}}});
    f.addFile("|AWBTREE", a.tree);
    f.addFile("|AWDATA", a.data);
    f.write(w.dir.file("tools.hlp"));
    w.run = support::RunPaludra({"--docx", "tools.hlp"}, w.dir.path, "", 120);
    ASSERT_EQ(w.run.status, 0) << w.run.out;
    const std::string docx = w.dir.file("TOOLS.DOCX");
    ASSERT_TRUE(docxoracle::Opens(docx));
    const pandocjson::Reading r = pandocjson::Read(docx);
    ASSERT_TRUE(r.ok) << r.error;
    const std::string xml = docxoracle::Part(docx, "word/document.xml");
    EXPECT_TRUE(AnchorsWithoutBookmark(xml).empty());
    const auto heading = [&](const pandocjson::Link* l) {
        const int h = r.HeadingOf(l->target);
        return h < 0 ? std::string() : r.headings[size_t(h)].text;
    };
    for (const auto& [label, lands] : std::vector<std::pair<std::string, std::string>>{
             {"[Open]", "Chuck"}, {"[Map]", "Chuck"}, {"[Key]", "Chuck"}, {"[Then]", "Jaws"}, {"by number", "Jaws"}}) {
        ASSERT_NE(LinkWithText(r, label), nullptr) << label;
        EXPECT_EQ(heading(LinkWithText(r, label)), lands) << label;
    }
    // Each link's bookmark is in the document, as XPath reads it.
    for (const char* label : {"[Open]", "[Map]", "[Key]", "[Keys]", "[Then]", "[Index]", "See also", "by number"}) {
        const std::string has = "//*[local-name()='hyperlink'][.//*[local-name()='t']='" + std::string(label) + "']";
        const std::string anchor = has + "/@*[local-name()='anchor']";
        EXPECT_EQ(docxoracle::XPathNumber(xml, "count(" + has + ")"), 1) << label;
        EXPECT_EQ(docxoracle::XPathNumber(xml, "count(//*[local-name()='bookmarkStart'][@*[local-name()='name']=" + anchor +
                                                   "])"),
                  1)
            << label;
    }
    ASSERT_NE(LinkWithText(r, "[Peek]"), nullptr);
    EXPECT_EQ(heading(LinkWithText(r, "[Peek]")), "Jaws");
    EXPECT_EQ(docxoracle::RunProps(xml, "[Peek]"), "<w:rPr><w:rStyle w:val=\"PopupLink\"/></w:rPr>");
    EXPECT_EQ(docxoracle::RunProps(xml, "[Open]"), "<w:rPr><w:rStyle w:val=\"Hyperlink\"/></w:rPr>");
    EXPECT_NE(docxoracle::Part(docx, "word/styles.xml").find("w:styleId=\"PopupLink\"><w:name w:val=\"Pop-up Link\"/><w:basedOn w:val=\"Hyperlink\"/><w:rPr><w:u w:val=\"dotted\"/>"), std::string::npos);
    ASSERT_NE(LinkWithText(r, "[Far]"), nullptr);
    char far[9];
    std::snprintf(far, sizeof far, "%08X", unsigned(hw::hashOf("spindle")));
    EXPECT_EQ(LinkWithText(r, "[Far]")->target, std::string("OTHER.DOCX#ctx_") + far);
    for (const char* placeholder : {"[Clock]", "[Elsewhere]", "[window]"}) {
        EXPECT_EQ(LinkWithText(r, placeholder), nullptr) << placeholder;
        EXPECT_NE(xml.find(std::string(">") + placeholder + "<"), std::string::npos) << placeholder;
    }
    // The lists the two list buttons lead to: the paragraph of their
    // keyword, then (for the ALink) its topics by title, each linked.
    for (const auto& [label, keyword] : std::vector<std::pair<std::string, std::string>>{
             {"[\xC2\xBB]", "lathe parts"}, {"[Index]", "wear"}, {"[Keys]", "wear"}, {"See also", "lathe parts"}}) {
        SCOPED_TRACE(label);
        const pandocjson::Link* l = LinkWithText(r, label);
        ASSERT_NE(l, nullptr);
        const size_t mark = xml.find("w:name=\"" + l->target.substr(1) + "\"");
        ASSERT_NE(mark, std::string::npos);
        EXPECT_EQ(xml.find(">" + keyword + "<", mark), xml.find("<w:t", mark) + xml.substr(xml.find("<w:t", mark)).find('>'));
    }
    const auto related = std::find(r.paragraphs.begin(), r.paragraphs.end(), "Related topics");
    ASSERT_NE(related, r.paragraphs.end());
    EXPECT_EQ(std::vector<std::string>(related + 1, r.paragraphs.end()),
              (std::vector<std::string>{"lathe parts", "Chuck 2", "Jaws 2"}));
}
