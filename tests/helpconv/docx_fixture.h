// Help files for the tests of the two documents: a topic set that uses every
// paragraph property, format code, hotspot kind, picture type and table
// form, built as a compressed and a plain 3.1 file, a 3.0 file and a
// revision 33 file with Hall phrases.
#pragma once

#include <string>
#include <vector>

#include "hallwriter.h"
#include "helpwriter.h"

namespace docxfx {

inline const std::vector<std::string> kPhrases = {"the ", "help ", "window", "document", "file"};

// Six fonts: serif, bold blue sans, italic underlined, monospace, Symbol,
// red double-underlined small capitals with strike-through.
inline hw::FontTable Fonts() {
    hw::FontTable t;
    t.name("Times New Roman").name("Arial").name("Courier New").name("Symbol");
    t.add(hw::Font())
        .add(hw::Font().bold().size(28).fam(3).nameIndex(1).colour(0, 0, 128))
        .add(hw::Font().italic().underline())
        .add(hw::Font().fam(1).nameIndex(2).size(18))
        .add(hw::Font().fam(5).nameIndex(3))
        .add(hw::Font().doubleUnderline().smallCaps().strike().colour(255, 0, 0).size(16));
    return t;
}

// Topic k of the set: text in every font, phrases (when wanted), line
// breaks, tabs, both non-breaking codes, every hotspot form, pictures of
// each type, paragraphs with every property; with tables when wanted. Its
// words are the same in both documents.
inline void AddTopic(hw::TopicFile& topic, uint32_t k, bool tables, bool phrases) {
    const hw::Ver ver = topic.options().version;
    topic.add(hw::topicHeader(k, "Topic " + std::to_string(k), ver));
    hw::Text t;
    // Any font but Symbol, whose letters show as other characters.
    t.font(k % 6 == 4 ? 1 : k % 6).text("Topic " + std::to_string(k) + " says ");
    if (phrases) t.phrase(k % 5, true).phrase(1);
    t.font(0).jump(" a jump").text(" text ").lineBreak().tab().text("more").parEnd();
    t.hotspot(0xE1, 7).text("pop-up").hotspotEnd().text(" and ").hotspot(0xE6, 9).text("quiet").hotspotEnd();
    t.picture(1).macro("Back()").text("back").hotspotEnd().parEnd();
    // Blanks around the non-breaking space, which the Word document drops.
    t.text("non ").code({0x8B}).text(" breaking and well").code({0x8C}).text("-known").parEnd();
    t.font(4).text("\xB7").font(0).text(" bullet").pictureRaw(0x87, 5, {0x10, 0, 0, 0, 0, 0, 0, 'b', 0}).parEnd();
    t.font(3).text("code sample").font(0).text(" ").font(5).text("Loud").font(0).parEnd();
    t.hotspotVar(0xEA, {4, 0x11, 0x22, 0x33, 0x44, 'o', '.', 'h', 'l', 'p', 0}).text("elsewhere").hotspotEnd().parEnd();
    topic.add(hw::displayText(hw::Para().spaceBefore(22).spaceAfter(12).lineSpacing(-28).leftIndent(72)
                                  .rightIndent(30).firstIndent(-36).border(0x03).tabs({72, 144}),
                              t, ver));
    hw::Text centred;
    centred.text("centred text").parEnd().text("second centred line").parEnd();
    topic.add(hw::displayText(hw::Para().centered().border(0x61), centred, ver));
    if (tables) {
        hw::Table tb;
        tb.col(1000, 50).col(2000, 50).col(800, 30);
        hw::Text a, b, c, d;
        a.text("left cell").parEnd();
        b.text("right cell").parEnd();
        c.text("more right").parEnd();
        d.text("last column").parEnd();
        tb.cell(0, hw::Para(), a).cell(1, hw::Para().centered(), b).cell(1, hw::Para(), c).cell(2, hw::Para(), d);
        topic.table(tb);
        hw::Table skip;
        skip.col(1000, 50).col(2000, 50).col(800, 30);
        hw::Text e, f;
        e.text("first").parEnd();
        f.text("third").parEnd();
        skip.cell(0, hw::Para(), e).cell(2, hw::Para(), f);
        topic.table(skip);
        hw::Table relative;
        relative.kind = 0;
        relative.minWidth = 4000;
        relative.col(16000, 300).col(16000, 300);
        hw::Text g, h;
        g.text("half").parEnd();
        h.text("other half").parEnd();
        relative.cell(0, hw::Para(), g).cell(1, hw::Para(), h);
        topic.table(relative);
        hw::Text after;
        after.text("after the tables").parEnd();
        topic.text(hw::Para(), after);
    }
}

// A file of the set: "compressed31", "plain31", "file30" or "hall33".
inline hw::Bytes Built(const std::string& name, uint32_t topics = 8) {
    hw::TopicOptions o;
    if (name == "plain31") {
        o.compressed = false;
        o.plainBlockData = 900;
    } else if (name == "file30") {
        o.version = hw::Ver::V30;
        o.compressed = false;
    } else {
        o.maxExpandedBlock = 1500;  // several blocks
    }
    const bool v30 = name == "file30";
    hw::TopicFile topic(o);
    for (uint32_t k = 0; k < topics; ++k) AddTopic(topic, k, !v30, name != "hall33");
    hw::HelpFile f;
    if (name == "compressed31") {
        f.system(21, 4, "Compressed").fonts(Fonts()).phrases(kPhrases).topic(topic);
    } else if (name == "plain31") {
        f.system(21, 0, "Plain").fonts(Fonts()).phrases(kPhrases, false).topic(topic);
    } else if (name == "file30") {
        f.system(15, 0, "Old").fonts(Fonts()).phrases(kPhrases, false).topic(topic);
    } else {
        hw::HallPhrases hp;
        hp.phrases = kPhrases;
        return hw::hallHelpFile(hw::hallTopics(topic, hp.phrases), Fonts(), hp).bytes();
    }
    return f.bytes();
}

// A help file whose topic data break off: the walk gives up on a record
// with no sound header, and the document holds the topics before it.
inline hw::Bytes Damaged() {
    hw::TopicOptions o;
    o.compressed = false;
    hw::TopicFile topic(o);
    for (uint32_t k = 0; k < 3; ++k) AddTopic(topic, k, true, false);
    hw::Record broken = hw::topicHeader(3, "never");
    broken.header = hw::Bytes(21, 0xFF);
    topic.add(broken);
    hw::HelpFile f;
    f.system(21, 0, "Damaged").fonts(Fonts()).phrases(kPhrases, false).topic(topic);
    return f.bytes();
}

inline const std::vector<std::string> kBuilt = {"compressed31", "plain31", "file30", "hall33"};

}  // namespace docxfx
