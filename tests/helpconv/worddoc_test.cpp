// Whole documents made by the writer's passes alone, opened by today's
// readers: antiword and LibreOffice must show the text, in order.
#include <gtest/gtest.h>

#include "oracle.h"
#include "support.h"
#include "worddoc_fixture.h"

using namespace worddoc_test;

namespace {

// A run whose document is a real file, and the text pass done by hand:
// format changes, words and paragraph ends, then the closing passes.
struct DocumentRun : DocRun {
    std::vector<std::string> words;

    explicit DocumentRun(const std::string& path) {
        std::fclose(p.DocFile);
        p.DocFile = std::fopen(path.c_str(), "wb");
        for (int i = 0; i < 150; ++i) p.fontmap[i] = uint8_t(i);
        SetCharform(p, 0, 0, 20);        // Times New Roman 10
        SetHotspot(p, 1);
        SetCharform(p, 2, 2, 24, true);  // Arial 12 bold
        SetHotspot(p, 3);
        SetCharform(p, 4, 3, 20);        // Courier New 10
        InitHeader(p);
        FormatEntry(p, 0);
    }
    void Word(const std::string& w) {
        words.push_back(w);
        Text(w);
        putdoc(p, ' ');
    }
    void Finish() {
        p.txtsize = p.docptr - 384;
        newline(p, 0);
        WriteBl(p);
        WriteChform(p);
        WriteParform(p);
        WriteRem(p);
        UpdateHeader(p);
        std::fclose(p.DocFile);
        p.DocFile = nullptr;
    }
};

std::string Num(int i) {
    char b[16];
    std::snprintf(b, sizeof b, "w%05d", i);
    return b;
}

struct Documents {
    support::TempDir dir;
    std::vector<std::pair<std::string, std::vector<std::string>>> docs;  // name, words

    Documents() {
        {
            // A few paragraphs with most properties and all fonts.
            DocumentRun r(dir.file("small.doc"));
            r.Word("Heading");
            r.p.centered = 1;
            r.p.bspace = 120;
            newline(r.p, 0);
            r.p.centered = 0;
            r.p.indent = 720;
            r.p.findent = -360;
            r.p.tabs = 2;
            r.p.tab[0] = 1440;
            r.p.tab[1] = 2880;
            r.Word("First");
            FormatEntry(r.p, 1);
            r.Word("hotspot");
            FormatEntry(r.p, 0);
            putdoc(r.p, 9);
            r.Word("after_tab");
            newline(r.p, 0);
            r.p.border = 0x01;
            FormatEntry(r.p, 2);
            r.Word("Boxed_bold");
            FormatEntry(r.p, 4);
            r.Word("courier");
            newline(r.p, 0);
            r.p.border = 0;
            r.p.tabs = 0;
            r.p.indent = r.p.findent = 0;
            r.Word("Last");
            r.Word("paragraph");
            r.Finish();
            docs.push_back({"small", r.words});
        }
        {
            // Several pages of each kind: many paragraphs and format changes.
            DocumentRun r(dir.file("large.doc"));
            for (int i = 0; i < 4000; ++i) {
                FormatEntry(r.p, uint8_t(i % 5));
                r.Word(Num(i));
                if (i % 3 == 2) {
                    r.p.indent = int16_t(144 * (i % 4));
                    r.p.centered = uint8_t(i % 7 == 0);
                    newline(r.p, 0);
                }
            }
            r.Finish();
            EXPECT_GT(r.p.CfcBl, 10);
            EXPECT_GT(r.p.ParBl, 10);
            docs.push_back({"large", r.words});
        }
        {
            // Both kinds of formatting pages end with a page that holds only
            // the final boundary.
            DocumentRun r(dir.file("edges.doc"));
            for (int i = 0; i < 93; ++i) {
                FormatEntry(r.p, uint8_t(2 * (i % 2)));
                r.Word(Num(i));
            }
            for (int i = 0; i < 85; ++i) newline(r.p, 0);  // and the closing one: 86
            r.Word("end");
            r.Finish();
            EXPECT_EQ(r.p.CfcBl, 1);
            EXPECT_EQ(r.p.ParBl, 1);
            docs.push_back({"edges", r.words});
        }
    }
};

// Joins the words as the text holds them, for the oracle's word split.
std::vector<std::string> WordsOf(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) text += w + " ";
    return oracle::Words(text);
}

}  // namespace

TEST(Document, AntiwordAndLibreOfficeShowTheText) {
    Documents d;
    for (const auto& [name, words] : d.docs) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(oracle::OpensWithWords(d.dir.file(name + ".doc"), WordsOf(words)));
    }
}
