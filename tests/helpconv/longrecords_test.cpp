// Text records of any length: a record that runs over many |TOPIC blocks,
// compressed or stored, in version 3.1 and 3.0 files, reaches both
// documents whole, and so does everything after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "docx_oracle.h"
#include "docx_schema.h"
#include "helpwriter.h"
#include "oracle.h"
#include "support.h"

namespace {

struct Case {
    const char* name;
    hw::Ver version;
    bool compressed;
    int blocks;           // blocks the long record touches
    bool phrases = false;
    bool newBlock = false;  // the record after it begins a new block
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A help file of short topics around one long paragraph record, and the
// words of its text, in order (the titles are the DOCX's headings only).
struct LongRecordHelp {
    hw::HelpFile file;
    std::vector<std::string> words;
    int spanned = 0;  // blocks the long record touches, as laid out

    explicit LongRecordHelp(const Case& c) {
        // The long record's length is found by trying: its blocks hold as
        // many bytes as the compression leaves room for.
        const size_t blockData = c.version == hw::Ver::V30 ? 2036 : 4084;
        size_t bytes = c.blocks == 1 ? 900 : size_t(c.blocks - 1) * blockData * 9 / 10 + 1000;
        for (int tries = 0; tries < 12; ++tries) {
            Build(c, bytes);
            if (spanned == c.blocks) return;
            const int64_t step = int64_t(blockData) * 7 / 10 * (c.blocks - spanned);
            bytes = size_t(std::max<int64_t>(int64_t(bytes) + (step ? step : 1), 300));
        }
    }

    void Build(const Case& c, size_t longBytes) {
        const bool v30 = c.version == hw::Ver::V30;
        const std::vector<std::string> phrases = {"member function ", "the class ", "returns "};
        hw::TopicOptions o;
        o.version = c.version;
        o.compressed = c.compressed;
        if (c.phrases) o.phrases = phrases;
        hw::TopicFile t(o);
        words.clear();
        uint32_t seed = uint32_t(c.blocks * 131 + c.compressed * 7 + v30);
        // Scrambled words hardly compress: a record over 13 compressed
        // blocks stays below the text part's bound.
        auto prose = [&](size_t n) {
            const std::string s = hw::scrambledWords(n, ++seed);
            for (const std::string& w : oracle::Words(s)) words.push_back(w);
            return s;
        };
        // Runs of about 200 bytes, each in the other font (a zero byte in
        // the text part, a code in the format part) and, with phrases,
        // after a phrase reference: the mix of bytes a reference text has.
        auto paragraph = [&](size_t n) {
            hw::Text x;
            for (size_t done = 0, run = 0; done < n; ++run) {
                const size_t part = std::min<size_t>(200, n - done);
                if (run > 0) x.font(uint16_t(run % 2));
                if (c.phrases) {
                    x.phrase(unsigned(run % phrases.size()));
                    for (const std::string& w : oracle::Words(phrases[run % phrases.size()])) words.push_back(w);
                }
                x.text(prose(part));
                done += part;
            }
            x.parEnd();
            t.text(hw::Para(), x);
        };
        constexpr size_t kLong = 4;  // the long record's index: topic 1's second paragraph
        for (int k = 0; k < 6; ++k) {
            const std::string title = "Topic " + std::to_string(k) + " " + hw::scrambledWords(1, ++seed);
            t.topic(uint32_t(k), title);
            if (k == 2) t.back().newBlock = c.newBlock;
            paragraph(200);
            if (k == 1) paragraph(longBytes);
        }
        file = hw::HelpFile();
        file.system(v30 ? 15 : 21, c.compressed ? 4 : 0).fonts(hw::FontTable().add(hw::Font()).add(hw::Font().italic()));
        if (c.phrases) file.phrases(phrases);
        file.topic(t);

        // The blocks in which the long record starts and ends.
        const hw::TopicLayout lay = t.build();
        auto blockOf = [&](size_t at) {
            size_t k = 0;
            while (k + 1 < lay.blocks.size() && lay.blocks[k + 1].streamStart <= at) ++k;
            return int(k);
        };
        spanned = blockOf(lay.streamOffset[kLong + 1] - 1) - blockOf(lay.streamOffset[kLong]) + 1;
    }
};

class LongRecords : public testing::TestWithParam<Case> {};

// Every word of every topic is in the .DOC (antiword, LibreOffice) and the
// .DOCX (LibreOffice, pandoc), in order, and the run ends complete.
TEST_P(LongRecords, EveryWordReachesBothDocuments) {
    const Case c = GetParam();
    const LongRecordHelp help(c);
    ASSERT_EQ(help.spanned, c.blocks);
    support::TempDir dir;
    help.file.write(dir.file("long.hlp"));
    for (const bool docx : {false, true}) {
        std::vector<std::string> args;
        if (docx) args.push_back("--docx");
        args.push_back("long");
        const support::RunResult r = support::RunPaludra(args, dir.path, "", 120);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("Link"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\nPALUDRA complete.\n"), std::string::npos) << r.out;
    }
    EXPECT_TRUE(oracle::OpensWithWords(dir.file("LONG.DOC"), help.words));
    EXPECT_TRUE(docxschema::ValidateDocx(dir.file("LONG.DOCX")));
    for (const oracle::Reading& read :
         {docxoracle::ReadWithLibreOffice(dir.file("LONG.DOCX")), docxoracle::ReadWithPandoc(dir.file("LONG.DOCX"))}) {
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_TRUE(oracle::WordsInOrder(help.words, read.text));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, LongRecords,
    testing::Values(Case{"Compressed1", hw::Ver::V31, true, 1}, Case{"Compressed2", hw::Ver::V31, true, 2},
                    Case{"Compressed9", hw::Ver::V31, true, 9}, Case{"Compressed13", hw::Ver::V31, true, 13},
                    Case{"Stored1", hw::Ver::V31, false, 1}, Case{"Stored2", hw::Ver::V31, false, 2},
                    Case{"Stored9", hw::Ver::V31, false, 9}, Case{"Stored13", hw::Ver::V31, false, 13},
                    Case{"CompressedPhrases9", hw::Ver::V31, true, 9, true},
                    Case{"CompressedNextInNewBlock9", hw::Ver::V31, true, 9, false, true},
                    Case{"StoredNextInNewBlock9", hw::Ver::V31, false, 9, false, true},
                    Case{"Old1", hw::Ver::V30, false, 1}, Case{"Old2", hw::Ver::V30, false, 2},
                    Case{"Old9", hw::Ver::V30, false, 9}, Case{"Old13", hw::Ver::V30, false, 13}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
