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
        for (int i = 0; i < 150; ++i) w.fontmap[i] = uint8_t(i);
        SetCharform(w, 0, 0, 20);        // Times New Roman 10
        SetHotspot(w, 1);
        SetCharform(w, 2, 2, 24, true);  // Arial 12 bold
        SetHotspot(w, 3);
        SetCharform(w, 4, 3, 20);        // Courier New 10
        InitHeader(w);
        FormatEntry(w, 0);
    }
    void Word(const std::string& s) {
        words.push_back(s);
        Text(s);
        putdoc(w, ' ');
    }
    void Finish() {
        w.txtsize = w.docptr - 384;
        newline(w, 0);
        CloseDocument(w);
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
            r.w.centered = 1;
            r.w.bspace = 120;
            newline(r.w, 0);
            r.w.centered = 0;
            r.w.indent = 720;
            r.w.findent = -360;
            r.w.tabs = 2;
            r.w.tab[0] = 1440;
            r.w.tab[1] = 2880;
            r.Word("First");
            FormatEntry(r.w, 1);
            r.Word("hotspot");
            FormatEntry(r.w, 0);
            putdoc(r.w, 9);
            r.Word("after_tab");
            newline(r.w, 0);
            r.w.border = 0x01;
            FormatEntry(r.w, 2);
            r.Word("Boxed_bold");
            FormatEntry(r.w, 4);
            r.Word("courier");
            newline(r.w, 0);
            r.w.border = 0;
            r.w.tabs = 0;
            r.w.indent = r.w.findent = 0;
            r.Word("Last");
            r.Word("paragraph");
            r.Finish();
            docs.push_back({"small", r.words});
        }
        {
            // Several pages of each kind: many paragraphs and format changes.
            DocumentRun r(dir.file("large.doc"));
            for (int i = 0; i < 4000; ++i) {
                FormatEntry(r.w, uint8_t(i % 5));
                r.Word(Num(i));
                if (i % 3 == 2) {
                    r.w.indent = int16_t(144 * (i % 4));
                    r.w.centered = uint8_t(i % 7 == 0);
                    newline(r.w, 0);
                }
            }
            r.Finish();
            EXPECT_GT(r.w.CfcBl, 10);
            EXPECT_GT(r.w.ParBl, 10);
            docs.push_back({"large", r.words});
        }
        {
            // Both kinds of formatting pages end with a page that holds only
            // the final boundary.
            DocumentRun r(dir.file("edges.doc"));
            for (int i = 0; i < 93; ++i) {
                FormatEntry(r.w, uint8_t(2 * (i % 2)));
                r.Word(Num(i));
            }
            for (int i = 0; i < 85; ++i) newline(r.w, 0);  // and the closing one: 86
            r.Word("end");
            r.Finish();
            EXPECT_EQ(r.w.CfcBl, 1);
            EXPECT_EQ(r.w.ParBl, 1);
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
