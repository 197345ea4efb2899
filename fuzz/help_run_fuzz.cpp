// Whole conversion runs from a help file's bytes to a finished document.
// The last input byte picks the switches; the rest is the help file.
#include <cstdint>
#include <cstdio>

#include "helpfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    helpfuzz::EnterPrivateDir();
    uint8_t mode = data[size - 1] & 3;
    FILE* f = std::fopen("FUZZ.HLP", "wb");
    std::fwrite(data, 1, size - 1, f);
    std::fclose(f);

    static const char* switches[] = {"", "-p", "-d", "-s"};
    std::string name = "fuzz", sw = switches[mode], prog = "paludra";
    char* argv[] = {prog.data(), sw.data(), name.data(), nullptr};
    int argc = mode == 0 ? 2 : 3;
    if (mode == 0) argv[1] = name.data(), argv[2] = nullptr;

    FILE* out = helpfuzz::Null();
    FILE* in = std::tmpfile();
    std::fputs("0\n9999\n", in);
    std::rewind(in);
    paludra_main(argc, argv, out, out, in);
    std::fclose(out);
    std::fclose(in);
    helpfuzz::ClearPrivateDir();
    return 0;
}
