// Whole text conversions from a file's bytes under each option setting the
// dialogue allows, through the engine's fast path and through the token
// handlers alone; both must give the same console, status and document.
// The first byte picks the options; the rest is the text file.
#include <cstdint>
#include <string>

#include "engine.h"
#include "wpwriter.h"
#include "textfuzz.h"

namespace {

struct Outcome {
    int status = 0;
    std::string console;
    std::string document;
    bool documentExists = false;
};

Outcome Convert(const std::string& keys, bool fastPath, bool layout = false) {
    std::filesystem::remove("out.wp");
    vostrake::StringConsole con(keys);
    Outcome o;
    try {
        vostrake::RunSettings settings;
        settings.layout = layout;
        vostrake::Convert convert("in.txt", "out.wp", con, nullptr, settings);
        convert.fast_path = fastPath;
        convert.run();
    } catch (const vostrake::RunEnd& end) {
        o.status = end.status;
    }
    o.console = con.text();
    o.documentExists = textfuzz::FileExists("out.wp");
    o.document = textfuzz::ReadFile("out.wp");
    // The temporary file of the first pass never outlives the run.
    if (textfuzz::FileExists(vostrake::kTempName)) __builtin_trap();
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    textfuzz::EnterPrivateDir();
    textfuzz::WriteFile("in.txt", data + 1, size - 1);
    const std::string keys = textfuzz::Keys(textfuzz::Flags(data[0]));
    const Outcome fast = Convert(keys, true);
    const Outcome slow = Convert(keys, false);
    if (fast.status != 0 && fast.status != 1) __builtin_trap();
    if (fast.status != slow.status || fast.console != slow.console || fast.documentExists != slow.documentExists ||
        fast.document != slow.document)
        __builtin_trap();
    // The layout mode on the same text ends as cleanly.
    const Outcome layout = Convert(keys, true, true);
    if (layout.status != 0 && layout.status != 1) __builtin_trap();
    if (layout.status == 0) {
        // It starts with the prefix that names its faces, and its font
        // changes take turns: the monospaced face first, then back.
        const auto prefix = vostrake::layout_prefix();
        if (layout.document.compare(0, prefix.size(), std::string(prefix.begin(), prefix.end())) != 0)
            __builtin_trap();
        const auto mono = vostrake::font_change(vostrake::Face::kMono);
        const auto plain = vostrake::font_change(vostrake::Face::kDefault);
        const std::string codes[2] = {std::string(mono.begin(), mono.end()), std::string(plain.begin(), plain.end())};
        std::size_t turn = 0;
        for (std::size_t at = prefix.size(); at < layout.document.size(); ++at) {
            if (layout.document.compare(at, codes[turn % 2].size(), codes[turn % 2]) == 0)
                ++turn;
            else if (layout.document.compare(at, codes[(turn + 1) % 2].size(), codes[(turn + 1) % 2]) == 0)
                __builtin_trap();
        }
    }
    textfuzz::ClearPrivateDir();
    return 0;
}
