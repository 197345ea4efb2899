// The text converter's first pass (removal of trailing spaces through the
// temporary file) over a file's bytes, then the scan of its result into
// tokens. No space may stand right before a line end afterwards, and the
// temporary file is gone at the end whatever happened.
#include <cstdint>

#include "input.h"
#include "textfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    textfuzz::EnterPrivateDir();
    textfuzz::WriteFile("in.txt", data, size);
    vostrake::StringConsole con("");
    try {
        vostrake::FileInput input("in.txt", con);
        // Texts of odd length keep their form feeds at line ends.
        if (input.remove_trailing_spaces(size % 2 == 1) == 0) {
            uint16_t previous = vostrake::NONE;
            for (size_t n = 0;; ++n) {
                vostrake::Token t = input.next_token();
                if (t.kind == vostrake::END || t.kind == vostrake::FATAL) break;
                if (t.kind == vostrake::CRLF && previous == vostrake::SPACE) __builtin_trap();
                // Each input byte gives one token at most; CR LF gives one for two.
                if (n > size) __builtin_trap();
                previous = t.kind;
            }
        }
        if (textfuzz::FileExists(vostrake::kTempName)) __builtin_trap();
    } catch (const vostrake::RunEnd&) {
    }
    if (textfuzz::FileExists(vostrake::kTempName)) __builtin_trap();
    textfuzz::ClearPrivateDir();
    return 0;
}
