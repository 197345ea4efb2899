// Writes the sample help file samples/demo.hlp: a small compressed version
// 3.1 help file with phrases, several coloured fonts, jumps, pop-ups and a
// macro button, tab stops, indents, a border and a centred line.
//
//   makesample [output path]     (default: samples/demo.hlp)
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "helpwriter.h"
#include "treewriter.h"

namespace {

// Help fonts, by descriptor number.
enum : unsigned { Body, Title, Bold, Code, Warn, Jump, Small, Note };

// The order of the add calls matters: a descriptor's number is its position, so the calls must
// follow the enum above. A font inserted in the middle of one list and not the other would make
// font(Warn) and its neighbours select the wrong look. nameIndex counts the names in the same way,
// 0 being Times New Roman and 2 Courier New.
hw::FontTable Fonts() {
    hw::FontTable t;
    t.name("Times New Roman").name("Arial").name("Courier New");
    t.add(hw::Font().size(20).fam(2).nameIndex(0));                               // Body
    t.add(hw::Font().size(28).fam(3).nameIndex(1).bold().colour(0, 0, 128));      // Title: blue
    t.add(hw::Font().size(20).fam(2).nameIndex(0).bold());                        // Bold
    t.add(hw::Font().size(18).fam(1).nameIndex(2));                               // Code
    t.add(hw::Font().size(20).fam(2).nameIndex(0).italic().colour(255, 0, 0));    // Warn: red
    t.add(hw::Font().size(20).fam(2).nameIndex(0).underline().colour(0, 128, 0)); // Jump: green
    t.add(hw::Font().size(16).fam(3).nameIndex(1).smallCaps());                   // Small
    t.add(hw::Font().size(20).fam(2).nameIndex(0).colour(128, 0, 128));           // Note: dark magenta
    return t;
}

// One list serves two places that must agree: phrased() codes the topics' text against it, and
// main stores it in the file through phrases(). Since the coded text refers to entries of the
// list, both must see the same strings in the same order. Several entries end in a space, so that
// one code can cover a word and the space after it.
const std::vector<std::string> kPhrases = {
    "the ", "The ", "help ", "file", "topic", "window", "choose ", "menu", "command", "button",
    "dialog box", "Press ", "to ", "and ", "you ", "select", "document", "Options", "Contents",
};

// Builds the topics in reading order. There is no handle to a topic: a paragraph belongs to the
// topic opened last, so title() has to come before the paragraphs it heads.
struct Writer {
    hw::TopicFile topic;
    unsigned topicNum = 0;

    // Opens the next topic and sets its title again as a visible heading paragraph. Numbers are
    // handed out in call order from 0, and main depends on that order when it pairs titles with
    // offsets.
    void title(const std::string& s) {
        topic.topic(topicNum++, s);
        hw::Text t;
        t.font(Title).phrased(s, kPhrases).parEnd();
        topic.text(hw::Para().spaceBefore(22).spaceAfter(13), t);
    }
    // Starts a text with the Body font already selected, so that callers only switch fonts for a
    // passage and then switch back.
    hw::Text body() {
        hw::Text t;
        t.font(Body);
        return t;
    }
    void para(const hw::Para& p, const hw::Text& t) { topic.text(p, t); }
    void plain(const std::string& s) {
        hw::Text t = body();
        t.phrased(s, kPhrases).parEnd();
        para(hw::Para().spaceAfter(7), t);
    }
};

// Writes four topics, the contents first. The titles, their order and their first letters are
// repeated in main, which builds the jump targets from them; a change here needs the same change
// there.
hw::TopicFile Topics() {
    Writer w;

    // Contents: jumps to the other topics, at a tab stop.
    w.title("Sample Help Contents");
    w.plain("This help file shows what the converter keeps of a help file: fonts and colours, "
            "paragraph spacing and indents, tab stops, jumps and pop-ups.");
    for (const char* name : {"Opening a File", "Keyboard Shortcuts", "Glossary"}) {
        hw::Text t = w.body();
        // The target hash is made from the first letter alone: "Opening a File" gives 0x1000 +
        // 0x4F = 0x104F. Titles that are jumped to must therefore start with different letters, or
        // two jumps would share one hash.
        t.tab().hotspot(0xE3, 0x1000 + static_cast<uint32_t>(name[0])).font(Jump).text(name).hotspotEnd()
            .font(Body).parEnd();
        w.para(hw::Para().leftIndent(71).tabs({72}), t);
    }
    hw::Text back = w.body();
    back.macro("Back()").text("Back").hotspotEnd().text(" returns to the last topic you viewed.").parEnd();
    w.para(hw::Para().spaceBefore(22), back);

    // Steps with hanging indents.
    w.title("Opening a File");
    w.plain("To open a document file that you saved before:");
    const char* steps[] = {
        "From the File menu, choose Open. The Open dialog box appears.",
        "Select the drive and directory that hold the file.",
        "Type the name of the file, or select it in the list, and choose the OK button.",
    };
    int n = 1;
    for (const char* s : steps) {
        hw::Text t = w.body();
        t.font(Bold).text(std::to_string(n++) + ".").font(Body).tab().phrased(s, kPhrases).parEnd();
        // The negative first indent cancels the left indent, 71 - 71 = 0, so the number stands at
        // the margin. The tab then carries the text to 72, next to the wrapped lines at 71.
        w.para(hw::Para().leftIndent(71).firstIndent(-71).tabs({72}).spaceAfter(7), t);
    }
    hw::Text warn;
    warn.font(Warn).text("Note: ").phrased("the file opens read-only when another program uses it.", kPhrases)
        .parEnd();
    w.para(hw::Para().border(0x01, 1).spaceBefore(13).leftIndent(35).rightIndent(35), warn);

    // Key table with two tab stops and a line break.
    w.title("Keyboard Shortcuts");
    w.plain("Press these keys to work faster:");
    struct Key {
        const char* key;
        const char* what;
    } keys[] = {
        {"F1", "Shows the help window."},
        {"Ctrl+O", "Opens a file."},
        {"Ctrl+S", "Saves the document."},
        {"Alt+F4", "Closes the window."},
    };
    for (const Key& k : keys) {
        hw::Text t = w.body();
        t.font(Code).text(k.key).font(Body).tab().phrased(k.what, kPhrases).parEnd();
        w.para(hw::Para().tabs({101, 401}).leftIndent(35), t);
    }
    hw::Text lb = w.body();
    lb.phrased("Menu commands can also be chosen", kPhrases).lineBreak()
        .phrased("with the Alt key and the underlined letter.", kPhrases).parEnd();
    w.para(hw::Para().spaceBefore(13), lb);

    // Glossary: pop-ups, a picture and a centred closing line.
    w.title("Glossary");
    struct Term {
        const char* term;
        const char* text;
    } terms[] = {
        {"dialog box", "A window that asks you for the details of a command."},
        {"hotspot", "Text or a picture that you choose to jump to another topic."},
        {"pop-up", "A small window that shows a definition and closes at the next click."},
    };
    for (const Term& t : terms) {
        hw::Text x = w.body();
        x.hotspot(0xE2, 0x2000 + static_cast<uint32_t>(t.term[0])).font(Jump).text(t.term).hotspotEnd()
            .font(Body).text(": ").phrased(t.text, kPhrases).parEnd();
        w.para(hw::Para().leftIndent(35).spaceAfter(7), x);
    }
    hw::Text pic = w.body();
    pic.picture(1).text(" The toolbar shows a button for each frequent command.").parEnd();
    w.para(hw::Para().spaceBefore(13), pic);
    hw::Text end;
    end.font(Small).text("End of the sample help file").parEnd();
    w.para(hw::Para().centered().spaceBefore(22), end);
    hw::Text note;
    note.font(Note).phrased("Printed from the Contents topic.", kPhrases).parEnd();
    w.para(hw::Para().centered(), note);
    return w.topic;
}

}  // namespace

// The TOPICOFFSET of each topic header as the layout places it: a block's
// first character is block x 0x8000, and each display record counts its
// TopicLength (the cu16 after the cu32 TopicSize of its first part).
std::vector<uint32_t> TopicStarts(hw::TopicFile& file) {
    // Offsets depend on how the records fall into blocks, so the file is laid out once here just
    // to learn each record's position.
    const hw::TopicLayout layout = file.build();
    const auto& records = file.records();
    std::vector<uint32_t> starts;
    uint32_t offset = 0;
    int32_t block = -1;
    for (size_t i = 0; i < records.size() && i < layout.position.size(); ++i) {
        // The low 14 bits of a position lie within the block and the rest is the block number:
        // 0x400C >> 14 is block 1, whose count starts at 0x8000.
        const int32_t here = layout.position[i] >> 14;
        // The count restarts whenever a record begins in another block. The initial -1 matches no
        // real block, so the first record sets the offset too.
        if (here != block) offset = uint32_t(here) * 0x8000u;
        block = here;
        const hw::Record& r = records[i];
        // A header adds nothing to the count, so its topic starts where the text before it ended.
        if (r.type == 2) starts.push_back(offset);
        if ((r.type == 0x20 || r.type == 0x23) && r.linkData1.size() >= 3) {
            const hw::Bytes& d = r.linkData1;
            // The lowest bit of the first byte tells the long form of TopicSize, four bytes, from
            // the short one of two.
            const size_t at = (d[0] & 1) ? 4 : 2;  // past TopicSize
            // The lowest bit is again a form flag and is shifted out. A single byte 0x50 counts
            // 40; the bytes 0x2D 0x01 make 0x012D = 301, which counts 150. The size test keeps the
            // second byte within the data.
            if (at + 1 < d.size()) offset += (d[at] & 1) ? uint32_t(d[at] | d[at + 1] << 8) >> 1 : d[at] >> 1;
        }
    }
    return starts;
}

// Builds the topics, measures where they start, and only then assembles the file, because the
// |CONTEXT entries need the finished offsets. Records added to the topics after the measuring
// would make those offsets stale.
int main(int argc, char** argv) {
    std::string path = argc > 1 ? argv[1] : "samples/demo.hlp";
    try {
        hw::TopicFile topics = Topics();
        // The contents' jumps (hash 0x1000 + the title's first letter) land
        // on the topics of those titles.
        const std::vector<uint32_t> at = TopicStarts(topics);
        std::vector<std::pair<int32_t, uint32_t>> contexts;
        const char* const titles[] = {"Opening a File", "Keyboard Shortcuts", "Glossary"};
        // The entry at[0] is the contents topic, which no jump names, so title k belongs to at[k +
        // 1]. The second condition stops the loop if fewer topics were found.
        for (size_t k = 0; k < 3 && k + 1 < at.size(); ++k)
            contexts.emplace_back(int32_t(0x1000 + static_cast<uint32_t>(titles[k][0])), at[k + 1]);
        // Orders the entries by hash. The titles come in as 0x104F, 0x104B, 0x1047, so the sort
        // here reverses them.
        std::sort(contexts.begin(), contexts.end());
        hw::HelpFile f;
        f.system(21, 4, "Sample Help").fonts(Fonts()).phrases(kPhrases).topic(topics);
        f.addFile("|CONTEXT", hw::contextFile(contexts));
        f.write(path);
    } catch (const std::exception& e) {
        // An exception from building or writing ends up here and gives exit status 1, so the
        // "wrote" line appears only when write() has returned normally.
        std::fprintf(stderr, "makesample: %s\n", e.what());
        return 1;
    }
    std::printf("wrote %s\n", path.c_str());
    return 0;
}
