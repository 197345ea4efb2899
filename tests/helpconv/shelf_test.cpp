// Help sets that link up: a run of many files links a jump into another
// file of the run to that file's output at the context's own place, keeps
// the old form for files outside the run (counted in debug mode), and
// leaves a jump to a context the other file lacks unlinked; a bookshelf
// contents file makes the contents of the whole set. Read back with
// pandoc and xmllint (the DOCX) and a browser (the sites).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "browser.h"
#include "docx_oracle.h"
#include "html/shelf.h"
#include "pandoc_json.h"
#include "../planted.h"
#include "shelf_fixture.h"
#include "runset.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using shelffx::Book;
using shelffx::ContextName;

// The book a jump's file names, by its name alone, in any case; nullptr
// when the set has none (the missing file).
const Book* Named(std::string file) {
    file = file.substr(0, file.find('>'));
    file = file.substr(file.find_last_of("\\/") == std::string::npos ? 0 : file.find_last_of("\\/") + 1);
    file = file.substr(0, file.find('.'));
    std::transform(file.begin(), file.end(), file.begin(), ::toupper);
    for (const Book& b : shelffx::Books())
        if (b.stem == file) return &b;
    return nullptr;
}

// Text of the set (Windows-1252, here only Latin-1 letters) as the readers show it.
std::string Utf8(const std::string& latin1) {
    std::string out;
    for (const unsigned char c : latin1) {
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The title of the page that holds context in book b, in UTF-8; "" when none does.
std::string PageOf(const Book& b, const std::string& context) {
    for (const shelffx::Page& p : b.pages)
        if (std::count(p.contexts.begin(), p.contexts.end(), context)) return Utf8(p.title);
    return "";
}

// The debug name of a document: its name's last character as "$".
std::string Stem(const Book& b, bool debug) { return debug ? b.stem.substr(0, b.stem.size() - 1) + "$" : b.stem; }

// The summary (after the blank line that follows the progress lines).
std::string Summary(const std::string& out) {
    const size_t at = out.rfind("\n\n");
    return at == std::string::npos ? "" : out.substr(at + 2);
}

std::map<std::string, std::string> Files(const std::string& dir, const std::string& ext) {
    std::map<std::string, std::string> out;
    for (const std::string& name : support::ListDir(dir))
        if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
            out[name] = support::ReadFile(dir + "/" + name);
    return out;
}

// The string an XPath 1.0 expression gives on the document part of docx,
// read by xmllint.
std::string XPath(const std::string& docx, const std::string& expr) {
    support::TempDir dir;
    support::WriteFile(dir.file("part.xml"), docxoracle::Part(docx, "word/document.xml"));
    const support::RunResult r = support::RunCommand({"xmllint", "--xpath", "string(" + expr + ")", dir.file("part.xml")}, "");
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out.substr(0, r.out.find_last_not_of('\n') + 1);
}

// The paragraph of a DOCX's document part that holds the bookmark, by XPath.
std::string ParagraphOfBookmark(const std::string& docx, const std::string& bookmark) {
    return XPath(docx, "//*[local-name()='p'][*[local-name()='bookmarkStart'][@*[local-name()='name']='" + bookmark + "']]");
}

// The help files of the set, the damaged one last.
Names SetFiles() {
    Names paths;
    for (const Book& b : shelffx::Books()) paths.push_back(b.path);
    paths.push_back("set/torn.hlp");
    return paths;
}

support::RunResult RunTheSet(const support::TempDir& dir, const Names& options) {
    Names args = options;
    args.push_back("set");
    args.push_back("more");
    return support::RunPaludra(args, dir.path, "", 300);
}

// Every jump of every book, in the documents of one run: into a file of
// the run, a link to its document at the context's bookmark, which pandoc
// stands in, by XPath, in the heading of the context's topic there; into the missing
// file, the link every run writes; to a context its file lacks, none.
// Debug mode names every link by the run's debug names.
TEST(ShelfDocx, EveryJumpIntoTheRunLandsOnItsTopic) {
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug" : "plain");
        support::TempDir dir;
        shelffx::WriteSet(dir);
        const support::RunResult r = RunTheSet(dir, debug ? Names{"--docx", "-d", "-j", "3"} : Names{"--docx", "-j", "3"});
        ASSERT_EQ(r.status, 2) << r.out;
        EXPECT_EQ(Summary(r.out), shelffx::kSummary) << r.out;
        std::map<std::string, pandocjson::Reading> read;
        const auto reading = [&](const std::string& stem) -> const pandocjson::Reading& {
            auto it = read.find(stem);
            if (it == read.end()) it = read.emplace(stem, pandocjson::Read(dir.file(stem + ".DOCX"))).first;
            return it->second;
        };
        size_t checked = 0;
        for (const Book& b : shelffx::Books()) {
            const pandocjson::Reading& doc = reading(Stem(b, debug));
            ASSERT_TRUE(doc.ok) << b.path << ": " << doc.error;
            for (const shelffx::Page& page : b.pages)
                for (const shelffx::Jump& j : page.jumps) {
                    SCOPED_TRACE(b.path + ": " + j.text);
                    if (j.macro) continue;  // the DOCX keeps a macro hotspot's text unlinked
                    const Book* to = Named(j.file);
                    const auto link = std::find_if(doc.links.begin(), doc.links.end(),
                                                   [&](const pandocjson::Link& l) { return l.text == Utf8(j.text); });
                    if (to && PageOf(*to, j.context).empty()) {
                        EXPECT_EQ(link, doc.links.end()) << link->target;
                        continue;
                    }
                    ASSERT_NE(link, doc.links.end());
                    if (!to) {
                        EXPECT_EQ(link->target, "MISSING.DOCX#" + ContextName(j.context));
                        continue;
                    }
                    // "$" percent-encoded, as a URI reference has it.
                    std::string uri = Stem(*to, debug);
                    if (debug) uri.replace(uri.size() - 1, 1, "%24");
                    EXPECT_EQ(link->target, uri + ".DOCX#" + ContextName(j.context));
                    EXPECT_EQ(ParagraphOfBookmark(dir.file(Stem(*to, debug) + ".DOCX"), ContextName(j.context)),
                              PageOf(*to, j.context));
                    ++checked;
                }
        }
        EXPECT_EQ(checked, 11u);
        // Debug mode counts the jumps into files outside the run, in each file's figures.
        if (debug) {
            for (const auto& [name, outside] : std::map<std::string, int>{{"SHEL$", 1}, {"ATLA$", 0}, {"DISPATC$", 1}}) {
                const size_t at = r.out.find("File:  " + name + ".DOCX");
                ASSERT_NE(at, std::string::npos) << name;
                const size_t figure = r.out.find("jumps into help files not in the run", at);
                ASSERT_NE(figure, std::string::npos);
                EXPECT_EQ(r.out.substr(r.out.rfind('\n', figure) + 1, figure - r.out.rfind('\n', figure) - 1),
                          "   " + std::to_string(outside) + " ")
                    << name;
            }
        }
    }
}

// The bookshelf's contents in the DOCX of the bookshelf's own file, after
// its table of contents: every line of the set's contents files, nested as
// they include each other (the loop back and the path outside left out),
// each topic linked to its bookmark here or in the other documents.
TEST(ShelfDocx, TheBookshelfListsEveryBookAndLinksIntoTheirDocuments) {
    support::TempDir dir;
    shelffx::WriteSet(dir);
    ASSERT_EQ(RunTheSet(dir, {"--docx"}).status, 2);
    const std::string shelf = dir.file("SHELF.DOCX");
    ASSERT_TRUE(docxoracle::Opens(shelf));
    const std::string block = "//*[local-name()='sdt'][.//*[local-name()='alias'][@*[local-name()='val']='Bookshelf']]";
    const std::string rels = docxoracle::Part(shelf, "word/_rels/document.xml.rels");
    const auto target = [&](const std::string& id) {
        const std::regex rel("Id=\"" + id + "\"[^>]*Target=\"([^\"]*)\"|Target=\"([^\"]*)\"[^>]*Id=\"" + id + "\"");
        std::smatch m;
        return std::regex_search(rels, m, rel) ? m[1].str() + m[2].str() : "?";
    };
    const struct {
        int level;
        std::string text, link;  // "#bookmark" inside, a document's target, "" for none
    } lines[] = {
        {1, "Welcome", "#" + ContextName("welcome")},
        {2, "Extra notes", "#" + ContextName("extra")},
        {1, "Atlas", ""},
        {2, "Introduction", "ATLAS.DOCX#" + ContextName("intro")},
        {3, "Chapter two", "ATLAS.DOCX#" + ContextName("ch2")},
        {1, "Billing", ""},
        {2, "Start", "BILLING.DOCX#" + ContextName("start")},
        {2, "R\xC3\xA9sum\xC3\xA9 of charges", "BILLING.DOCX#" + ContextName("resume")},
        {1, "Customs", ""},
        {2, "Frequent questions", "CUSTOMS.DOCX#" + ContextName("faq")},
        {1, "Dispatch", ""},
        {2, "Depot", "DISPATCH.DOCX#" + ContextName("depot")},
    };
    const std::string p = block + "//*[local-name()='p']";
    EXPECT_EQ(XPath(shelf, p + "[1]"), "The Shelf");
    EXPECT_EQ(XPath(shelf, "count(" + p + ")"), std::to_string(std::size(lines) + 1));
    for (size_t k = 0; k < std::size(lines); ++k) {
        SCOPED_TRACE(lines[k].text);
        const std::string para = p + "[" + std::to_string(k + 2) + "]";
        EXPECT_EQ(XPath(shelf, para), lines[k].text);
        EXPECT_EQ(XPath(shelf, para + "//@*[local-name()='val']"), "TOC" + std::to_string(lines[k].level));
        const std::string anchor = XPath(shelf, para + "/*[local-name()='hyperlink']/@*[local-name()='anchor']");
        const std::string id = XPath(shelf, para + "/*[local-name()='hyperlink']/@*[local-name()='id']");
        EXPECT_EQ(anchor.empty() ? id.empty() ? "" : target(id) : "#" + anchor, lines[k].link);
    }
    // The other documents have no bookshelf: their contents files name no other file of the run.
    for (const char* other : {"ATLAS.DOCX", "BILLING.DOCX", "DISPATCH.DOCX"})
        EXPECT_EQ(XPath(dir.file(other), "count(" + block + ")"), "0") << other;
}

// The documents of a run are the same for any number of runs at a time;
// against a run of each file alone, only the links into the run's files
// and the bookshelf's contents differ: the rest of each package is the
// same byte for byte.
TEST(ShelfDocx, SameDocumentsForAnyJobsAndAsRunsAlone) {
    support::TempDir first;
    shelffx::WriteSet(first);
    ASSERT_EQ(RunTheSet(first, {"--docx", "-j", "1"}).status, 2);
    const auto documents = Files(first.path, ".DOCX");
    ASSERT_EQ(documents.size(), 6u);
    for (const Names& jobs : {Names{"-j3"}, Names{}}) {
        support::TempDir again;
        shelffx::WriteSet(again);
        Names args{"--docx"};
        args.insert(args.end(), jobs.begin(), jobs.end());
        ASSERT_EQ(RunTheSet(again, args).status, 2);
        EXPECT_TRUE(Files(again.path, ".DOCX") == documents) << (jobs.empty() ? "default" : jobs[0]);
    }
    // The parts with the links taken out, and the look of a hotspot's text
    // (a link's style, or the same look unlinked).
    const auto unlinked = [](std::string xml) {
        xml = docxoracle::WithoutNavigation(std::move(xml));
        return std::regex_replace(xml,
                                  std::regex("<w:hyperlink [^>]*>|</w:hyperlink>|<w:rPr><w:rStyle w:val=\"Hyperlink\"/></w:rPr>|"
                                             "<w:rPr><w:color w:val=\"008000\"/><w:u w:val=\"single\"/></w:rPr>"),
                                  "");
    };
    const auto parts = [&](const std::string& docx) {
        std::map<std::string, std::string> out;
        // The document with its derived styles written out, since a link's
        // run and the same run unlinked name different ones.
        for (const std::string& part : docxoracle::Parts(docx))
            if (part != "word/_rels/document.xml.rels" && part != "word/styles.xml")
                out[part] = part == "word/document.xml" ? unlinked(docxoracle::Resolved(docx)) : docxoracle::Part(docx, part);
        return out;
    };
    for (const std::string& path : SetFiles()) {
        SCOPED_TRACE(path);
        support::TempDir alone;
        shelffx::WriteSet(alone);
        const support::RunResult r = support::RunPaludra({"--docx", path}, alone.path);
        ASSERT_EQ(r.status, path == "set/torn.hlp" ? 2 : 0) << r.out;
        const auto single = Files(alone.path, ".DOCX");
        ASSERT_EQ(single.size(), 1u);
        const std::string name = single.begin()->first;
        const bool linksInto = name != "TORN.DOCX";

        if (!linksInto) EXPECT_TRUE(single.begin()->second == documents.at(name));
        EXPECT_TRUE(parts(alone.file(name)) == parts(first.file(name)));
    }
}

// Every file below dir, by its path there; none when there is no such folder.
std::map<std::string, std::string> Tree(const std::string& dir) {
    std::map<std::string, std::string> out;
    if (!fs::is_directory(dir)) return out;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out[fs::relative(e.path(), dir).string()] = support::ReadFile(e.path().string());
    return out;
}

// The sites of a run are the same for any number of runs at a time; against
// a run of each file alone, every file of each site is the same but for the
// links into the run's files (their ids, and none to a context the file
// lacks): with every link into a site beside it taken out, byte for byte.
TEST(ShelfSite, SameSitesForAnyJobsAndAsRunsAlone) {
    const auto sites = [](const support::TempDir& dir) {
        std::map<std::string, std::string> out;
        for (const Book& b : shelffx::Books())
            for (auto& [name, bytes] : Tree(dir.file(b.stem))) out[b.stem + "/" + name] = std::move(bytes);
        for (auto& [name, bytes] : Tree(dir.file("TORN"))) out["TORN/" + name] = std::move(bytes);
        return out;
    };
    support::TempDir first;
    shelffx::WriteSet(first);
    ASSERT_EQ(RunTheSet(first, {"--html", "-j", "1"}).status, 2);
    const auto expected = sites(first);
    ASSERT_GT(expected.size(), 30u);
    for (const Names& jobs : {Names{"-j3"}, Names{}}) {
        support::TempDir again;
        shelffx::WriteSet(again);
        Names args{"--html"};
        args.insert(args.end(), jobs.begin(), jobs.end());
        ASSERT_EQ(RunTheSet(again, args).status, 2);
        EXPECT_TRUE(sites(again) == expected) << (jobs.empty() ? "default" : jobs[0]);
        EXPECT_EQ(support::ReadFile(again.file("index.html")), support::ReadFile(first.file("index.html")));
    }
    const std::regex links("<a href=\"\\.\\./[^\"]*\">|</a>");
    size_t differing = 0;
    for (const std::string& path : SetFiles()) {
        SCOPED_TRACE(path);
        support::TempDir alone;
        shelffx::WriteSet(alone);
        const support::RunResult r = support::RunPaludra({"--html", path}, alone.path);
        ASSERT_EQ(r.status, path == "set/torn.hlp" ? 2 : 0) << r.out;
        EXPECT_FALSE(support::FileExists(alone.file("index.html")));
        for (const auto& [name, bytes] : sites(alone)) {
            SCOPED_TRACE(name);
            const auto batch = expected.find(name);
            ASSERT_NE(batch, expected.end());
            if (batch->second == bytes) continue;
            ++differing;
            EXPECT_EQ(std::regex_replace(batch->second, links, ""), std::regex_replace(bytes, links, ""));
        }
    }
    EXPECT_GT(differing, 0u);  // the pages with jumps into the run
}

// The sites of a run and the bookshelf's page beside them, in the browser:
// every page loads without error, every link's page and id exist but those
// into the missing file, which keep their old form; every jump into the
// run, by hotspot or JumpId, lands on its context's topic (through the
// page of the context's name where it is not the first of its topic); a
// jump to a context its file lacks is no link; the page lists every book
// and the whole contents, and its search finds topics of every site.
TEST(ShelfSite, EveryJumpLandsAndTheBookshelfListsEveryBook) {
    support::TempDir dir;
    shelffx::WriteSet(dir);
    const support::RunResult r = RunTheSet(dir, {"--html", "-j", "3"});
    ASSERT_EQ(r.status, 2) << r.out;
    EXPECT_EQ(Summary(r.out), std::string(shelffx::kSummary) + "Bookshelf: index.html, 5 books\n") << r.out;

    const browser::SiteReport report = browser::CheckSite(dir.path);
    Names problems = report.problems;
    // The jumps into files outside the run: to the missing file, and the damaged file's to "o.hlp".
    for (const std::string& lost : {"MISSING/" + ContextName("nowhere"), "MISSING/" + ContextName("depot"),
                                    std::string("O/ctx_44332211")}) {
        const std::string missing = "link to a missing page: file://" + dir.file(lost + ".html");
        const auto end = std::remove_if(problems.begin(), problems.end(), [&](const std::string& p) {
            return p.size() >= missing.size() && p.compare(p.size() - missing.size(), missing.size(), missing) == 0;
        });
        EXPECT_NE(end, problems.end()) << missing;
        problems.erase(end, problems.end());
    }
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_GT(report.pages, 10);

    using browser::Cmd;
    std::vector<std::string> commands;
    struct Expected {
        std::string what, url, title;  // url: the site's folder, a tab, the fragment; "" for no link
    };
    std::vector<Expected> expected;
    for (const Book& b : shelffx::Books())
        for (const shelffx::Page& page : b.pages)
            for (const shelffx::Jump& j : page.jumps) {
                const Book* to = Named(j.file);
                if (!to) continue;  // the missing file: its link is the one reported above
                // The page of the topic's first context, or one that leads on to it.
                commands.push_back(Cmd({"load", dir.file(b.stem + "/" + ContextName(page.contexts[0]) + ".html")}));
                commands.push_back(Cmd({"wait", "300"}));
                commands.push_back(Cmd({"follow", Utf8(j.text)}));
                Expected e{b.path + ": " + j.text, "", ""};
                for (const shelffx::Page& there : to->pages)
                    if (std::count(there.contexts.begin(), there.contexts.end(), j.context)) {
                        e.url = "file://" + dir.file(to->stem + "/") + "\t#" + ContextName(j.context);
                        e.title = Utf8(there.title);
                    }
                expected.push_back(e);
            }
    const size_t jumps = commands.size();
    commands.push_back(Cmd({"load", dir.file("index.html")}));
    commands.push_back(Cmd({"list", "main #contents"}));
    commands.push_back(Cmd({"list", "main ul.topics"}));
    commands.push_back(Cmd({"type", "#search-field", "starts"}));
    commands.push_back(Cmd({"text", "#search-status", "2 topics found"}));
    commands.push_back(Cmd({"list", "#search-results"}));
    commands.push_back(Cmd({"follow", "Depot"}));
    const browser::Session s = browser::Drive(commands);
    ASSERT_TRUE(s.ok) << s.failure;
    for (size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(expected[k].what);
        const browser::Answer& loaded = s.answers[3 * k];  // load, wait, follow
        const browser::Answer& followed = s.answers[3 * k + 2];
        EXPECT_TRUE(loaded.Values("problem").empty()) << loaded.Value("problem");
        if (expected[k].url.empty()) {
            EXPECT_EQ(followed.Value("missing"), Utf8(expected[k].what.substr(expected[k].what.find(": ") + 2)));
            continue;
        }
        // In the other site, at the context's id on its topic's page.
        const std::string url = followed.Value("url");
        const std::string site = expected[k].url.substr(0, expected[k].url.find('\t'));
        const std::string id = expected[k].url.substr(expected[k].url.find('\t') + 1);
        EXPECT_EQ(url.rfind(site, 0), 0u) << url;
        EXPECT_EQ(url.find('/', site.size()), std::string::npos) << url;
        EXPECT_EQ(url.substr(std::min(url.find('#'), url.size())), id) << url;
        EXPECT_EQ(followed.Value("title"), expected[k].title);
        EXPECT_EQ(followed.Value("id"), "1");
    }
    EXPECT_EQ(expected.size(), 14u);

    const auto href = [](const std::string& stem, const std::string& context) {
        return stem + "/" + ContextName(context) + ".html#" + ContextName(context);
    };
    // A line of the tree as the browser lists it: depth, text, address, no aria-current.
    const auto item = [&](int depth, const std::string& text, const std::string& stem, const std::string& context) {
        return std::to_string(depth) + "\t" + text + "\t" + href(stem, context) + "\t";
    };
    const Names contents = {
        item(1, "Welcome", "SHELF", "welcome"),
        item(2, "Extra notes", "SHELF", "extra"),
        item(1, "Atlas", "ATLAS", "intro"),
        item(2, "Introduction", "ATLAS", "intro"),
        item(3, "Chapter two", "ATLAS", "ch2"),
        item(1, "Billing", "BILLING", "start"),
        item(2, "Start", "BILLING", "start"),
        item(2, "R\xC3\xA9sum\xC3\xA9 of charges", "BILLING", "resume"),
        item(1, "Customs", "CUSTOMS", "faq"),
        item(2, "Frequent questions", "CUSTOMS", "faq"),
        item(1, "Dispatch", "DISPATCH", "depot"),
        item(2, "Depot", "DISPATCH", "depot"),
    };
    EXPECT_EQ(s.answers[jumps + 1].Values("item"), contents);
    EXPECT_EQ(s.answers[jumps + 2].Values("item"),
              (Names{"1\tThe Shelf\tSHELF/index.html\t", "1\tAtlas\tATLAS/index.html\t",
                     "1\tBilling and charges\tBILLING/index.html\t", "1\tCustoms\tCUSTOMS/index.html\t",
                     "1\tDispatch\tDISPATCH/index.html\t"}));
    // One search over every site: a word of two books, each result in its own site.
    EXPECT_EQ(s.answers[jumps + 4].Value("text"), "2 topics found");
    Names results = s.answers[jumps + 5].Values("item");
    std::sort(results.begin(), results.end());
    EXPECT_EQ(results, (Names{"1\tIntroduction\tATLAS/" + ContextName("intro") + ".html\t",
                              "1\tStart\tBILLING/" + ContextName("start") + ".html\t"}));
    EXPECT_EQ(s.answers[jumps + 6].Value("url"), "file://" + dir.file(href("DISPATCH", "depot")));
}

// The bookshelf's page is made beside the sites under a name of its own
// and takes its name only in place of nothing or of a page an earlier run
// made; anything else at the name (a page of the user's, a link, even to
// such a page, a FIFO, a folder) stays as it was, the summary says so and
// the run ends with status 1. Nothing of the page's own is left behind.
TEST(ShelfSite, TheBookshelfPageReplacesOnlyItsOwn) {
    const std::string refused =
        "index.html: not written: an index.html that paludra --html did not write is there; it is left as it is\n";
    const std::string written = "Bookshelf: index.html, 5 books\n";
    support::TempDir earlier;
    shelffx::WriteSet(earlier);
    ASSERT_EQ(RunTheSet(earlier, {"--html"}).status, 2);
    const std::string page = support::ReadFile(earlier.file("index.html"));
    ASSERT_NE(page.find("<title>The Shelf</title>"), std::string::npos);
    std::string older = page;
    older.replace(older.find("<title>The Shelf"), 16, "<title>Old shelf");

    support::TempDir outside;
    support::WriteFile(outside.file("ours.html"), page);
    support::WriteFile(outside.file("theirs.html"), std::string("<!DOCTYPE html><title>Mine</title>"));
    struct Case {
        std::string what;
        std::function<void(const std::string&)> plant;
        bool replaced;
    };
    const std::vector<Case> cases = {
        {"nothing", [](const std::string&) {}, true},
        {"an earlier page", [&](const std::string& at) { support::WriteFile(at, older); }, true},
        {"a page of the user's", [](const std::string& at) { support::WriteFile(at, std::string("<p>my own index</p>")); }, false},
        {"the mark past the head",
         [](const std::string& at) { support::WriteFile(at, "<head></head>" + std::string(html::kShelfMark)); }, false},
        {"a link to an earlier page", [&](const std::string& at) { planted::At(planted::Plant::Symlink, at, outside.file("ours.html"), ""); }, false},
        {"a dangling link", [&](const std::string& at) { planted::At(planted::Plant::Dangling, at, "", outside.file("none")); }, false},
        {"a second name of the user's", [&](const std::string& at) { planted::At(planted::Plant::HardLink, at, outside.file("theirs.html"), ""); }, false},
        {"a FIFO", [](const std::string& at) { planted::At(planted::Plant::Fifo, at, "", ""); }, false},
        {"a folder", [](const std::string& at) { planted::At(planted::Plant::Directory, at, "", ""); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        support::TempDir dir;
        shelffx::WriteSet(dir);
        const std::string at = dir.file("index.html");
        c.plant(at);
        const mode_t type = planted::TypeAt(at);
        const std::string before = type == S_IFREG ? support::ReadFile(at) : "";
        const support::RunResult r = RunTheSet(dir, {"--html", "-j", "2"});
        EXPECT_EQ(r.status, c.replaced ? 2 : 1) << r.out;
        EXPECT_EQ(Summary(r.out), shelffx::kSummary + (c.replaced ? written : refused)) << r.out;
        if (c.replaced) {
            EXPECT_EQ(support::ReadFile(at), page);
        } else {
            EXPECT_EQ(planted::TypeAt(at), type);
            if (type == S_IFREG) EXPECT_EQ(support::ReadFile(at), before);
        }
        EXPECT_EQ(support::ReadFile(outside.file("ours.html")), page);
        for (const std::string& name : support::ListDir(dir.path)) EXPECT_EQ(name.find("paludra-"), std::string::npos) << name;
    }
}

// A jump leads into the run's file of its name, whatever its case, folder,
// drive or window, or a name without its extension; a file the run does not
// convert, for a second file of its output's name, is not in the run: a
// jump to a context only it holds is no link.
TEST(ShelfDocx, TheRunsFileOfAJumpsNameIsTheOneConverted) {
    RunSet set;
    set.Add("set/atlas.hlp", "ATLAS.DOCX");
    set.Add("more/Dispatch.MVB", "DISPATCH.DOCX");
    set.Add("other/ATLAS.HLP", "ATLAS.DOCX");  // never so in a run: the first of a name keeps it
    const struct {
        const char* file;
        const char* found;  // its path, "" for none
    } cases[] = {
        {"atlas.hlp", "set/atlas.hlp"},      {"ATLAS", "set/atlas.hlp"},         {"C:\\HELP\\Atlas.Hlp", "set/atlas.hlp"},
        {"atlas.hlp>main", "set/atlas.hlp"}, {" atlas.hlp ", "set/atlas.hlp"},   {"dispatch.mvb", "more/Dispatch.MVB"},
        {"dispatch", ""},                    {"atlas.hlp.bak", ""},              {"", ""},
        {">main", ""},                       {"sub/", ""},
    };
    for (const auto& c : cases) {
        const RunSet::Member* m = set.Find(c.file);
        EXPECT_EQ(m ? m->path : "", c.found) << c.file;
    }

    support::TempDir dir;
    shelffx::WriteSet(dir);
    // A second atlas.hlp, after the first, that holds the context "gone".
    const Book& atlas = shelffx::Books()[1];
    shelffx::Book second = atlas;
    second.path = "more/atlas.hlp";
    second.pages[0].contexts.push_back("gone");
    support::WriteFile(dir.file(second.path), shelffx::Written(second, dir));
    const support::RunResult r = RunTheSet(dir, {"--docx"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("more/atlas.hlp: not converted: ATLAS.DOCX is the output of set/atlas.hlp\n"), std::string::npos) << r.out;
    const pandocjson::Reading shelf = pandocjson::Read(dir.file("SHELF.DOCX"));
    ASSERT_TRUE(shelf.ok) << shelf.error;
    EXPECT_TRUE(std::none_of(shelf.links.begin(), shelf.links.end(), [](const pandocjson::Link& l) { return l.text == "gone"; }));
    EXPECT_TRUE(std::any_of(shelf.links.begin(), shelf.links.end(), [](const pandocjson::Link& l) { return l.text == "the atlas"; }));
}

}  // namespace
