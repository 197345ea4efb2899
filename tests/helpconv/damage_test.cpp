// Damaged help files: each fixture (one of them full of pictures) and each
// real help file the tests use is cut every 512 bytes and inside the
// header of each internal file, and has single bytes of each internal file
// flipped. Every variant, converted by the real program to the .DOC and to
// the .DOCX, must end with status 0 and a document a reader opens (for the
// DOCX: a sound ZIP of well-formed parts, and LibreOffice and pandoc on a
// sample), status 2 and such a document when the run says it is
// incomplete, or with status 1 and one of the program's messages, never by a
// signal or a hang; outside debug mode a failed run leaves neither the
// document nor a temporary file. All the variants of a file converted to
// DOCX in one run of many files end there as each ended alone, beside a
// file whose jumps into each of them have its run read their contexts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "container/topicmap.h"
#include "browser.h"
#include "docx_oracle.h"
#include "helpwriter.h"
#include "oracle.h"
#include "picture_book.h"
#include "support.h"
#include "treewriter.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

const std::string kFixtures = FIXTURE_DIR;
constexpr int kRunSeconds = 8;  // far above any run of these small files, sanitizers included

uint32_t Get32(const Bytes& b, size_t at) {
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) v |= uint32_t(at + k < b.size() ? b[at + k] : 0) << (8 * k);
    return v;
}
int16_t Get16(const Bytes& b, size_t at) {
    return int16_t((at < b.size() ? b[at] : 0) | (at + 1 < b.size() ? b[at + 1] : 0) << 8);
}

// An internal file: where its FILEHEADER stands and how many bytes it
// takes with it, clipped to the help file.
struct Internal {
    std::string name;
    size_t offset = 0;
    size_t size = 0;
};

// The internal files a sound help file lists, read from its directory
// independently of the converter: the first leaf, then the leaf chain.
std::vector<Internal> InternalFiles(const Bytes& f) {
    std::vector<Internal> files;
    const size_t whifs = Get32(f, 4);
    const size_t pages = whifs + 47;
    int16_t page = Get16(f, whifs + 35);
    for (int level = 1; level < Get16(f, whifs + 41); ++level) page = Get16(f, pages + 1024 * size_t(page) + 4);
    std::set<int16_t> seen;
    while (page != -1 && seen.insert(page).second) {
        const size_t at = pages + 1024 * size_t(page);
        size_t pos = at + 8;
        for (int e = 0; e < Get16(f, at + 2) && pos < f.size(); ++e) {
            Internal i;
            while (pos < f.size() && f[pos] != 0) i.name += char(f[pos++]);
            i.offset = Get32(f, pos + 1);
            pos += 5;
            const size_t end = std::min<size_t>(f.size(), i.offset + 9 + size_t(Get32(f, i.offset + 4)));
            i.size = end > i.offset ? end - i.offset : 0;
            files.push_back(i);
        }
        page = Get16(f, at + 6);
    }
    // The directory itself: its FILEHEADER and B-tree header.
    files.push_back({"directory", whifs, std::min<size_t>(f.size() - std::min(f.size(), whifs), 47)});
    return files;
}

struct Variant {
    std::string what;
    Bytes bytes;
};

// The damaged forms of one help file.
std::vector<Variant> Variants(const Bytes& f) {
    std::vector<Variant> v;
    auto cut = [&](size_t n, const std::string& why) {
        if (n < f.size()) v.push_back({"cut at " + std::to_string(n) + " (" + why + ")", Bytes(f.begin(), f.begin() + long(n))});
    };
    auto flip = [&](size_t at, uint8_t with, const std::string& why) {
        if (at >= f.size()) return;
        Variant d{"byte " + std::to_string(at) + " ^ " + std::to_string(with) + " (" + why + ")", f};
        d.bytes[at] ^= with;
        v.push_back(std::move(d));
    };
    for (size_t n = 0; n < f.size(); n += 512) cut(n, "every 512 bytes");
    for (size_t n = 1; n < 16; n += 3) cut(n, "help file header");
    // A few bit patterns, so flips reach sign bits, low bits and whole bytes.
    static const uint8_t kFlips[] = {0xFF, 0x80, 0x01, 0x7F, 0x10};
    int pattern = 0;
    for (const Internal& i : InternalFiles(f)) {
        // Inside its FILEHEADER and the first bytes of its own header.
        for (size_t k = 1; k < 9 + 12 && k < i.size; k += (k < 9 ? 1 : 3)) cut(i.offset + k, i.name + " header");
        for (size_t k = 0; k < 9 + 8 && k < i.size; ++k) flip(i.offset + k, 0xFF, i.name + " header");
        // Spread over its content: about 40 places, one byte each.
        const size_t step = std::max<size_t>(1, i.size / 40);
        for (size_t k = 17; k < i.size; k += step) flip(i.offset + k, kFlips[pattern++ % 5], i.name);
    }
    return v;
}

const std::vector<std::string> kMessages = {
    "Fatal Error:  Not a valid WinHelp file",
    "No Topic file found!",
    "No Topic Data",
    "paragraph formatting entry too long",
    "No room to allocate |Phrases offsets",
    "No memory for Phrases",
    "No memory for TopicBlock",
    "Can't open local Topic File",
    "No room for tableformat",
    "No room to allocate paragraph formats",
    "Not enough memory to decompress |TOPIC file",
    "Not enough memory to handle |TOPIC file",
    "Fatal Error:  Document larger than 16 MB",
    "Not enough memory.",
};

struct Tally {
    int ok = 0, failed = 0, libreoffice = 0;
    int sample = 0;  // documents antiword took that LibreOffice reads too
    int docx = 0, docxFailed = 0, docxSample = 0;  // the same for --docx
    int html = 0, htmlFailed = 0, htmlSample = 0;  // the same for --html
    int incomplete = 0;  // documents of any kind that say they hold part of the text
};

// A document the run says is incomplete ends the run with status 2, any
// other one with status 0.
void ExpectStatusOfDocument(const support::RunResult& r, Tally& t) {
    const bool says = r.out.find("File will be incomplete.") != std::string::npos ||
                      r.out.find("File may be incomplete.") != std::string::npos;
    EXPECT_EQ(r.status, says ? 2 : 0) << r.out;
    t.incomplete += says;
}

// Every this many documents antiword took, LibreOffice reads one as well.
constexpr int kLibreOfficeSample = 150;

// A run that fails ends with one of the program's messages.
bool KnownEnd(const std::string& out) {
    return std::any_of(kMessages.begin(), kMessages.end(), [&](const std::string& m) {
        const std::string tail = "\n" + m + "\n\nPALUDRA aborted.\n";
        return out.size() >= tail.size() && out.compare(out.size() - tail.size(), tail.size(), tail) == 0;
    });
}

// How a variant's DOCX run ended alone: its document, or its message.
struct Alone {
    bool converted = false, incomplete = false;
    std::string document, message;
};

// The same variant converted with --docx: a sound package that LibreOffice
// and pandoc open (one in so many), or a message and nothing left. A
// contents file, when given, lies beside the help file. alone, when given,
// receives how the run ended.
void CheckDocx(const Variant& v, Tally& t, const std::string& contents = "", Alone* alone = nullptr) {
    SCOPED_TRACE(v.what + " (--docx)");
    support::TempDir dir;
    std::vector<std::string> given;
    if (!contents.empty()) {
        support::WriteFile(dir.file("DAMAGED.cnt"), contents);
        given.push_back("DAMAGED.cnt");
    }
    const support::RunResult r = docxoracle::Convert(dir, "DAMAGED", v.bytes);
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.signal, 0) << r.err;
    const std::vector<std::string> left = support::ListDir(dir.path);
    if (alone) {
        alone->converted = r.status == 0 || r.status == 2;
        alone->incomplete = r.out.find("be incomplete.\n") != std::string::npos;
        alone->document = support::ReadFile(dir.file("DAMAGED.DOCX"));
        // The line before the abort line.
        const size_t end = r.out.rfind("\n\nPALUDRA aborted.\n");
        if (end != std::string::npos && end > 0) {
            const size_t start = r.out.rfind('\n', end - 1) + 1;
            alone->message = r.out.substr(start, end - start);
        }
    }
    auto with = [&](std::vector<std::string> names) {
        names.insert(names.end(), given.begin(), given.end());
        std::sort(names.begin(), names.end());
        return names;
    };
    if (r.status == 0 || r.status == 2) {
        ++t.docx;
        ExpectStatusOfDocument(r, t);
        ASSERT_EQ(left, with({"DAMAGED.DOCX", "DAMAGED.hlp"})) << r.out;
        EXPECT_TRUE(r.out.ends_with("\nPALUDRA complete.\n")) << r.out;
        const std::string docx = dir.file("DAMAGED.DOCX");
        EXPECT_TRUE(docxoracle::SoundPackage(docx));
        if (t.docx % kLibreOfficeSample == 1) {
            ++t.docxSample;
            EXPECT_TRUE(docxoracle::Opens(docx));
        }
        return;
    }
    ++t.docxFailed;
    ASSERT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(left, with({"DAMAGED.hlp"})) << r.out;
    EXPECT_TRUE(KnownEnd(r.out)) << r.out;
}

// The same variant converted with --html: a site whose pages hold no
// marker of the writer's and, one in so many, load in the browser with
// every link, id and picture there and no HTML5 parse error; or a message
// and nothing left.
void CheckHtml(const Variant& v, Tally& t, const std::string& contents = "") {
    SCOPED_TRACE(v.what + " (--html)");
    support::TempDir dir;
    std::vector<std::string> names{"DAMAGED.hlp"};
    support::WriteFile(dir.file("DAMAGED.hlp"), v.bytes);
    if (!contents.empty()) {
        support::WriteFile(dir.file("DAMAGED.cnt"), contents);
        names.push_back("DAMAGED.cnt");
    }
    const support::RunResult r = support::RunPaludra({"--html", "DAMAGED.hlp"}, dir.path, "", kRunSeconds);
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.signal, 0) << r.err;
    const std::vector<std::string> left = support::ListDir(dir.path);
    if (r.status == 0 || r.status == 2) {
        ++t.html;
        ExpectStatusOfDocument(r, t);
        names.push_back("DAMAGED");
        std::sort(names.begin(), names.end());
        ASSERT_EQ(left, names) << r.out;
        EXPECT_TRUE(r.out.ends_with("\nPALUDRA complete.\n")) << r.out;
        const std::string site = dir.file("DAMAGED");
        for (const std::string& page : support::ListDir(site)) {
            if (!page.ends_with(".html")) continue;
            const std::string text = support::ReadFile(site + "/" + page);
            EXPECT_EQ(text.find_first_of(std::string("\x01\x02\x03\x04\x05", 5)), std::string::npos) << page;
        }
        if (t.html % kLibreOfficeSample == 1) {
            ++t.htmlSample;
            const browser::SiteReport report = browser::CheckSite(site);
            EXPECT_GT(report.pages, 0);
            for (const std::string& p : report.problems) ADD_FAILURE() << p;
        }
        return;
    }
    ++t.htmlFailed;
    ASSERT_EQ(r.status, 1) << r.out << r.err;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(left, names) << r.out;
    EXPECT_TRUE(KnownEnd(r.out)) << r.out;
}

// A help file that jumps into every variant, so that its run reads the
// contexts of each one as a file of the run beside it: one paragraph of
// all the jumps, as a compiler writes a contents topic.
hw::Bytes Hub(size_t variants, const std::function<std::string(size_t)>& name) {
    hw::TopicFile topic;
    hw::Text t;
    for (size_t k = 0; k < variants; ++k)
        t.hotspotVar(0xEB, hw::Buf().u8(4).i32(hw::hashOf("t" + std::to_string(k % 4))).cstr(name(k) + ".hlp").b)
            .text("to " + name(k))
            .hotspotEnd()
            .text(" ");
    t.parEnd();
    topic.topic(0, "Hub").text(hw::Para(), t);
    topic.topic(1, "");
    hw::HelpFile f;
    f.system(21, 4, "Hub").topic(topic);
    return f.bytes();
}

// Every variant in one run of many files, four at a time, with a file that
// jumps into each: each ends as it ended alone, with the same document or
// the same message in the summary, whatever the others beside it; the
// run's status is the worst of them.
void CheckBatch(const std::vector<Variant>& variants, const std::vector<Alone>& alone, const std::string& contents) {
    support::TempDir dir;
    fs::create_directories(dir.file("set"));
    auto name = [](size_t k) {
        char n[32];
        std::snprintf(n, sizeof n, "V%04zu", k);
        return std::string(n);
    };
    for (size_t k = 0; k < variants.size(); ++k) {
        support::WriteFile(dir.file("set/" + name(k) + ".hlp"), variants[k].bytes);
        if (!contents.empty()) support::WriteFile(dir.file("set/" + name(k) + ".cnt"), contents);
    }
    support::WriteFile(dir.file("set/HUB.hlp"), Hub(variants.size(), name));
    const support::RunResult r = support::RunPaludra({"--docx", "-j", "4", "set"}, dir.path, "", 900);
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.signal, 0);
    bool failed = false, incomplete = false;
    std::vector<std::string> documents{"set", "HUB.DOCX"};
    EXPECT_NE(r.out.find("] set/HUB.hlp: converted, HUB.DOCX\n"), std::string::npos) << r.out;
    for (size_t k = 0; k < variants.size(); ++k) {
        SCOPED_TRACE(variants[k].what);
        const std::string file = "set/" + name(k) + ".hlp", doc = name(k) + ".DOCX";
        if (!alone[k].converted) {
            failed = true;
            std::string message = alone[k].message;
            for (size_t at; (at = message.find("DAMAGED.DOCX")) != std::string::npos;) message.replace(at, 12, doc);
            EXPECT_NE(r.out.find("\n" + file + ": failed: " + message + "\n"), std::string::npos) << message;
            continue;
        }
        documents.push_back(doc);
        EXPECT_TRUE(support::ReadFile(dir.file(doc)) == alone[k].document) << doc;
        incomplete |= alone[k].incomplete;
        EXPECT_EQ(r.out.find("\n" + file + ": incomplete: ") != std::string::npos, alone[k].incomplete);
    }
    std::sort(documents.begin(), documents.end());
    EXPECT_EQ(support::ListDir(dir.path), documents);
    EXPECT_EQ(r.status, failed ? 1 : incomplete ? 2 : 0);
}

// Converts one variant in a fresh directory and checks how the run ended.
void Check(const Variant& v, Tally& t) {
    SCOPED_TRACE(v.what);
    support::TempDir dir;
    support::WriteFile(dir.file("DAMAGED.HLP"), v.bytes);
    const support::RunResult r = support::RunPaludra({"damaged"}, dir.path, "", kRunSeconds);
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.signal, 0) << r.err;
    const std::vector<std::string> left = support::ListDir(dir.path);
    if (r.status == 0 || r.status == 2) {
        ++t.ok;
        ExpectStatusOfDocument(r, t);
        ASSERT_EQ(left, (std::vector<std::string>{"DAMAGED.DOC", "DAMAGED.HLP"})) << r.out;
        ASSERT_GE(r.out.size(), 19u);
        EXPECT_EQ(r.out.substr(r.out.size() - 19), "\nPALUDRA complete.\n") << r.out;
        const std::string doc = dir.file("DAMAGED.DOC");
        const oracle::Reading a = oracle::ReadWithAntiword(doc);
        if (a.ok && t.ok % kLibreOfficeSample == 1) {
            ++t.sample;
            const oracle::Reading l = oracle::ReadWithLibreOffice(doc);
            EXPECT_TRUE(l.ok) << "LibreOffice: " << l.error;
        }
        if (!a.ok) {
            ++t.libreoffice;
            const oracle::Reading l = oracle::ReadWithLibreOffice(doc);
            EXPECT_TRUE(l.ok) << "antiword: " << a.error << "\nLibreOffice: " << l.error;
        }
        return;
    }
    ++t.failed;
    ASSERT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(left, (std::vector<std::string>{"DAMAGED.HLP"})) << r.out;
    EXPECT_TRUE(KnownEnd(r.out)) << r.out;
}

// The test's own help files: compressed and plain version 3.1 with phrases,
// fonts, every paragraph value, format codes and tables; a version 3.0 file.
hw::TopicFile Topics(hw::TopicOptions o, bool tables, bool phrases) {
    hw::TopicFile topic(std::move(o));
    const hw::Ver ver = topic.options().version;
    for (uint32_t k = 0; k < 6; ++k) {
        topic.add(hw::topicHeader(k, "Topic " + std::to_string(k), ver));
        hw::Text t;
        t.font(k % 3).text("Topic " + std::to_string(k) + " says ");
        if (phrases) t.phrase(k % 4, true).phrase(1);
        t.jump(" a jump").text(" text ").lineBreak().tab().text("more").parEnd();
        t.hotspot(0xE1, 7).text("pop-up").hotspotEnd().picture(1).macro("Back()").text("back").hotspotEnd().parEnd();
        topic.add(hw::displayText(hw::Para().spaceBefore(22).leftIndent(71).rightIndent(30).firstIndent(-11)
                                      .border(0x03).tabs({72, 144}),
                                  t, ver));
        if (tables) {
            hw::Table tb;
            tb.col(1000, 50).col(2000, 50);
            hw::Text a, b;
            a.text("left cell").parEnd().text("second line");
            b.text("right cell");
            tb.cell(0, hw::Para(), a).cell(1, hw::Para().centered(), b);
            topic.table(tb);
            topic.table(tb);
        }
    }
    return topic;
}

hw::FontTable Fonts() {
    hw::FontTable t;
    t.name("Times New Roman").name("Arial");
    t.add(hw::Font()).add(hw::Font().bold().size(28).fam(3).colour(0, 0, 128)).add(hw::Font().italic().underline());
    return t;
}

const std::vector<std::string> kPhrases = {"the ", "help ", "window", "document", "file"};

// The compressed topics with the parts the DOCX's navigation reads: a
// context per topic at its TOPICOFFSET (one for the jumps' hash), one in
// mid-text, the titles, keywords and a map entry.
void AddIndexParts(hw::HelpFile& f, hw::TopicFile& topic) {
    const hw::TopicLayout lay = topic.build();
    hlp::OffsetCounter counter;
    std::vector<uint32_t> starts;
    for (size_t r = 0; r < topic.records().size(); ++r) {
        counter.MoveTo(lay.position[r]);
        if (topic.records()[r].type == 2)
            starts.push_back(counter.offset);
        else
            counter.Count(uint32_t(std::max(hlp::TopicLength(topic.records()[r].linkData1), 0)));
    }
    std::vector<std::pair<int32_t, uint32_t>> contexts{{0x12345678, starts[1]}, {hw::hashOf("mid"), starts[2] + 5}};
    std::vector<std::pair<uint32_t, std::string>> titles;
    for (size_t k = 0; k < starts.size(); ++k) {
        contexts.emplace_back(hw::hashOf("t" + std::to_string(k)), starts[k]);
        titles.emplace_back(starts[k], "Topic " + std::to_string(k));
    }
    std::sort(contexts.begin(), contexts.end());
    const hw::KeywordFiles kw = hw::keywordFiles({{"first", {starts[0], starts[3]}}, {"middle", {starts[2] + 5}}});
    f.addFile("|CONTEXT", hw::contextFile(contexts));
    f.addFile("|TTLBTREE", hw::titleFile(titles));
    f.addFile("|KWBTREE", kw.tree);
    f.addFile("|KWDATA", kw.data);
    f.addFile("|CTXOMAP", hw::ctxoMapFile({{5, starts[4]}}));
    const hw::KeywordFiles a = hw::keywordFiles({{"parts", {starts[1], starts[3], starts[1]}}});
    f.addFile("|AWBTREE", a.tree);
    f.addFile("|AWDATA", a.data);
}

const char* const kIndexContents = ":Title Damaged\r\n1 Book\r\n2 Topic 0=t0\r\n2 Topic 1=t1\r\n1 Topic 3=t3\r\n";

Bytes Built(const std::string& name) {
    if (name == "pictures31") return picbook::Book();
    if (name == "drawings31") return picbook::Drawings();
    hw::HelpFile f;
    hw::TopicOptions o;
    if (name == "index31") {
        o.maxExpandedBlock = 700;
        hw::TopicFile topic = Topics(o, true, true);
        // Buttons and macro hotspots that jump and list keywords' topics.
        hw::Text links;
        for (const char* window : {"!Open,JI(`',`mid')", "!Map,JC(`', 5)", "!Key,JK(`',`first')", "!Parts,AL(`parts')",
                                   "!Both,KL(`first;middle')", "!Clock,ExecFile(`clock.exe')"})
            links.code(hw::pictureCode(0x86, hw::pictureWindowRef(window))).text(" ");
        links.macro("AL(`parts')").text("Related Topics").hotspotEnd().text(" ").macro("JK(`', `middle')").text("mid")
            .hotspotEnd().parEnd();
        topic.records().insert(topic.records().begin() + 1, hw::displayText(hw::Para(), links));
        // In Simplified Chinese: damaged bytes meet the two-byte decoder.
        f.system(21, 4, "Help", hw::languageRecords(0x0804, {0x00, 0x86, 0x00})).fonts(Fonts()).phrases(kPhrases).topic(topic);
        AddIndexParts(f, topic);
    } else if (name == "compressed31") {
        o.maxExpandedBlock = 700;  // several blocks
        f.system(21, 4).fonts(Fonts()).phrases(kPhrases).topic(Topics(o, true, true));
    } else if (name == "long31") {
        // Paragraphs over 4 and 7 compressed blocks among the topics.
        hw::TopicFile topic = Topics(o, true, true);
        for (size_t at : {size_t(7), size_t(3)}) {
            hw::Text t;
            t.text(hw::scrambledWords(at == 3 ? 14000 : 25000, uint32_t(at))).parEnd();
            topic.records().insert(topic.records().begin() + long(at), hw::displayText(hw::Para(), t));
        }
        // A paragraph of 1,800 jumps: a format part over 10,000 bytes.
        hw::Text jumps;
        for (int k = 0; k < 1800; ++k) jumps.jump("j" + std::to_string(k), uint32_t(hw::hashOf("t1"))).text(" ");
        topic.records().insert(topic.records().begin() + 5, hw::displayText(hw::Para(), jumps.parEnd()));
        f.system(21, 4).fonts(Fonts()).phrases(kPhrases).topic(topic);
    } else if (name == "plain31") {
        o.compressed = false;
        o.plainBlockData = 600;
        f.system(21, 0).fonts(Fonts()).phrases(kPhrases, false).topic(Topics(o, true, true));
    } else {
        o.version = hw::Ver::V30;
        f.system(15, 0).fonts(Fonts()).topic(Topics(o, false, false));
    }
    return f.bytes();
}

struct Source {
    const char* name;
    const char* where;  // "built", "sample" or "fetched"
};

// How a case names its file in test listings and failures.
void PrintTo(const Source& s, std::ostream* os) { *os << s.name << " (" << s.where << ")"; }

class Damage : public testing::TestWithParam<Source> {
protected:
    static void SetUpTestSuite() {
        const support::RunResult r = support::RunCommand(
            {"sh", std::string(SOURCE_DIR) + "/scripts/fetch-fixtures.sh", kFixtures}, "", "", 600);
        fetched = r.status == 0;
        fetchLog = r.out + r.err;
    }
    Bytes Original() {
        const Source s = GetParam();
        const std::string where = s.where;
        if (where == "built") return Built(s.name);
        const std::string path = where == "sample" ? std::string(SOURCE_DIR) + "/samples/" + s.name + ".hlp"
                                                    : kFixtures + "/" + s.name + ".hlp";
        const std::string bytes = support::ReadFile(path);
        return Bytes(bytes.begin(), bytes.end());
    }
    static inline bool fetched = false;
    static inline std::string fetchLog;
};

TEST_P(Damage, EveryVariantEndsCleanly) {
    if (std::string(GetParam().where) == "fetched") {
        ASSERT_TRUE(fetched) << fetchLog;
    }
    const Bytes original = Original();
    ASSERT_GT(original.size(), 1000u);
    // The undamaged file converts: the sweep starts from a good file.
    Tally whole;
    Check({"undamaged", original}, whole);
    ASSERT_EQ(whole.ok, 1);
    const std::string contents = std::string(GetParam().name) == "index31" ? kIndexContents : "";
    CheckDocx({"undamaged", original}, whole, contents);
    ASSERT_EQ(whole.docx, 1);
    CheckHtml({"undamaged", original}, whole, contents);
    ASSERT_EQ(whole.html, 1);

    const std::vector<Variant> variants = Variants(original);
    Tally t;
    std::vector<Alone> alone(variants.size());
    for (size_t k = 0; k < variants.size(); ++k) {
        Check(variants[k], t);
        if (HasFatalFailure()) return;
        CheckDocx(variants[k], t, contents, &alone[k]);
        if (HasFatalFailure()) return;
        CheckHtml(variants[k], t, contents);
        if (HasFatalFailure()) return;
    }
    CheckBatch(variants, alone, contents);
    // The sweep reaches both endings, and a reader other than antiword is
    // asked about a few documents at most.
    EXPECT_GT(t.ok, 0);
    EXPECT_GT(t.failed, 0);
    EXPECT_LE(t.libreoffice, 12) << t.ok << " documents";
    EXPECT_GT(t.docx, 0);
    EXPECT_GT(t.docxFailed, 0);
    EXPECT_GT(t.html, 0);
    EXPECT_GT(t.htmlFailed, 0);
    std::printf("%zu variants: %d documents, %d refused; LibreOffice asked %d times, %d of them as a sample\n",
                variants.size(), t.ok, t.failed, t.libreoffice + t.sample, t.sample);
    std::printf("  --docx: %d documents, %d refused; LibreOffice and pandoc asked about %d\n", t.docx, t.docxFailed,
                t.docxSample);
    std::printf("  --html: %d sites, %d refused; the browser asked about %d\n", t.html, t.htmlFailed, t.htmlSample);
    std::printf("  %d documents of every kind incomplete (status 2)\n", t.incomplete);
}

std::string SourceName(const testing::TestParamInfo<Source>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Files, Damage,
                         testing::Values(Source{"compressed31", "built"}, Source{"index31", "built"},
                                         Source{"long31", "built"},
                                         Source{"plain31", "built"}, Source{"file30", "built"},
                                         Source{"pictures31", "built"}, Source{"drawings31", "built"}, Source{"demo", "sample"},
                                         Source{"doc", "fetched"}, Source{"faq", "fetched"},
                                         Source{"lathe", "fetched"}, Source{"tidewater", "fetched"}),
                         SourceName);

}  // namespace
