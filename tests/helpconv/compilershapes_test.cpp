// Shapes that help compilers write every day: compressed 3.1 files whose
// paragraphs are long in their format part, a contents topic of hundreds
// of jumps, a hub of hundreds of jumps into other files, a topic of dozens
// of inline pictures, paragraphs of tiny ones. Each converts whole to every
// output.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "docx_oracle.h"
#include "helpwriter.h"
#include "oracle.h"
#include "picture_book.h"
#include "support.h"
#include "treewriter.h"

namespace {

// A help file, and the words of each topic's text in order.
struct Shaped {
    hw::Bytes help;
    std::vector<std::vector<std::string>> topics;
    size_t longestFormat = 0;  // the largest format part of its records
};

void Say(hw::Text& t, std::vector<std::string>& words, const std::string& s) {
    t.text(s);
    for (const std::string& w : oracle::Words(s)) words.push_back(w);
}

hw::BitmapPicture Figure(int k) {
    hw::BitmapPicture b;
    b.image = hw::testImage(8 + uint32_t(k % 5), 7, k % 3 == 0 ? 24 : 8, uint32_t(k));
    b.packing = uint8_t(k % 4);  // stored, run-length, LZ77 and both
    return b;
}

// jumps: the contents topic's jumps, all in one paragraph; external: the
// hub's jumps into other files; pictures: paragraphs of one inline picture
// each, then one of `together` pictures.
Shaped Build(bool compressed, int jumps, int external, int pictures, int together) {
    Shaped s;
    hw::TopicOptions o;
    o.compressed = compressed;
    hw::TopicFile topic(o);
    uint32_t n = 0;
    auto next = [&](const std::string& title) {
        topic.topic(n++, title);
        s.topics.emplace_back();  // the words of its text; titles are not text
        return &s.topics.back();
    };
    if (jumps > 0) {
        auto* w = next("Contents");
        hw::Text t;
        for (int k = 0; k < jumps; ++k) {
            t.hotspot(0xE3, uint32_t(hw::hashOf("pictures")));
            Say(t, *w, "Section" + std::to_string(k));
            t.hotspotEnd().text(" ");
        }
        topic.text(hw::Para(), t.parEnd());
    }
    if (external > 0) {
        auto* w = next("Hub");
        hw::Text t;
        for (int k = 0; k < external; ++k) {
            t.hotspotVar(0xEB, hw::Buf().u8(4).i32(hw::hashOf("t1")).cstr("V" + std::to_string(k) + ".hlp").b);
            Say(t, *w, "to V" + std::to_string(k));
            t.hotspotEnd().text(" ");
        }
        topic.text(hw::Para(), t.parEnd());
    }
    if (pictures + together > 0) {
        auto* w = next("Pictures");
        for (int k = 0; k < pictures; ++k) {
            hw::Text t;
            Say(t, *w, "Figure" + std::to_string(k) + " ");
            t.code(hw::pictureCode(0x86, hw::pictureInlineRef(picbook::Container(Figure(k)))));
            Say(t, *w, " shows it.");
            topic.text(hw::Para(), t.parEnd());
        }
        hw::Text t;
        for (int k = 0; k < together; ++k) {
            Say(t, *w, "Plate" + std::to_string(k) + " ");
            t.code(hw::pictureCode(0x86, hw::pictureInlineRef(picbook::Container(Figure(k + 7)))));
        }
        topic.text(hw::Para(), t.parEnd());
    }
    auto* w = next("After");
    hw::Text t;
    Say(t, *w, "The last words of the file.");
    topic.text(hw::Para(), t.parEnd());
    for (const hw::Record& r : topic.records()) s.longestFormat = std::max(s.longestFormat, r.linkData1.size());
    hw::HelpFile f;
    f.system(21, compressed ? 4 : 0, "Shapes").topic(topic);
    s.help = f.bytes();
    return s;
}

// The text of a site's pages, tags left out, pages in name order.
std::string SiteText(const std::string& site) {
    std::string all;
    for (const std::string& name : support::ListDir(site)) {
        if (!name.ends_with(".html")) continue;
        const std::string page = support::ReadFile(site + "/" + name);
        bool tag = false;
        for (char c : page) {
            if (c == '<') tag = true;
            if (!tag) all += c;
            if (c == '>') tag = false, all += ' ';
        }
    }
    return all;
}

// Converts dir/name.hlp to all three outputs: each run ends complete.
void ConvertAll(const support::TempDir& dir, const std::string& hlp) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{hlp}, {"--docx", hlp}, {"--html", hlp}}) {
        const support::RunResult r = support::RunPaludra(args, dir.path, "", 300);
        EXPECT_EQ(r.status, 0) << args[0] << r.out << r.err;
        EXPECT_EQ(r.out.find("Link"), std::string::npos) << args[0] << r.out;
        EXPECT_EQ(r.out.find("No Memory"), std::string::npos) << args[0] << r.out;
    }
}

// Every topic's words in the .DOC (antiword), the .DOCX (pandoc) and the
// HTML pages, in order.
void ExpectEveryWord(const support::TempDir& dir, const std::string& base,
                     const std::vector<std::vector<std::string>>& topics) {
    const oracle::Reading doc = oracle::ReadWithAntiword(dir.file(base + ".DOC"));
    const oracle::Reading docx = docxoracle::ReadWithPandoc(dir.file(base + ".DOCX"));
    ASSERT_TRUE(doc.ok) << doc.error;
    ASSERT_TRUE(docx.ok) << docx.error;
    const std::string site = SiteText(dir.file(base));
    std::vector<std::string> all;
    for (const auto& words : topics) {
        all.insert(all.end(), words.begin(), words.end());
        EXPECT_TRUE(oracle::WordsInOrder(words, site));
    }
    EXPECT_TRUE(oracle::WordsInOrder(all, doc.text));
    EXPECT_TRUE(oracle::WordsInOrder(all, docx.text));
}

// A compressed file as a compiler writes a manual: a contents topic of 760
// jumps in one paragraph, a hub of 645 jumps into other files, a topic of
// 45 inline pictures and a paragraph of 12 more.
TEST(CompilerShapes, LongParagraphsReachEveryOutputWhole) {
    const Shaped s = Build(true, 760, 645, 45, 12);
    EXPECT_GT(s.longestFormat, 10000u);
    support::TempDir dir;
    support::WriteFile(dir.file("shapes.hlp"), s.help);
    ConvertAll(dir, "shapes.hlp");
    ExpectEveryWord(dir, "SHAPES", s.topics);
}

// One paragraph whose format part lies on either side of 10,000 bytes, in
// compressed and stored files: the text after it is kept.
TEST(CompilerShapes, FormatPartsOfAnySizeWithinTheirRecord) {
    const struct {
        const char* name;
        bool compressed;
        int jumps, external, together;
    } cases[] = {
        {"1700 jumps, compressed", true, 1700, 0, 0}, {"1700 jumps, stored", false, 1700, 0, 0},
        {"2400 jumps, compressed", true, 2400, 0, 0}, {"645 external, compressed", true, 0, 645, 0},
        {"645 external, stored", false, 0, 645, 0},   {"14 pictures, compressed", true, 0, 0, 14},
        {"14 pictures, stored", false, 0, 0, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Shaped s = Build(c.compressed, c.jumps, c.external, 0, c.together);
        EXPECT_GT(s.longestFormat, 10000u);
        support::TempDir dir;
        support::WriteFile(dir.file("wide.hlp"), s.help);
        const support::RunResult r = support::RunPaludra({"wide.hlp"}, dir.path, "", 120);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out.find("Link"), std::string::npos) << r.out;
        const oracle::Reading doc = oracle::ReadWithAntiword(dir.file("WIDE.DOC"));
        ASSERT_TRUE(doc.ok) << doc.error;
        EXPECT_TRUE(oracle::WordsInOrder(s.topics.front(), doc.text));
        EXPECT_TRUE(oracle::WordsInOrder(s.topics.back(), doc.text));
    }
}

// A topic of paragraphs that each hold `each` inline pictures of w x h
// pixels between their words, and nothing else: no other paragraph of the
// file ends, so a reading that takes codes from a picture's data loses
// every paragraph of the text.
Shaped SmallPictures(bool compressed, int paragraphs, int each, uint32_t w, uint32_t h, uint16_t bits) {
    Shaped s;
    hw::TopicOptions o;
    o.compressed = compressed;
    hw::TopicFile topic(o);
    topic.topic(0, "Small pictures");
    s.topics.emplace_back();
    for (int p = 0; p < paragraphs; ++p) {
        hw::Text t;
        Say(t, s.topics[0], "Step" + std::to_string(p) + " ");
        for (int k = 0; k < each; ++k) {
            hw::BitmapPicture b;
            b.image = hw::testImage(w, h, bits, uint32_t(p * 31 + k));
            b.packing = uint8_t((p + k) % 4);
            t.code(hw::pictureCode(0x86, hw::pictureInlineRef(picbook::Container(b))));
            Say(t, s.topics[0], " then" + std::to_string(k));
        }
        Say(t, s.topics[0], " done.");
        topic.text(hw::Para(), t.parEnd());
    }
    hw::HelpFile f;
    f.system(21, compressed ? 4 : 0, "Small").topic(topic);
    s.help = f.bytes();
    return s;
}

// Paragraphs of tiny inline pictures in a file with no other paragraph:
// every output ends with status 0 and holds every word.
TEST(CompilerShapes, ParagraphsOfSmallInlinePicturesKeepTheirEnds) {
    const struct {
        const char* name;
        bool compressed;
        int paragraphs, each;
        uint32_t w, h;
        uint16_t bits;
    } cases[] = {
        {"10 x 1, 8 x 8, compressed", true, 10, 1, 8, 8, 8},   {"10 x 1, 8 x 8, stored", false, 10, 1, 8, 8, 8},
        {"1 x 1, 8 x 8, compressed", true, 1, 1, 8, 8, 8},     {"10 x 3, 8 x 2, compressed", true, 10, 3, 8, 2, 4},
        {"4 x 2, 1 x 1, stored", false, 4, 2, 1, 1, 1},        {"6 x 1, 40 x 30, compressed", true, 6, 1, 40, 30, 24},
        {"3 x 5, 8 x 8, stored, 24 bits", false, 3, 5, 8, 8, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Shaped s = SmallPictures(c.compressed, c.paragraphs, c.each, c.w, c.h, c.bits);
        support::TempDir dir;
        support::WriteFile(dir.file("small.hlp"), s.help);
        ConvertAll(dir, "small.hlp");
        ExpectEveryWord(dir, "SMALL", s.topics);
    }
}

// A manual halibut compiles: a chapter of 700 cross references and 700
// sections, every word in every output.
TEST(CompilerShapes, HalibutManualWithSevenHundredReferences) {
    std::string source = "\\title Long manual\n\n\\C{one} Chapter one\n\n";
    for (int p = 0; p < 70; ++p) {
        source += "See";
        for (int k = p * 10; k < p * 10 + 10; ++k) source += " \\k{s" + std::to_string(k) + "},";
        source += " and more.\n\n";
    }
    for (int k = 0; k < 700; ++k)
        source += "\\H{s" + std::to_string(k) + "} Part " + std::to_string(k) + "\n\nWords of part number " +
                  std::to_string(k) + " here.\n\n";
    support::TempDir dir;
    support::WriteFile(dir.file("long.but"), source);
    const auto h = support::RunCommand({"halibut", "--winhelp=LONG.HLP", "long.but"}, dir.path);
    ASSERT_EQ(h.status, 0) << h.out << h.err;
    ConvertAll(dir, "LONG.HLP");
    const std::vector<std::string> words = oracle::WordsOfHalibut(source);
    EXPECT_TRUE(oracle::OpensWithWords(dir.file("LONG.DOC"), words));
    const oracle::Reading docx = docxoracle::ReadWithPandoc(dir.file("LONG.DOCX"));
    ASSERT_TRUE(docx.ok) << docx.error;
    EXPECT_TRUE(oracle::WordsInOrder(words, docx.text));
    // Each part's heading and words on a page of the site.
    const std::string site = SiteText(dir.file("LONG"));
    for (int k = 0; k < 700; k += 7)
        EXPECT_TRUE(oracle::WordsInOrder(oracle::Words("Part " + std::to_string(k) + " Words of part number " +
                                                       std::to_string(k) + " here"),
                                         site));
}

}  // namespace
