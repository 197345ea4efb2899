// Help files in the languages of their |SYSTEM records: the DOCX document
// carries their text, titles, face names, keywords and contents entries as
// Unicode, in the code page the file declares (or --codepage names), with
// the language and an East Asian face for LibreOffice; the .DOC keeps the
// help file's bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "docx_oracle.h"
#include "hallwriter.h"
#include "helpwriter.h"
#include "pandoc_json.h"
#include "treewriter.h"

namespace {

// What a file of one language holds, in its code page, and what the DOCX
// document shows of it.
struct Words {
    std::string title, face, body, keyword, book;  // as the help file stores them
    std::string utf8Title, utf8Face, utf8Body, utf8Keyword, utf8Book;
};

const Words kChinese = {"\xB0\xEF\xD6\xFA\xD6\xF7\xCC\xE2", "\xCB\xCE\xCC\xE5",
                        "\xD6\xD0\xCE\xC4\xCE\xC4\xB1\xBE\xB2\xE2\xCA\xD4\xCF\xD4\xCA\xBE", "\xCB\xF7\xD2\xFD\xB4\xCA",
                        "\xC4\xBF\xC2\xBC\xCA\xE9",
                        "帮助主题", "宋体", "中文文本测试显示", "索引词", "目录书"};
const Words kTraditional = {"\xBB\xA1\xA9\xFA\xA5\x44\xC3\x44", "\xB7\x73\xB2\xD3\xA9\xFA\xC5\xE9",
                            "\xC1\x63\xC5\xE9\xA4\xA4\xA4\xE5\xBB\xA1\xA9\xFA\xA4\xE5\xA5\xF3", "\xAF\xC1\xA4\xDE",
                            "\xA5\xD8\xBF\xFD",
                            "說明主題", "新細明體", "繁體中文說明文件", "索引", "目錄"};
// Trail bytes 0x5C (a backslash) and 0x74 (a letter), as Shift JIS has them.
const Words kJapanese = {"\x83\x77\x83\x8B\x83\x76\x95\x5C\x8E\xA6", "\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9",
                         "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x95\x5C\x8E\xA6\x83\x5C\x83\x74\x83\x67",
                         "\x8D\xF5\x88\xF8\x8C\xEA", "\x96\xDA\x8E\x9F",
                         "ヘルプ表示", "ＭＳ 明朝", "日本語の表示ソフト", "索引語", "目次"};
const Words kKorean = {"\xB5\xB5\xBF\xF2\xB8\xBB\x20\xC7\xD7\xB8\xF1", "\xB1\xBC\xB8\xB2",
                       "\xC7\xD1\xB1\xB9\xBE\xEE\x20\xB5\xB5\xBF\xF2\xB8\xBB\x20\xBA\xBB\xB9\xAE", "\xBB\xF6\xC0\xCE",
                       "\xB8\xF1\xC2\xF7",
                       "도움말 항목", "굴림", "한국어 도움말 본문", "색인", "목차"};
const Words kRussian = {"\xD1\xEF\xF0\xE0\xE2\xEA\xE0", "Arial Cyr",
                        "\xD2\xE5\xEA\xF1\xF2\x20\xF1\xEF\xF0\xE0\xE2\xEA\xE8\x20\xEF\xEE\x20\xEF\xF0\xEE\xE3\xF0\xE0"
                        "\xEC\xEC\xE5",
                        "\xD3\xEA\xE0\xE7\xE0\xF2\xE5\xEB\xFC", "\xD1\xEE\xE4\xE5\xF0\xE6\xE0\xED\xE8\xE5",
                        "Справка", "Arial Cyr", "Текст справки по программе", "Указатель", "Содержание"};
const Words kUkrainian = {"\xC4\xEE\xE2\xB3\xE4\xEA\xE0", "Times New Roman Cyr",
                          "\xAF\xBF\x20\xB4\xE0\xED\xEE\xEA\x20\xBA\xE4\xE8\xED\xE8\xE9",
                          "\xCF\xEE\xEA\xE0\xE6\xF7\xE8\xEA", "\xC7\xEC\xB3\xF1\xF2",
                          "Довідка", "Times New Roman Cyr", "Її ґанок єдиний", "Покажчик", "Зміст"};
const Words kGreek = {"\xC2\xEF\xDE\xE8\xE5\xE9\xE1", "Arial Greek",
                      "\xCA\xE5\xDF\xEC\xE5\xED\xEF\x20\xE2\xEF\xDE\xE8\xE5\xE9\xE1\xF2",
                      "\xC5\xF5\xF1\xE5\xF4\xDE\xF1\xE9\xEF", "\xD0\xE5\xF1\xE9\xE5\xF7\xFC\xEC\xE5\xED\xE1",
                      "Βοήθεια", "Arial Greek", "Κείμενο βοήθειας", "Ευρετήριο", "Περιεχόμενα"};
const Words kCzech = {"N\xE1pov\xEC" "da", "Arial CE", "P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2",
                      "Rejst\xF8\xEDk", "Obsah",
                      "Nápověda", "Arial CE", "Příliš žluťoučký kůň", "Rejstřík", "Obsah"};

struct LanguageCase {
    const char* name;  // of the help file
    uint8_t revision;  // 33 (Hall phrases) or 21 (|Phrases)
    uint16_t langId;   // record 9; 0 for none
    hw::Bytes charset;  // record 11; empty for none
    std::vector<std::string> options;
    const Words& words;
    const char* charsetHex;  // of the text faces in the font table
    const char* lang;        // the defaults' <w:lang>
};

const std::vector<LanguageCase>& Cases() {
    static const std::vector<LanguageCase> cases = {
        // The charset record of GB2312 files: the set in its second byte.
        {"chs", 33, 0x0804, {0x00, 0x86, 0x00}, {}, kChinese, "86", "<w:lang w:val=\"en-US\" w:eastAsia=\"zh-CN\"/>"},
        {"cht", 33, 0x0404, {0x88}, {}, kTraditional, "88", "<w:lang w:val=\"en-US\" w:eastAsia=\"zh-TW\"/>"},
        {"jpn", 33, 0x0411, {0x80}, {}, kJapanese, "80", "<w:lang w:val=\"en-US\" w:eastAsia=\"ja-JP\"/>"},
        {"kor", 33, 0x0412, {0x81}, {}, kKorean, "81", "<w:lang w:val=\"en-US\" w:eastAsia=\"ko-KR\"/>"},
        // Cyrillic files say ANSI in record 11: the language decides.
        {"rus", 33, 0x0419, {0x00}, {}, kRussian, "CC", "<w:lang w:val=\"ru-RU\"/>"},
        {"ukr", 33, 0x0422, {0x00, 0x02}, {}, kUkrainian, "CC", "<w:lang w:val=\"uk-UA\"/>"},
        {"ell", 33, 0x0408, {0xA1}, {}, kGreek, "A1", "<w:lang w:val=\"el-GR\"/>"},
        {"csy", 33, 0x0405, {}, {}, kCzech, "EE", "<w:lang w:val=\"cs-CZ\"/>"},
        // A charset that disagrees with the language is not taken.
        {"ruscs", 33, 0x0419, {0xEE}, {}, kRussian, "CC", "<w:lang w:val=\"ru-RU\"/>"},
        // No language: the charset record, in either byte.
        {"gbonly", 33, 0, {0x00, 0x86, 0x00}, {}, kChinese, "86", "<w:lang w:val=\"en-US\" w:eastAsia=\"zh-CN\"/>"},
        {"greekset", 33, 0, {0xA1, 0x00}, {}, kGreek, "A1", "<w:lang w:val=\"en-US\"/>"},
        // Files that declare nothing, or declare wrongly: --codepage.
        {"cyr31", 21, 0, {}, {"--codepage", "1251"}, kRussian, "CC", "<w:lang w:val=\"en-US\"/>"},
        {"gb31", 21, 0, {}, {"--codepage=gbk"}, kChinese, "86", "<w:lang w:val=\"en-US\" w:eastAsia=\"zh-CN\"/>"},
        {"sjis31", 21, 0, {}, {"--codepage", "shift_jis"}, kJapanese, "80",
         "<w:lang w:val=\"en-US\" w:eastAsia=\"ja-JP\"/>"},
        {"override", 33, 0x0409, {0x00}, {"--codepage", "windows-1250"}, kCzech, "EE", "<w:lang w:val=\"en-US\"/>"},
    };
    return cases;
}

// One topic titled in the language, its text cut at bytes 1, 3 and 5 by a
// font change, a hotspot and its end (between the bytes of a character
// in a two-byte code page), at byte 7 by a context's bookmark, with a
// phrase from byte 5 to 9; a contents file
// with a book over the topic, a keyword and the title in |TTLBTREE.
hw::Bytes LanguageFile(const LanguageCase& c, const support::TempDir& dir) {
    const Words& w = c.words;
    hw::Bytes records = c.langId ? hw::languageRecords(c.langId, c.charset)
                        : c.charset.empty() ? hw::Bytes{} : hw::systemRecord(11, c.charset);
    // The default font record of Chinese files names Big5's set: not taken.
    const hw::Bytes deffont = hw::systemRecord(12, hw::Buf().u8(9).u8(136).cstr(w.face).b);
    records.insert(records.end(), deffont.begin(), deffont.end());

    hw::FontTable fonts;
    fonts.name(w.face).name("Arial");
    fonts.add(hw::Font().fam(2).nameIndex(0)).add(hw::Font().fam(3).nameIndex(1).bold());

    const std::string& b = w.body;
    hw::TopicFile plain;
    plain.topic(0, w.title)
        .text(hw::Para(), hw::Text()
                              .text(b.substr(0, 1))
                              .font(1)
                              .text(b.substr(1, 2))
                              .hotspot(0xE3, uint32_t(hw::hashOf("nowhere")))
                              .text(b.substr(3, 2))
                              .hotspotEnd()
                              .font(0)
                              .text(b.substr(5))
                              .parEnd());
    plain.topic(1, "");
    const std::vector<std::string> phrases = {b.substr(5, 4)};

    hw::HelpFile f;
    f.system(c.revision, 4, w.title, records).fonts(fonts);
    if (c.revision == 33) {
        hw::HallPhrases hp;
        hp.phrases = phrases;
        f.addFile("|PhrIndex", hp.index()).addFile("|PhrImage", hp.image()).topic(hw::hallTopics(plain, phrases));
    } else {
        f.phrases(phrases).topic(hw::phraseTopics(plain, phrases));
    }
    // "inside" lies between the bytes of the fourth character of a
    // two-byte text: after byte 6 of the text and its four codes.
    f.addFile("|CONTEXT", hw::contextFile({{hw::hashOf("first"), 0}, {hw::hashOf("inside"), 11}}));
    f.addFile("|TTLBTREE", hw::titleFile({{0, w.title}}));
    const hw::KeywordFiles kw = hw::keywordFiles({{w.keyword, {0}}});
    f.addFile("|KWBTREE", kw.tree).addFile("|KWDATA", kw.data);
    support::WriteFile(dir.file(std::string(c.name) + ".cnt"),
                       ":Base " + std::string(c.name) + ".hlp\n1 " + w.book + "\n2 " + w.title + "=first\n");
    return f.bytes();
}

// The characters of the text elements of a piece of the document part.
std::string TextOf(const std::string& xml) {
    std::string text;
    for (size_t at = xml.find("<w:t"); at != std::string::npos; at = xml.find("<w:t", at + 1)) {
        const size_t open = xml.find('>', at);
        if (xml.compare(at, 5, "<w:t>") != 0 && xml.compare(at, 5, "<w:t ") != 0) continue;
        const size_t close = xml.find("</w:t>", open);
        text += xml.substr(open + 1, close - open - 1);
    }
    return text;
}

std::string Upper(std::string s) {
    for (char& ch : s) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

TEST(DocxLanguages, TextTitlesFacesKeywordsAndContentsInTheDeclaredCodePage) {
    for (const LanguageCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const Words& w = c.words;
        support::TempDir dir;
        const support::RunResult run = docxoracle::Convert(dir, c.name, LanguageFile(c, dir), c.options);
        ASSERT_EQ(run.status, 0) << run.out;
        const std::string docx = dir.file(Upper(c.name) + ".DOCX");
        ASSERT_TRUE(docxoracle::SoundPackage(docx));
        const pandocjson::Reading r = pandocjson::Read(docx);
        ASSERT_TRUE(r.ok) << r.error;
        // The book of the contents file, then the topic's title.
        ASSERT_EQ(r.headings.size(), 2u);
        EXPECT_EQ(r.headings[0].text, w.utf8Book);
        EXPECT_EQ(r.headings[1].text, w.utf8Title);
        // The text whole, whatever code or phrase falls between its bytes;
        // the contents and the index entries.
        const auto has = [&](const std::string& s) {
            for (const std::string& p : r.paragraphs)
                if (p.find(s) != std::string::npos) return true;
            return false;
        };
        EXPECT_TRUE(has(w.utf8Body)) << testing::PrintToString(r.paragraphs);
        // The bookmark inside the text stands before the character it
        // falls in, which stays whole.
        char inside[40];
        std::snprintf(inside, sizeof inside, "w:name=\"ctx_%08X\"", unsigned(hw::hashOf("inside")));
        const std::string xml = docxoracle::Part(docx, "word/document.xml");
        const size_t mark = xml.find(inside), para = xml.rfind("<w:p>", mark), end = xml.find("</w:p>", mark);
        ASSERT_NE(mark, std::string::npos);
        const std::string before = TextOf(xml.substr(para, mark - para)), after = TextOf(xml.substr(mark, end - mark));
        EXPECT_EQ(before + after, w.utf8Body);
        EXPECT_FALSE(before.empty());
        EXPECT_FALSE(after.empty());
        if (std::string(c.name) == "chs") {
            EXPECT_EQ(after, "本测试显示");
        }
        EXPECT_TRUE(has(w.utf8Title));  // the table of contents
        EXPECT_TRUE(has(w.utf8Keyword)) << testing::PrintToString(r.paragraphs);
        EXPECT_EQ(docxoracle::Part(docx, "word/document.xml").find("\xEF\xBF\xBD"), std::string::npos);
        EXPECT_NE(docxoracle::Part(docx, "docProps/core.xml").find("<dc:title>" + w.utf8Title + "</dc:title>"),
                  std::string::npos);
        // The face by its own name, in the set of the code page; the
        // language of the text.
        EXPECT_NE(docxoracle::Part(docx, "word/fontTable.xml")
                      .find("<w:font w:name=\"" + w.utf8Face + "\"><w:charset w:val=\"" + c.charsetHex + "\"/>"),
                  std::string::npos);
        const std::string styles = docxoracle::Part(docx, "word/styles.xml");
        EXPECT_NE(styles.find(c.lang), std::string::npos) << styles;
        EXPECT_NE(styles.find("<w:rFonts w:ascii=\"" + w.utf8Face + "\""), std::string::npos);
    }
}

// East Asian text has a face that shows it: the help file's own East
// Asian face, and for a Western face of the file the code page's usual
// one, named in the font table.
TEST(DocxLanguages, EastAsianTextHasAnEastAsianFace) {
    const struct {
        const LanguageCase& file;
        const char* usual;
    } cases[] = {{Cases()[0], "SimSun"}, {Cases()[1], "PMingLiU"}, {Cases()[2], "MS Mincho"}, {Cases()[3], "Batang"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.name);
        support::TempDir dir;
        ASSERT_EQ(docxoracle::Convert(dir, c.file.name, LanguageFile(c.file, dir)).status, 0);
        const std::string docx = dir.file(Upper(c.file.name) + ".DOCX");
        const std::string face = c.file.words.utf8Face;
        EXPECT_NE(docxoracle::Part(docx, "word/styles.xml").find("w:eastAsia=\"" + face + "\""), std::string::npos);
        EXPECT_NE(docxoracle::RunProps(docxoracle::Resolved(docx), c.file.words.utf8Body.substr(0, 3))
                      .find(std::string("<w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:eastAsia=\"") + c.usual + "\"/>"),
                  std::string::npos);
        EXPECT_NE(docxoracle::Part(docx, "word/fontTable.xml").find(std::string("<w:font w:name=\"") + c.usual + "\">"),
                  std::string::npos);
    }
}

// What LibreOffice shows of the Chinese and the Russian file, as text and
// in the PDF it exports.
TEST(DocxLanguages, LibreOfficeShowsChineseAndCyrillicText) {
    for (const LanguageCase& c : {Cases()[0], Cases()[4]}) {
        SCOPED_TRACE(c.name);
        support::TempDir dir;
        ASSERT_EQ(docxoracle::Convert(dir, c.name, LanguageFile(c, dir)).status, 0);
        const std::string docx = dir.file(Upper(c.name) + ".DOCX"), pdf = dir.file("out.pdf");
        const oracle::Reading text = docxoracle::ReadWithLibreOffice(docx);
        ASSERT_TRUE(text.ok) << text.error;
        EXPECT_NE(text.text.find(c.words.utf8Body), std::string::npos) << text.text;
        ASSERT_TRUE(docxoracle::ExportPdf(docx, pdf));
        const support::RunResult shown = support::RunCommand({"pdftotext", pdf, "-"}, "");
        ASSERT_EQ(shown.status, 0) << shown.err;
        for (const std::string& s : {c.words.utf8Body, c.words.utf8Title, c.words.utf8Keyword, c.words.utf8Book})
            EXPECT_NE(shown.out.find(s), std::string::npos) << s << "\n" << shown.out;
    }
}

// The Word document keeps the help file's bytes, whatever --codepage says.
TEST(DocxLanguages, TheWordDocumentKeepsTheBytes) {
    support::TempDir dir;
    const LanguageCase& c = Cases()[0];
    support::WriteFile(dir.file("chs.hlp"), LanguageFile(c, dir));
    ASSERT_EQ(support::RunPaludra({"chs"}, dir.path, "", 120).status, 0);
    const std::string doc = support::ReadFile(dir.file("CHS.DOC"));
    EXPECT_NE(doc.find(c.words.body), std::string::npos);
    const support::RunResult other = support::RunPaludra({"--codepage", "1251", "chs"}, dir.path, "", 120);
    ASSERT_EQ(other.status, 0) << other.out;
    EXPECT_EQ(support::ReadFile(dir.file("CHS.DOC")), doc);
}

}  // namespace
