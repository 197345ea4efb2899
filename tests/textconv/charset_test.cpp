// Code page 437 letters and symbols: every one reaches the document as the
// character the reader shows, through the lowest code the reader knows it by.
#include <map>

#include "charset.h"
#include "support.h"

using namespace vt;

namespace {

class Charset : public InTempDir {};

// Every byte 0x80 to 0xFF: its table entry carries the Unicode value the C
// library gives the byte, and a document of all of them, each between
// spaces, reads back as the C library converts the text.
TEST_F(Charset, EveryHighCharacterReadsBackAsCodePage437Shows)
{
    Bytes text;
    for (int c = 0x80; c <= 0xFF; ++c) {
        const Bytes one(1, static_cast<char>(c));
        EXPECT_EQ(utf8(vostrake::high_char(static_cast<std::uint8_t>(c)).unicode), cp437_to_utf8(one))
            << "byte " << c;
        text += "x" + one + " ";
    }
    Outcome o = convert_text(text + "\r\n\x1a");
    ASSERT_EQ(o.status, 0) << o.console;
    // wpd2text prints the hard space as U+00A0, which without_space keeps.
    EXPECT_EQ(wp_text("out.wp"), cp437_to_utf8(text) + "\n");
}

// The reader's view of every extended character of sets 0 to 15: no code
// below the table's choice (in set, then number) reads as the same
// character, and the choice itself does. The hard space is a byte of its own.
TEST_F(Charset, EachCodeIsTheLowestTheReaderShowsAsTheCharacter)
{
    Bytes doc = kPrefix;
    for (int set = 0; set < 16; ++set)
        for (int number = 0; number < 256; ++number)
            doc += Bytes("X\xC0") + static_cast<char>(number) + static_cast<char>(set) + "\xC0\n";
    write_file("sweep.wp", doc);
    const std::string read = wp_text("sweep.wp");
    std::map<std::string, int> lowest;  // the character a code shows, and the first code to show it
    std::size_t at = 0;
    for (int code = 0; code < 16 * 256; ++code) {
        std::size_t end = read.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "the reader stopped at code " << code;
        ASSERT_EQ(read[at], 'X');
        lowest.emplace(read.substr(at + 1, end - at - 1), code);
        at = end + 1;
    }
    for (int c = 0x80; c <= 0xFF; ++c) {
        const vostrake::WpChar& w = vostrake::high_char(static_cast<std::uint8_t>(c));
        if (c == 0xFF) {
            EXPECT_EQ(w.set, 0);
            EXPECT_EQ(w.number, 0xA0);
            continue;
        }
        auto found = lowest.find(utf8(w.unicode));
        ASSERT_NE(found, lowest.end()) << "byte " << c << " is shown by no code";
        EXPECT_EQ(found->second, w.set * 256 + w.number) << "byte " << c;
    }
}

// Letters of three languages, with the symbols such texts use, keep every
// word; lines end and join as in any text.
TEST_F(Charset, EuropeanTextKeepsEveryWord)
{
    const Bytes text =
        "Sehr geehrte Kundin, wir m\x94" "chten Ihnen f\x81r Ihre Bestellung danken. Die Gr\x94\xE1"
        "e\r\nist \x84hnlich, der Preis betr\x84gt \x9C" "5 (\xF1" "10 %).\r\n"
        "\r\n"
        "Le caf\x82 est pr\x88t \x85 10\xF8" "C; la cr\x8Ame br\x96l\x82" "e co\x96te 3 \x9B.\r\n"
        "No\x89l et na\x8Bve, \x93 la fen\x88tre.\r\n"
        "\r\n"
        "\xA8" "D\xA2nde est\xA0 el ni\xA4o? \xAD" "Ma\xA4" "ana ser\xA0 el d\xA1" "a!\r\n"
        "N\xA3mero de pedido: 1\xA6, 2\xA7; \xAEs\xA1\xAF \xAB" "kg\r\n"
        "\xE0 + \xE1 = \xE3r\xFD, \xE4x \xF3 \xEC, 3\xF9" "4\xFA" "5 \xF7 \xF6\xFB\xFC\r\n\x1a";
    Outcome o = convert_text(text);
    ASSERT_EQ(o.status, 0) << o.console;
    const std::string read = wp_text("out.wp");
    for (const char* word : {"möchten", "für", "Größe", "ähnlich", "beträgt", "£5", "±10", "café", "prêt",
                             "à", "10°C", "crème", "brûlée", "coûte", "¢.", "Noël", "naïve", "ô", "fenêtre.",
                             "¿Dónde", "está", "niño?", "¡Mañana", "será", "día!", "Número", "1ª,", "2º;",
                             "«sí»", "½kg", "α", "ß", "πr²,", "Σx", "≤", "∞,", "3∙4·5", "÷", "√ⁿ"})
        EXPECT_NE(read.find(word), std::string::npos) << word << " in:\n" << read;
}

}  // namespace
