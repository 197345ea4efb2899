// Whole conversion runs from a help file's bytes to a finished document,
// in a private folder. The last input byte picks the switches in its low two
// bits and, in the others when they are set, one allocation (odd) or one
// file open (even) of the run that fails; the rest is the help file. After the run only the help file and, on success, the
// document may remain (debug modes keep everything).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "helpfuzz.h"
#include "testsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    helpfuzz::EnterPrivateDir();
    const uint8_t mode = data[size - 1] & 3;
    support::WriteFile("FUZZ.HLP", std::vector<uint8_t>(data, data + size - 1));

    static const char* switches[] = {"", "-p", "-d", "-s"};
    std::string prog = "paludra", sw = switches[mode], name = "fuzz";
    char* argv[] = {prog.data(), sw.data(), name.data(), nullptr};
    int argc = 3;
    if (mode == 0) argv[1] = name.data(), argv[2] = nullptr, argc = 2;

    FILE* out = helpfuzz::Null();
    FILE* in = std::tmpfile();
    std::fputs(data[0] & 1 ? "0\n9999\n" : "2\n3\n", in);
    std::rewind(in);
    FaultPlan faults;
    if (const unsigned fault = data[size - 1] >> 2)
        (fault & 1 ? faults.failAllocation : faults.failOpen) = long(fault >> 1) + 1;
    const int status = paludra_main(argc, argv, out, out, in, &faults);
    std::fclose(out);
    std::fclose(in);

    if (status != 0 && status != 1) __builtin_trap();
    if (mode < 2) {
        // Outside debug mode: the document after success, nothing else.
        for (const std::string& left : helpfuzz::Leftovers())
            if (left != "FUZZ.HLP" && !(status == 0 && left == "FUZZ.DOC")) __builtin_trap();
        if (status == 0) {
            const std::string doc = support::ReadFile("FUZZ.DOC");
            // A Word for Windows 2.0 file whose header gives its own length.
            if (doc.size() < 512 * 3 + 274 || uint8_t(doc[0]) != 0xDB || uint8_t(doc[1]) != 0xA5) __builtin_trap();
            const uint32_t cbMac = uint8_t(doc[0x20]) | uint8_t(doc[0x21]) << 8 | uint8_t(doc[0x22]) << 16 |
                                   uint32_t(uint8_t(doc[0x23])) << 24;
            if (cbMac != doc.size()) __builtin_trap();
        }
    }
    helpfuzz::ClearPrivateDir();
    return 0;
}
