// A full disk ends a run at a point fixed by the text: the document keeps
// the bytes that fit, and the console shows the progress steps printed up
// to the write that failed, then the error. Most texts here are written in
// pieces of 64 KiB, so that small ones fill several.
#include <algorithm>
#include <random>
#include <span>

#include "engine.h"
#include "support.h"

namespace {

using namespace vt;

const std::string kDocumentError = "FileOutput: SYSTEM ERROR - Invalid write to the output (WP document) file.\n";
const std::string kTempError = "\nERROR: Cannot write temporary output file.\n";

struct Ended {
    int status = 0;
    std::string console;
    Bytes doc;
    std::vector<std::size_t> writes;  // to the file on the full disk
    bool operator==(const Ended&) const = default;
};

// The pieces most texts here are written in.
constexpr std::size_t kPiece = 65536;

// Converts in.txt to out.wp with the document or the temporary file
// (full_disk) taking room bytes, or with no full disk when full_disk is empty.
Ended convert(const std::string& flags, bool checked_only, const std::string& full_disk = "",
              std::uint64_t room = 0, std::size_t piece = kPiece)
{
    std::remove("out.wp");
    vostrake::FaultPlan plan;
    plan.full_disk = full_disk;
    plan.full_disk_room = room;
    plan.write_piece = piece;
    Ended e;
    plan.full_disk_writes = &e.writes;
    vostrake::StringConsole con(keys_for(flags));
    try {
        vostrake::Convert c("in.txt", "out.wp", con, &plan);
        c.checked_only = checked_only;
        c.run();
    } catch (const vostrake::RunEnd& end) {
        e.status = end.status;
    }
    e.console = con.text();
    e.doc = file_exists("out.wp") ? read_file("out.wp") : Bytes();
    EXPECT_FALSE(file_exists(vostrake::kTempName));
    std::remove("out.wp");
    return e;
}

// The progress indicator after n steps from its start, as the console shows it.
std::string steps(std::size_t n)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += "|/-\\|/-\\"[i % 8];
        s += '\b';
    }
    return s;
}

class FullDisk : public InTempDir {};

// Texts whose documents fill several pieces of the write buffer, under
// option settings that take each part of the fast path, on a disk that
// fills at the edges of those pieces and between: the fast path ends as
// the byte-by-byte loop does. The pieces of the tests with every shape and
// setting; the program's own with a few, on larger texts.
TEST_F(FullDisk, DocumentEndsAsTheCheckedLoopEnds)
{
    const char* pieces[] = {"word", "a", "x-", "-", "*", " ", "  ", "     ", "\r\n", "\r\n\r\n", "\r", "\n",
                            "\t", "\f", "\x1a", "\xC4", "\xB3", "\x82", "end.", "1234567890abcdefghij",
                            "the flow of water through the narrows, measured every day "};
    struct Shape {
        const char* what;
        std::vector<int> use;  // pieces a text is made of; all when empty
    } shapes[] = {
        {"mixed", {}},
        {"boxes and tabs", {15, 16, 12, 8, 5}},
        {"running text", {20, 8, 18}},
        {"long lines", {20, 19, 0, 5}},
        {"empty lines", {8}},
        {"stray line ends", {0, 10, 11, 8, 5}},
        {"carriage returns alone", {10, 1, 10, 4, 12, 15, 8, 13, 5, 14}},
        {"hyphens and marks", {2, 3, 4, 18, 5, 8}},
    };
    const char* flag_sets[] = {"NNYNNNNN", "YNYNNNNN", "NNNNNYYY", "NNNNNNNN", "NYNNNNNN",
                               "NNNYNNNN", "NNYNYNNN", "NNYNNYNN", "NNYNNNYN", "NNYNNNNY"};
    const struct {
        std::size_t piece;
        std::size_t text_bytes;
        std::size_t shapes;  // the first of the table
        std::size_t flag_sets;
    } runs[] = {
        {kPiece, 300000, std::size(shapes), std::size(flag_sets)},
        {vostrake::dos::kWriteBufferSize, 5 * 300000, 2, 3},
    };
    std::mt19937 rng(20261220);
    for (const auto& run : runs) {
        for (const Shape& shape : std::span(shapes, run.shapes)) {
            Bytes text;
            while (text.size() < run.text_bytes) {
                int i = shape.use.empty() ? static_cast<int>(rng() % std::size(pieces))
                                          : shape.use[rng() % shape.use.size()];
                text += pieces[i];
            }
            text += "\x1a";
            // The first pass takes lines of up to 250 bytes only.
            Bytes wrapped;
            std::size_t line = 0;
            for (char c : text) {
                wrapped += c;
                line = c == '\n' ? 0 : line + 1;
                if (line == 200) {
                    wrapped += "\r\n";
                    line = 0;
                }
            }
            for (const char* flags : std::span(flag_sets, run.flag_sets)) {
                SCOPED_TRACE(std::string(shape.what) + " " + flags + " " + std::to_string(run.piece));
                write_file("in.txt", flags[0] == 'Y' ? wrapped : text);
                // With room for all of it, the document goes out in the same pieces.
                const Ended whole = convert(flags, true, "out.wp", ~std::uint64_t{0}, run.piece);
                ASSERT_EQ(whole.status, 0) << whole.console;
                ASSERT_EQ(convert(flags, false, "out.wp", ~std::uint64_t{0}, run.piece), whole);
                ASSERT_GT(whole.writes.size(), 2u);
                const std::uint64_t size = whole.doc.size();
                ASSERT_GT(size, run.text_bytes / 2);
                std::vector<std::uint64_t> rooms = {0, 75, 76, 77, 70000, size / 2, size - 1, size};
                for (std::uint64_t edge = run.piece; edge < size; edge += run.piece)
                    for (std::uint64_t near : {edge - 80, edge - 20, edge, edge + 60})
                        rooms.push_back(near);
                for (int i = 0; i < 4; ++i)
                    rooms.push_back(rng() % size);
                for (std::uint64_t room : rooms) {
                    SCOPED_TRACE(room);
                    const Ended checked = convert(flags, true, "out.wp", room, run.piece);
                    ASSERT_EQ(convert(flags, false, "out.wp", room, run.piece), checked);
                    // The document keeps what fit, and the run says why it ended.
                    EXPECT_EQ(checked.doc, whole.doc.substr(0, std::min(room, size)));
                    if (room < size) {
                        EXPECT_EQ(checked.status, 1);
                        EXPECT_TRUE(checked.console.ends_with(kDocumentError));
                    } else {
                        EXPECT_EQ(checked.console, whole.console);
                        EXPECT_EQ(checked.status, 0);
                    }
                }
            }
        }
    }
}

// Empty lines each write one [HRt]; the buffer goes to the file at the
// look before the line end that finds fewer than 16 bytes left: after all
// but 15 bytes of a piece are filled. The file takes each piece up to a
// whole number of units, the first after the prefix, and the rest of the
// piece starts the next; for the units of the tests and for the program's own.
TEST_F(FullDisk, EmptyLinesFillEachPieceButFifteenBytes)
{
    for (const std::size_t unit : {kPiece, vostrake::dos::kWriteBufferSize}) {
        const std::uint64_t filled = unit + vostrake::dos::kWriteCarry - 15;
        // The steps before the second piece is handed over: the first left
        // all but the unit's first unit - 76 bytes in the buffer.
        const std::uint64_t second = filled + (unit - 76);
        Bytes text;
        for (std::uint64_t i = 0; i < 2 * filled + 10; ++i)
            text += "\r\n";
        write_file("in.txt", text + "\x1a");
        const std::string head = "\nConverting in.txt to out.wp... ";
        struct Case {
            std::uint64_t room;
            std::uint64_t steps;
        } cases[] = {{0, 0}, {76 + 10, filled}, {unit - 1, filled}, {unit, second}, {2 * unit - 1, second}};
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(unit) + " " + std::to_string(c.room));
            const Ended e = convert("NNYNNNNN", false, "out.wp", c.room, unit);
            EXPECT_EQ(e.status, 1);
            EXPECT_EQ(e.doc.size(), c.room);
            if (c.room < 76) {
                EXPECT_EQ(e.console, kDocumentError);  // the prefix itself does not fit
                continue;
            }
            const std::size_t at = e.console.find(head);
            ASSERT_NE(at, std::string::npos) << e.console;
            EXPECT_TRUE(e.console.substr(at) == head + steps(c.steps) + kDocumentError)
                << "the run ends after " << (e.console.size() - at - head.size() - kDocumentError.size()) / 2
                << " steps, not " << c.steps;
        }
    }
}

// The temporary file of the first pass goes out in pieces, each when the
// byte after it comes; the line that byte belongs to has its
// progress step printed before the error.
TEST_F(FullDisk, FirstPassEndsAtTheLineThatFilledTheDisk)
{
    // Lines that stay, lines that lose trailing spaces, empty lines ended
    // by a line feed alone, and a line longer than the line buffer's part of
    // the read buffer; what each writes to the temporary file.
    struct Line {
        Bytes in;
        std::size_t out;
    } lines[] = {{"ab\r\n", 4}, {"abc   \r\n", 5}, {"\n", 2}, {"a long line of words that stays\r\n", 33},
                 {"some words  \n", 12}};
    std::mt19937 rng(7);
    for (int shape = 0; shape < 3; ++shape) {
        Bytes text;
        std::vector<std::size_t> ends;  // where each line's bytes end in the temporary file
        std::size_t total = 0;
        while (text.size() < 300000) {
            const Line& l = shape == 0 ? lines[0] : shape == 1 ? lines[2] : lines[rng() % std::size(lines)];
            text += l.in;
            total += l.out;
            ends.push_back(total);
        }
        write_file("in.txt", text + "\x1a");
        for (std::uint64_t room : {std::uint64_t{0}, std::uint64_t{1000}, std::uint64_t{kPiece - 1},
                                   std::uint64_t{kPiece}, std::uint64_t{kPiece + 1}, std::uint64_t{2 * kPiece + 5},
                                   std::uint64_t{total - 1}, std::uint64_t{rng() % total}}) {
            SCOPED_TRACE(std::to_string(shape) + " " + std::to_string(room));
            const Ended e = convert("YNYNNNNN", false, vostrake::kTempName, room);
            // The write that fails is the unit holding the byte at room; it
            // goes out when the piece holding it is full, which is when the
            // byte kWriteCarry past the unit comes, or at the end.
            const std::uint64_t trigger = (room / kPiece + 1) * kPiece + vostrake::dos::kWriteCarry;
            std::string tail;
            if (trigger < total) {
                const auto line = std::upper_bound(ends.begin(), ends.end(), trigger) - ends.begin();
                tail = steps(static_cast<std::size_t>(line) + 1) + kTempError;
            } else {
                tail = steps(ends.size()) + "\x02" + kTempError;
            }
            EXPECT_EQ(e.status, 1);
            EXPECT_EQ(e.doc, Bytes());  // the document with only its prefix is gone too
            const std::string head = "Removing trailing spaces from in.txt... ";
            const std::size_t at = e.console.find(head);
            ASSERT_NE(at, std::string::npos) << e.console;
            EXPECT_TRUE(e.console.substr(at) == head + tail)
                << "the console ends in " << e.console.size() - at << " bytes, not " << head.size() + tail.size();
            EXPECT_EQ(convert("YNYNNNNN", true, vostrake::kTempName, room), e);
            for (std::size_t i = 0; i + 1 < e.writes.size(); ++i)
                EXPECT_EQ(e.writes[i], kPiece);
        }
    }
}

}  // namespace
