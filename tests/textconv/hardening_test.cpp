// Mangled and hostile texts through the real program under every option
// setting the dialogue allows: a NUL anywhere, lone carriage returns and
// line feeds, very long lines (with and without the first pass), binary
// files. Every run ends with status 0 and a document the reader shows the
// text of, or with status 1 and the program's message, never by a signal
// or a hang, within 64 MiB of address space; the temporary file never
// stays, and a refused text leaves no document.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../sanitized.h"
#include "support.h"

namespace {

constexpr rlim_t kAddressSpace = 64u << 20;
constexpr int kRunSeconds = 10;

struct Ended {
    int status = -1, signal = 0;
    bool timedOut = false;
    long peakKiB = 0;
    std::string console;
};

// The program in dir on in.txt and out.wp, the keys on its standard input,
// within the address space limit (where the build allows one) and a time
// limit.
Ended Run(const std::string& dir, const std::string& keys) {
    support::Command c;
    c.argv = {VOSTRAKE_EXE, "in.txt", "out.wp"};
    c.dir = dir;
    c.input = keys;
    c.timeoutSeconds = kRunSeconds;
    if (!kSanitized) c.addressSpace = kAddressSpace;
    const support::RunResult r = support::Run(c);
    Ended e;
    e.status = r.status;
    e.signal = r.timedOut ? 0 : r.signal;
    e.timedOut = r.timedOut;
    e.peakKiB = r.peakKiB;
    e.console = r.out + r.err;
    return e;
}

// The 96 option settings the dialogue can produce, as eight letters.
std::string Flags(unsigned pick) {
    pick %= 96;
    std::string f = "NNNNNNNN";
    if (pick & 1) f[0] = 'Y';
    if (pick & 2) f[6] = 'Y';
    if (pick & 4) f[7] = 'Y';
    pick >>= 3;
    if (unsigned g = pick % 4) f[g] = 'Y';
    if (unsigned g = pick / 4) f[3 + g] = 'Y';
    return f;
}

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// How one mangled text must end.
enum class Expect { Converted, Refused, Either };

struct Mangled {
    std::string what;
    vt::Bytes text;
    std::string flags;
    Expect expect = Expect::Either;
};

const std::string kFirstPassError =
    "\nConvert: PROGRAM ERROR - There was a first-pass removal of trailing spaces and yet a SPACE/CRLF combination.\n";

// Converts one text and checks how the run ended.
void Check(const Mangled& m) {
    SCOPED_TRACE(m.what + " with options " + m.flags);
    vt::TempDir dir;
    vt::write_file(dir / "in.txt", m.text);
    const Ended e = Run(dir.path(), vt::keys_for(m.flags));
    ASSERT_FALSE(e.timedOut);
    ASSERT_EQ(e.signal, 0) << e.console.substr(0, 3000);
    if (!kSanitized) {
        EXPECT_LT(e.peakKiB, 64 * 1024);
    }
    EXPECT_FALSE(vt::file_exists(dir / "VO}TR{KE.TMP"));
    const bool complete = Contains(e.console, "\nConversion is complete.");
    if (e.status == 0) {
        EXPECT_NE(m.expect, Expect::Refused) << e.console.substr(0, 3000);
        ASSERT_TRUE(complete) << e.console.substr(0, 3000);
        vt::expect_reads_back(dir / "out.wp", m.text);
        return;
    }
    ASSERT_EQ(e.status, 1) << e.console.substr(0, 3000);
    EXPECT_NE(m.expect, Expect::Converted) << e.console.substr(0, 3000);
    if (complete) {
        // The one check after a complete document: it stays.
        EXPECT_EQ(m.flags[0], 'Y');
        EXPECT_TRUE(Contains(e.console, kFirstPassError)) << e.console.substr(0, 3000);
        vt::expect_reads_back(dir / "out.wp", m.text);
        return;
    }
    const bool known = Contains(e.console, vt::kNulMessage) || Contains(e.console, vt::kZeroLengthMessage) ||
                       Contains(e.console, vt::kLongLineMessage) ||
                       Contains(e.console, "is either empty or to small to process.") ||
                       Contains(e.console, "is a WordPerfect Corporation File!");
    EXPECT_TRUE(known) << e.console.substr(0, 3000);
    EXPECT_FALSE(vt::file_exists(dir / "out.wp"));
}

// A text with paragraphs, indents, marks, boxes, tabs and a form feed.
vt::Bytes Base() {
    return "   The survey of the three intake stations was done on site.  The\r\n"
           "figures below were taken by our field crew and checked again -\r\n"
           "twice - in the office.\r\n"
           "\r\n"
           "\xC9\xCD\xCD\xCD\xBB   Station  *  Flow\r\n"
           "\xBA 1 \xBA\t    north  /  12.5\r\n"
           "\xC8\xCD\xCD\xCD\xBC\r\n"
           "\f\r\n"
           "     Yours sincerely,   \r\n"
           "J. Halvorsen\r\n\x1A";
}

// Deterministic bytes of every value.
vt::Bytes Noise(size_t n, uint32_t seed) {
    vt::Bytes b(n, '\0');
    for (char& c : b) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 16);
    }
    return b;
}

std::vector<Mangled> MangledTexts() {
    std::vector<Mangled> v;
    unsigned pick = 0;
    auto add = [&](std::string what, vt::Bytes text, Expect expect = Expect::Either) {
        v.push_back({std::move(what), std::move(text), Flags(pick++), expect});
    };
    const vt::Bytes base = Base();
    add("the text itself", base, Expect::Converted);
    // A NUL at each place, every option setting in turn: always refused.
    for (size_t at = 0; at < base.size(); at += 5) {
        vt::Bytes t = base;
        t.insert(t.begin() + long(at), '\0');
        add("NUL at " + std::to_string(at), t, Expect::Refused);
    }
    // Lone line ends: every CR LF made a CR, or an LF, or LF CR.
    for (const char* end : {"\r", "\n", "\n\r", "\r\r\n", "\r\n\n"}) {
        vt::Bytes t;
        for (size_t i = 0; i < base.size(); ++i) {
            if (base[i] == '\r' && i + 1 < base.size() && base[i + 1] == '\n') {
                t += end;
                ++i;
            } else {
                t += base[i];
            }
        }
        for (int k = 0; k < 6; ++k) add(std::string("line ends ") + (end[0] == '\r' ? "CR" : "LF") + std::to_string(k), t);
    }
    // Long lines, with the first pass (refused beyond 251 characters) and without.
    for (size_t n : {250u, 251u, 252u, 253u, 254u, 400u, 5000u, 300000u}) {
        const vt::Bytes line = vt::Bytes(n, 'w') + "\r\n";
        for (const char* flags : {"YNYNNNNN", "NNYNNNNN", "YYNNNYYY", "NNNYYNNN"}) {
            v.push_back({"line of " + std::to_string(n), "start\r\n" + line + "end\r\n", flags,
                         flags[0] == 'N' || n <= 251 ? Expect::Converted : Expect::Refused});
        }
        // A long line of spaces and words, compressed or not.
        vt::Bytes words;
        while (words.size() < n) words += "word   ";
        add("spaced line of " + std::to_string(n), words + "\r\n");
    }
    // Binary files: noise (with NUL bytes or without), our own documents.
    for (size_t n : {3u, 4u, 100u, 4096u, 70000u}) {
        vt::Bytes noise = Noise(n, uint32_t(n));
        for (int k = 0; k < 4; ++k) add("noise of " + std::to_string(n), noise);
        for (char& c : noise)
            if (c == '\0') c = 'x';
        for (int k = 0; k < 4; ++k) add("noise without NUL of " + std::to_string(n), noise, n < 4 ? Expect::Refused : Expect::Either);
    }
    add("a WordPerfect document", vt::kPrefix + "text", Expect::Refused);
    add("empty", "", Expect::Refused);
    add("only CR", vt::Bytes(5000, '\r'));
    add("only LF", vt::Bytes(5000, '\n'));
    add("only ^Z", vt::Bytes(5000, '\x1A'));
    add("only form feeds", vt::Bytes(5000, '\f'));
    add("only spaces", vt::Bytes(5000, ' '));
    add("only boxes", vt::Bytes(5000, '\xC4'));
    return v;
}

TEST(MangledText, EveryRunEndsCleanly) {
    for (const Mangled& m : MangledTexts()) {
        Check(m);
        if (HasFatalFailure()) return;
    }
}

// Each option setting the dialogue allows, on the same text.
TEST(MangledText, EveryOptionSettingConvertsTheText) {
    for (unsigned pick = 0; pick < 96; ++pick) {
        Check({"every option", Base(), Flags(pick), Expect::Converted});
        if (HasFatalFailure()) return;
    }
}

}  // namespace
