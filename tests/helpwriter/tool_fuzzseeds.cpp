// Writes the seed inputs of the help converter's fuzz targets, each in the
// layout its target reads, into DIR/<target>/ (fuzz/corpus in the
// repository):
//
//   fuzzseeds DIR
//
// The help files are small but use every record kind: phrases, fonts,
// paragraph blocks with all values, format codes, hotspots, pictures and
// tables, in compressed and plain version 3.1 files and a version 3.0 file.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "hallwriter.h"
#include "helpwriter.h"
#include "picturewriter.h"
#include "treewriter.h"

namespace fs = std::filesystem;

namespace {

// Phrases are referred to by position. RichText() names numbers 0 and 3, which are "the " and
// "topic" here, so a reordering changes the text those references give.
const std::vector<std::string> kPhrases = {"the ", "help ", "file", "topic", "window", "document"};

// Descriptor numbers follow the order of the add() calls, from 0. RichText() selects 0, 1 and 2,
// and also 9, which is past the four descriptors added here.
hw::FontTable Fonts() {
    hw::FontTable t;
    t.name("Times New Roman").name("Arial");
    t.add(hw::Font());
    t.add(hw::Font().size(28).fam(3).bold().colour(0, 0, 128));
    t.add(hw::Font().italic().underline().colour(255, 0, 0));
    t.add(hw::Font().size(10).fam(1).doubleUnderline().strike().smallCaps());
    return t;
}

// A file for the DOCX navigation: buttons of each macro, pop-ups into
// untitled topics, a jump naming the file itself, K and A keywords naming
// topics out of order and places past the text. The offsets are those of
// the topic starts of version 3.1 blocks (the first topic at 0); the
// others are guesses, which a fuzzer moves.
hw::HelpFile Navigation() {
    hw::Text first;
    first.text("Tools").parEnd();
    for (const char* window : {"!Open,JI(`',`chuck')", "!Peek,PopupId(`FUZZ.HLP>note', `jaws')",
                               "!Far,JumpId(`other.hlp',`spindle')", "!,AL(`none;parts',0,`',`')", "!Index,KLink(wear)",
                               "!Clock,ExecFile(`clock.exe')", "!Map,JC(`', 42)", "!Key,JK(`',`wear')",
                               "!Then,SetContents(`', 0);PI(`', `jaws')", "!Open,JI(`', `chuck'"})
        first.code(hw::pictureCode(0x86, hw::pictureWindowRef(window))).text(" then ");
    first.hotspot(0xE2, uint32_t(hw::hashOf("jaws"))).text("jaws").hotspotEnd().text(" and ")
        .hotspotVar(0xEB, hw::Buf().u8(4).i32(hw::hashOf("chuck")).cstr("fuzz.hlp").b).text("self").hotspotEnd()
        .text(" ").macro("AL(`parts')").text("Related Topics").hotspotEnd()
        .text(" ").macro("KL(`wear;none')").text("more").hotspotEnd()
        .parEnd();
    hw::TopicFile topic;
    topic.topic(0, "Tools").text(hw::Para().leftIndent(72), first);
    topic.topic(1, "").text(hw::Para(), hw::Text().text("Jaws grip the work.").parEnd());
    topic.topic(2, "Chuck").text(hw::Para(), hw::Text().text("Chuck").parEnd().text("A chuck holds.").parEnd());
    topic.topic(3, "");
    const uint32_t second = 300, third = 360, past = 0x7FFF0000;
    hw::HelpFile f;
    f.system(21, 4, "Fuzz").fonts(Fonts()).topic(topic);
    f.addFile("|CONTEXT", hw::contextFile({{hw::hashOf("tools"), 0}, {hw::hashOf("jaws"), second}, {hw::hashOf("chuck"), third},
                                            {hw::hashOf("lost"), past}}));
    f.addFile("|TTLBTREE", hw::titleFile({{0, "Tools"}, {third, "Chuck"}, {past, "Lost"}}));
    f.addFile("|CTXOMAP", hw::ctxoMapFile({{42, third}, {7, past}}));
    const hw::KeywordFiles k = hw::keywordFiles({{"wear", {third, 0, third, past}}});
    f.addFile("|KWBTREE", k.tree);
    f.addFile("|KWDATA", k.data);
    const hw::KeywordFiles a = hw::keywordFiles({{"parts", {third, second, 0}}});
    f.addFile("|AWBTREE", a.tree);
    f.addFile("|AWDATA", a.data);
    return f;
}

hw::Para FullPara() {
    return hw::Para()
        .spaceBefore(22)
        .spaceAfter(13)
        .lineSpacing(-20)
        .leftIndent(71)
        .rightIndent(255)
        .firstIndent(-11)
        .border(0x61)
        .centered()
        .tabs({72, 144, 513});
}

// With phrases set, the text holds references that need a phrase table to resolve. File30() writes
// no such table and therefore asks for the text without them.
hw::Text RichText(bool phrases) {
    hw::Text t;
    t.font(1).text("Title line").parEnd().font(0).text("Plain ");
    if (phrases) t.phrase(0, true).phrase(3);
    t.font(2).text(" italic").font(0).lineBreak().tab().text("after a tab").parEnd();
    t.jump("a jump").text(" and ").macro("Back()").text("a macro").hotspotEnd();
    t.hotspot(0xE1, 0x1234).text("pop-up").hotspotEnd().picture(1).code20().font(9).parEnd();
    return t;
}

// The first argument of cell() is the column, not a running number: column 0 gets one cell and
// column 1 gets two.
hw::Table TwoColumns() {
    hw::Table tb;
    tb.col(1000, 50).col(6000, 3);
    hw::Text a, b, c;
    a.text("cell one").parEnd().text("second paragraph");
    b.text("cell two").lineBreak().text("broken");
    c.text("third");
    tb.cell(0, hw::Para(), a).cell(1, hw::Para().leftIndent(20), b).cell(1, hw::Para(), c);
    return tb;
}

hw::TopicFile Topics(hw::TopicOptions o, bool tables, bool phrases) {
    hw::TopicFile topic(std::move(o));
    // Read back from the topic, because o has been moved from. TopicFile::add() stores a record as
    // given, so every header and display record below must be built for this same version.
    const hw::Ver v = topic.options().version;
    topic.add(hw::topicHeader(0, "First", v));
    topic.add(hw::displayText(FullPara(), RichText(phrases), v));
    if (tables) {
        topic.table(TwoColumns());
        topic.table(TwoColumns());
    }
    topic.add(hw::topicHeader(1, "Second", v));
    hw::Text t;
    t.text("The second topic.").parEnd();
    topic.add(hw::displayText(hw::Para().spaceBefore(4), t, v));
    return topic;
}

hw::HelpFile Compressed31() {
    hw::TopicOptions o;
    // The cap counts stream bytes before compression. TopicFile::build() ends a capped block
    // behind the last record that fits, and goes past the cap only when not even one does.
    o.maxExpandedBlock = 400;  // two blocks, a record across them
    hw::HelpFile f;
    f.system(21, 4).fonts(Fonts()).phrases(kPhrases).topic(Topics(o, true, true));
    return f;
}

hw::HelpFile Plain31() {
    hw::TopicOptions o;
    o.compressed = false;
    hw::HelpFile f;
    f.system(21, 0).fonts(Fonts()).phrases(kPhrases, false).topic(Topics(o, true, true));
    return f;
}

// A paragraph over three blocks (four when stored) between the topics.
hw::HelpFile Long31(bool compressed) {
    hw::TopicOptions o;
    o.compressed = compressed;
    hw::TopicFile topic = Topics(o, false, false);
    hw::Text t;
    t.text(hw::scrambledWords(10000, 31)).parEnd();
    topic.records().insert(topic.records().begin() + 2, hw::displayText(hw::Para(), t));
    hw::HelpFile f;
    f.system(21, compressed ? 4 : 0).fonts(Fonts()).topic(topic);
    return f;
}

// A contents paragraph of 1,800 jumps, its format part over 10,000 bytes.
hw::HelpFile Wide31(bool compressed) {
    hw::TopicOptions o;
    o.compressed = compressed;
    hw::TopicFile topic = Topics(o, false, false);
    hw::Text t;
    for (int k = 0; k < 1800; ++k) t.jump(std::to_string(k), 0x1234).text(" ");
    topic.records().insert(topic.records().begin() + 2, hw::displayText(hw::Para(), t.parEnd()));
    hw::HelpFile f;
    f.system(21, compressed ? 4 : 0).fonts(Fonts()).topic(topic);
    return f;
}

// TopicFile::build() ignores the compressed option for version 3.0, so it is left at its default
// here. Without phrases() the file has no phrase table, and main() must skip its phrase seed.
hw::HelpFile File30() {
    hw::TopicOptions o;
    o.version = hw::Ver::V30;
    hw::HelpFile f;
    f.system(15, 0).fonts(Fonts()).topic(Topics(o, false, false));
    return f;
}

// A WinHelp 4 file in a language of its own (record 9) and a charset record
// (11): two-byte Chinese text, or Cyrillic, cut by font changes and a
// hotspot between the bytes of its characters.
hw::HelpFile Language(uint16_t langId, const hw::Bytes& charset, const std::string& face, const std::string& text) {
    hw::FontTable fonts;
    fonts.name(face).name("Arial").name("Symbol");
    fonts.add(hw::Font()).add(hw::Font().fam(3).nameIndex(1)).add(hw::Font().fam(5).nameIndex(2));
    hw::TopicFile topic;
    topic.add(hw::topicHeader(0, text.substr(0, 4)));
    hw::Text t;
    t.text(text.substr(0, 1)).font(1).text(text.substr(1, 2)).hotspot(0xE3, 0x1234).text(text.substr(3, 2));
    t.hotspotEnd().font(2).text(text.substr(5, 1)).font(0).text(text.substr(6)).lineBreak().text(text).parEnd();
    topic.add(hw::displayText(hw::Para(), t));
    hw::HelpFile f;
    f.system(33, 4, text.substr(0, 6), hw::languageRecords(langId, charset)).fonts(fonts).topic(topic);
    return f;
}

// The internal file name of a built help file, its FILEHEADER included.
hw::Bytes Internal(const hw::Layout& l, const std::string& name) {
    // at() throws for a name the file does not hold; main() then reports the error and returns 1.
    const uint32_t at = l.offset.at(name);
    const uint32_t size = hw::get32(l.bytes, at + 4);
    // The size read at offset 4 leaves out the 9-byte FILEHEADER, so it is added here: a size of
    // 100 gives a slice of 109 bytes.
    return hw::Bytes(l.bytes.begin() + at, l.bytes.begin() + at + 9 + size);
}

// Low byte first: 0x1234 becomes 34 12. Bits above the 16th are dropped silently, so a part longer
// than 65535 bytes would get a wrong length.
void Put16(hw::Bytes& b, size_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void Append(hw::Bytes& b, const hw::Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

struct Seeds {
    fs::path dir;
    void write(const std::string& target, const std::string& name, const hw::Bytes& b) const {
        fs::create_directories(dir / target);
        hw::writeFile(dir / target / name, b);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzzseeds DIR\n");
        return 2;
    }
    try {
        const Seeds s{argv[1]};
        const struct {
            const char* name;
            hw::HelpFile file;
            uint8_t walkControl;  // version 3.0, compressed
        } files[] = {{"compressed31", Compressed31(), 2}, {"plain31", Plain31(), 0}, {"file30", File30(), 1},
                     {"long31", Long31(true), 2}, {"longplain31", Long31(false), 0},
                     {"wide31", Wide31(true), 2}, {"wideplain31", Wide31(false), 0}};

        for (const auto& f : files) {
            const hw::Layout l = f.file.build();
            // Whole runs: the help file and the switch byte (no switch).
            hw::Bytes run = l.bytes;
            run.push_back(0);
            s.write("help_run", f.name, run);

            hw::Bytes walk{f.walkControl};
            Append(walk, Internal(l, "|TOPIC"));
            s.write("help_walk", f.name, walk);

            hw::Bytes fonts{0};
            const hw::Bytes font = Internal(l, "|FONT");
            Put16(fonts, font.size());
            Append(fonts, font);
            for (uint8_t form : {0, 1, 2, 3, 6, 7, 2, 0, 149, 200}) fonts.push_back(form);
            s.write("help_fonts", f.name, fonts);

            if (l.offset.count("|Phrases")) {
                hw::Bytes phrases{uint8_t(f.walkControl >> 1)};
                Append(phrases, Internal(l, "|Phrases"));
                s.write("help_phrases", f.name, phrases);
            }
        }

        // Whole DOCX runs (switch byte 4) of a Chinese and a Russian file.
        const struct {
            const char* name;
            hw::HelpFile file;
        } languages[] = {
            {"chinese", Language(0x0804, {0x00, 0x86, 0x00}, "\xCB\xCE\xCC\xE5",
                                 "\xD6\xD0\xCE\xC4\xCE\xC4\xB1\xBE\xB2\xE2\xCA\xD4\xCF\xD4\xCA\xBE")},
            {"russian", Language(0x0419, {0x00}, "Arial Cyr", "\xD2\xE5\xEA\xF1\xF2 \xF1\xEF\xF0\xE0\xE2\xEA\xE8")},
        };
        for (const auto& f : languages) {
            hw::Bytes run = f.file.bytes();
            run.push_back(4);
            s.write("help_run", f.name, run);
        }
        // A whole DOCX run (switch byte 5: -p) of the navigation file.
        {
            hw::Bytes run = Navigation().bytes();
            run.push_back(5);
            s.write("help_run", "docx-navigation", run);
            run.back() = 0x80;  // --html
            s.write("help_run", "html-navigation", run);
        }
        // Macro strings of hotspots and buttons.
        for (const auto& [name, macro] : std::vector<std::pair<const char*, std::string>>{
                 {"jumps", "JumpId(`other.hlp>main', `chuck');JC(`', 0x2A):PH(\"\", 12345)"},
                 {"lists", "AL(`parts;wear',1,`chuck',`main');KLink(wear):JK(`', `wear')"},
                 {"nested", "IfThen(IsMark(`m'), `JI(`', `x')');Back()"},
                 {"button", "!Press me,ExecFile(`clock.exe', `', 1, `')"},
                 {"unclosed", "JI(`', `chuck"},
             })
            s.write("help_macro", name, hw::Bytes(macro.begin(), macro.end()));

        // One display record: control, format length, format part, text part.
        for (const bool v30 : {false, true}) {
            const hw::Record r =
                hw::displayText(FullPara(), RichText(true), v30 ? hw::Ver::V30 : hw::Ver::V31);
            hw::Bytes b{uint8_t(v30 ? 1 : 0)};
            Put16(b, r.linkData1.size());
            Append(b, r.linkData1);
            Append(b, r.linkData2);
            s.write("help_topicstring", v30 ? "display30" : "display31", b);
        }

        // Table rows with a display record between them: flag, lengths, parts.
        {
            hw::Bytes b{0};
            auto record = [&b](uint8_t flag, const hw::Record& r) {
                b.push_back(flag);
                Put16(b, r.linkData1.size());
                Put16(b, r.linkData2.size());
                Append(b, r.linkData1);
                Append(b, r.linkData2);
            };
            hw::Table wide = TwoColumns();
            wide.columns.resize(22, hw::Column{});  // more than 20 columns
            hw::Text t;
            t.text("between").parEnd();
            record(0, hw::tableRecord(TwoColumns()));
            record(0, hw::tableRecord(TwoColumns()));
            record(1, hw::displayText(hw::Para(), t));
            record(2, hw::tableRecord(wide));
            s.write("help_table", "rows", b);
        }

        // Hall phrases: control, the two lengths, |PhrIndex and |PhrImage with
        // their FILEHEADERs, the output size and a coded text; the image
        // compressed and stored.
        for (const bool compressed : {true, false}) {
            hw::HallPhrases hp;
            hp.phrases = {"the ", "help ", "file", "topic", "window", "document", "e"};
            hp.bits = 1;
            hp.compressedImage = compressed;
            const std::string plain = "the help file of the topic window   and the document" + std::string(3, '\0') + " end";
            hw::TopicFile none;
            const hw::Layout l = hw::hallHelpFile(none, Fonts(), hp).build();
            const hw::Bytes index = Internal(l, "|PhrIndex"), image = Internal(l, "|PhrImage");
            hw::Bytes b{uint8_t(compressed ? 0 : 1)};
            Put16(b, index.size());
            Put16(b, image.size());
            Append(b, index);
            Append(b, image);
            Put16(b, plain.size());
            Append(b, hw::hallEncode(hw::Bytes(plain.begin(), plain.end()), hp.phrases));
            s.write("help_hall", compressed ? "compressed" : "stored", b);
        }

        // LZ77 streams: buffer choice 16336, exact compressed size.
        {
            std::string text;
            for (int k = 0; k < 40; ++k) text += "the help file and the topic window, line " + std::to_string(k) + "\n";
            hw::Bytes b{1, 0};
            Append(b, hw::lzCompress(text));
            s.write("help_lz77", "text", b);
            hw::LzTokens t;
            t.lit('a').ref(1, 18).lits("bc").ref(3, 3).ref(4096, 18).lit('z');
            hw::Bytes odd{2, 0};
            Append(odd, t.bytes());
            s.write("help_lz77", "tokens", odd);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzzseeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
