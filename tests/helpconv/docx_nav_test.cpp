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
#include "index_fixture.h"
#include "pandoc_json.h"
#include "support.h"
#include "treewriter.h"

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A manual with chapters, sections and a subsection (in the last section
// of its chapter, where halibut's contents file gives the levels the source
// has), cross references and index terms.
const char* const kManual = R"(\title Lathe Notes

\C{setup} Setting up

Before anything, read \k{safety}. Terms: \I{chuck}chucks and \i{tailstock}.

\H{mount} Mounting the chuck

Mount the \I{chuck}chuck firmly. See \k{setup} and \k{speeds}.

\H{speeds} Speeds

Slow for \i{steel}, fast for brass. Back to \k{mount}.

\S{fast} Fast work

Keep clear.\I{key}

\C{safety} Safety

Goggles\I{chuck}, always. Also \k{fast}.
)";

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
        support::WriteFile(dir->file("lathe.but"), std::string(kManual));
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
        if (l.heading < 0 || l.text == "?") continue;  // the table of contents and the index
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
    // the topics that hold it.
    std::map<std::string, std::set<int>> terms;
    const auto index = std::find(reading->paragraphs.begin(), reading->paragraphs.end(), "Index");
    ASSERT_NE(index, reading->paragraphs.end());
    for (auto p = index + 1; p != reading->paragraphs.end(); ++p) {
        const std::string term = p->substr(0, p->find(' '));
        const int para = int(p - reading->paragraphs.begin());
        for (const pandocjson::Link& l : reading->links)
            if (l.paragraph == para) terms[term].insert(reading->HeadingOf(l.target));
    }
    EXPECT_EQ(terms, kTerms);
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
    // Headings: the first topic follows the contents on page 1, each later
    // one opens a page.
    std::map<std::string, int> pageOf{{kHeadings[0].title, 1}};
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
    // pandoc reads each page number as a link in the link.
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    EXPECT_EQ(targets, (std::vector<int>{0, 2}));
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
        const std::string docx = w.dir.file("DMG.DOCX");
        ASSERT_TRUE(docxoracle::Opens(docx));
        const pandocjson::Reading r = pandocjson::Read(docx);
        ASSERT_TRUE(r.ok) << r.error;
        std::string all;
        for (const std::string& p : r.paragraphs) all += p + "\n";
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
    for (const std::string& skipped : {"secret.cnt: a symbolic link", "FIFO.cnt: a FIFO", "folder.cnt: a directory"})
        EXPECT_NE(run.out.find("Contents file skipped: " + skipped + "\n"), std::string::npos) << skipped << run.out;
    size_t notes = 0;
    for (size_t at = 0; (at = run.out.find("Contents file skipped: ", at)) != std::string::npos; ++at) ++notes;
    EXPECT_EQ(notes, 5u) << run.out;
    const std::string docx = dir.file("GUAR$.DOCX");
    ASSERT_TRUE(docxoracle::Opens(docx));
    const pandocjson::Reading r = pandocjson::Read(docx);
    ASSERT_TRUE(r.ok) << r.error;
    std::string all;
    for (const std::string& p : r.paragraphs) all += p + "\n";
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
    const std::string xml = docxoracle::Part(docx, "word/document.xml");
    size_t indexEntries = 0;
    for (size_t at = 0; (at = xml.find("<w:pStyle w:val=\"Index1\"/>", at)) != std::string::npos; ++at) ++indexEntries;
    EXPECT_EQ(indexEntries, hlp::kMaxKeywords);
    EXPECT_TRUE(docxoracle::SoundPackage(docx));
}

}  // namespace
