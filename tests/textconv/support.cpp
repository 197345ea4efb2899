/*
 * Runs the converter for the tests and checks the documents it leaves. A run goes either through
 * vostrake_run in this process or through a child process, and both give the same Outcome.
 * convert_text joins the steps: it writes in.txt, answers the dialogue with keys_for, and after a
 * completed conversion compares what wpd2text prints with the visible characters of the input.
 * Bare file names depend on the current directory, which InTempDir switches for the length of a
 * test. Problems met while reading back are recorded as test failures and the helpers go on.
 */
#include "support.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console.h"
#include "run.h"
#include "wpwriter.h"

namespace vt {

InTempDir::InTempDir() : old_cwd_(std::filesystem::current_path().string())
{
    std::filesystem::current_path(dir.path());
}

InTempDir::~InTempDir()
{
    // This must happen in the destructor body: the dir member is destroyed after it, and the
    // process would otherwise be left standing in a removed directory.
    std::filesystem::current_path(old_cwd_);
}

const Bytes kPrefix = [] {
    const unsigned char bytes[76] = {
        0xFF, 0x57, 0x50, 0x43, 0x4C, 0x00, 0x00, 0x00, 0x01, 0x0A, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
        0xFB, 0xFF, 0x05, 0x00, 0x32, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x08, 0x00, 0x00, 0x00,
        0x42, 0x00, 0x00, 0x00, 0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x4A, 0x00, 0x00, 0x00,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0x08, 0x00, 0x7C, 0x00, 0x78, 0x00, 0x00, 0x00, 0x00, 0x00};
    return Bytes(reinterpret_cast<const char*>(bytes), sizeof bytes);
}();

// The flags need all eight letters. The defaults take a single Y; anything else takes N, one key
// per question asked, then Y to confirm. For "NYNNNNNN" the Y of option 2 drops the questions for
// options 3 and 4, so the keys are "NNYNNNNY". A Y given for a dropped option has no effect.
std::string keys_for(const std::string& flags)
{
    if (flags == "NNYNNNNN")
        return "Y";
    std::string keys = "N";
    for (int i = 0; i < 8; ++i) {
        // Options of a group after a Y in that group are not asked.
        bool skipped = (i == 2 && flags[1] == 'Y') || (i == 3 && (flags[1] == 'Y' || flags[2] == 'Y')) ||
                       (i == 5 && flags[4] == 'Y');
        if (!skipped)
            keys += flags[i];
    }
    return keys + "Y";
}

Outcome run_exe(const std::string& dir, const std::vector<std::string>& args, const std::string& keys,
                const Limits& limits)
{
    return run_exe_or_script(dir, &args, "", keys, limits);
}

Outcome run_script(const std::string& dir, const std::string& script, const std::string& keys)
{
    return run_exe_or_script(dir, nullptr, script, keys, {});
}

Outcome run_exe_or_script(const std::string& dir, const std::vector<std::string>* args, const std::string& script,
                          const std::string& keys, const Limits& limits)
{
    // Run as nobody, the program must be reachable by nobody: a copy of it
    // in a scratch directory is, wherever the build lies.
    TempDir scratch;
    support::Command c;
    std::string exe = VOSTRAKE_EXE;
    // Only root can change to another user, so without root the program runs as the current user
    // even when the limit is set.
    c.unprivileged = limits.unprivileged && geteuid() == 0;
    if (c.unprivileged) {
        exe = scratch / "vostrake";
        std::filesystem::copy_file(VOSTRAKE_EXE, exe);
        chmod(scratch.path().c_str(), 0755);
        chmod(exe.c_str(), 0755);
    }
    if (args) {
        c.argv = {exe};
        c.argv.insert(c.argv.end(), args->begin(), args->end());
    } else {
        c.argv = {"/bin/sh", "-c", "VOSTRAKE='" + exe + "'\n" + script};
    }
    c.dir = dir;
    c.input = keys;
    c.fileSize = limits.file_size;
    support::RunResult r = support::Run(c);
    Outcome o;
    // A negative status means a signal ended the program. It is reported as a shell would, so
    // signal 11 becomes 139.
    o.status = r.status >= 0 ? r.status : 128 + r.signal;
    o.console = r.err;
    o.out = r.out;
    return o;
}

Outcome run_in_process(const std::vector<std::string>& args, const std::string& keys,
                       vostrake::FaultPlan* faults)
{
    Argv argv("vostrake", args);
    vostrake::StringConsole con(keys);
    Outcome o;
    o.status = vostrake::vostrake_run(argv.count(), argv.data(), con, faults);
    o.console = con.text();
    o.out = con.out();
    return o;
}

Outcome convert_text(const Bytes& text, const std::string& flags)
{
    write_file("in.txt", text);
    // An out.wp left from an earlier conversion would bring up the overwrite question, which would
    // take the first key meant for the options.
    std::remove("out.wp");
    Outcome o = run_in_process({"in.txt", "out.wp"}, keys_for(flags));
    if (file_exists("out.wp") && o.console.find("Conversion is complete.") != std::string::npos)
        expect_reads_back("out.wp", text);
    return o;
}

Bytes body_of(const std::string& path)
{
    return body_of(path, kPrefix);
}

Bytes body_of(const std::string& path, const Bytes& prefix)
{
    Bytes doc = read_file(path);
    EXPECT_GE(doc.size(), prefix.size()) << path;
    EXPECT_EQ(doc.substr(0, prefix.size()), prefix) << path;
    // The checks above do not stop the function, so a document shorter than the prefix gets here,
    // and substr would throw for it.
    return doc.size() >= prefix.size() ? doc.substr(prefix.size()) : Bytes();
}

Bytes layout_prefix()
{
    // Unlike kPrefix, these bytes come from the converter itself, so comparing with them does not
    // pin down their values.
    auto p = vostrake::layout_prefix();
    return Bytes(p.begin(), p.end());
}

std::string wp_text(const std::string& path)
{
    const char* reader = "/usr/bin/wpd2text";
    if (access(reader, X_OK) != 0) {
        ADD_FAILURE() << "wpd2text is missing: install libwpd-tools";
        return {};
    }
    support::RunResult r = support::RunCommand({reader, path}, "");
    EXPECT_EQ(r.status, 0) << "wpd2text refused " << path;
    return r.out;
}

const std::string kNulMessage =
    "VOSTRAKE 1.1 - FATAL FILE PROCESSING ERROR:\n\n"
    "The program has detected a NULL (zero) character.\n\n"
    "This indicates that the input file is not a text file.\n\n"
    "(Processing terminated).\n\n";
const std::string kZeroLengthMessage =
    "VOSTRAKE 1.1 - FATAL PROCESSING ERROR:\n\n"
    "You specified \"Remove trailing spaces\" and the\n"
    "program encountered a zero length line.\n\n"
    "This indicates that the input file is not a text file.\n\n"
    "Processing is terminated.\n\n";
const std::string kLongLineMessage =
    " VOSTRAKE 1.1 FILE PROCESSING ERROR\n\n"
    " The input file has a line greater than 250 characters long.\n\n"
    " This is far too much for a text document, and there is no\n"
    " way to arbitrarily establish a line length without possibly\n"
    " losing information.\n";

Argv::Argv(const std::string& program, const std::vector<std::string>& args) : strings_{program}
{
    strings_.insert(strings_.end(), args.begin(), args.end());
    // Pointers are taken only once all strings are in place, since a later insertion could move
    // them. The closing null pointer is not part of count().
    for (auto& a : strings_)
        pointers_.push_back(a.data());
    pointers_.push_back(nullptr);
}

// Indexed by the byte less 0xB0: 0xC4 is entry 20, 0x2500.
const char32_t kCp437Box[48] = {
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
};

std::string utf8(char32_t c)
{
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

std::string cp437_to_utf8(const Bytes& text)
{
    iconv_t cd = iconv_open("UTF-8", "CP437");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv has no CP437";
        return {};
    }
    // No code page 437 character needs more than three bytes in UTF-8, so four per input byte
    // cannot run out. The input is copied because iconv wants a pointer that is not const.
    std::string in = text, out(4 * text.size() + 4, '\0');
    char* from = in.data();
    char* to = out.data();
    std::size_t left = in.size(), room = out.size();
    if (iconv(cd, &from, &left, &to, &room) == static_cast<std::size_t>(-1))
        ADD_FAILURE() << "iconv refused the text";
    iconv_close(cd);
    out.resize(out.size() - room);
    return out;
}

std::string visible_text(const Bytes& text)
{
    std::string kept;
    // The unsigned type keeps bytes from 0x80 up from comparing as negative. 0xFF passes too and
    // becomes U+00A0, which without_space does not strip, so hard spaces have to show up in the
    // reader's output.
    for (unsigned char c : text)
        if ((c > 0x20 && c < 0x7F) || c >= 0x80)
            kept += static_cast<char>(c);
    return cp437_to_utf8(kept);
}

std::string without_space(const std::string& utf8)
{
    std::string s;
    // Going byte by byte cannot split a character, as the bytes of longer UTF-8 sequences are all
    // 0x80 or higher.
    for (char c : utf8)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f')
            s += c;
    return s;
}

void expect_documents_read(const std::string& dir)
{
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(dir, ec)) {
        if (!e.is_regular_file(ec))
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::string start(kPrefix.size(), '\0');
        // A file shorter than the prefix gives a smaller gcount and is passed over. Only the first
        // four bytes are compared, because the rest differs in layout documents.
        in.read(start.data(), static_cast<std::streamsize>(start.size()));
        // Every document starts with the signature, layout ones too.
        if (in.gcount() == static_cast<std::streamsize>(kPrefix.size()) && start.compare(0, 4, kPrefix, 0, 4) == 0)
            wp_text(e.path().string());
    }
}

void expect_reads_back(const std::string& path, const Bytes& text)
{
    EXPECT_EQ(without_space(wp_text(path)), visible_text(text)) << path;
}

}  // namespace vt
