// Whole conversion runs from a help file's bytes to a finished document,
// in a private folder. The last input byte picks the switch (its low two
// bits), the document (bit 2: the first or the second row of the table of
// outputs, the .DOC or the DOCX; with bit 7 set, the rows after them: the
// HTML site) and, in bits 3 to 6 when they are set, one allocation (odd)
// or one file open (even) of the run that fails; the rest is the help file. After the run only the help file and, on success, the
// document may remain (the debug modes of a document with fixed temporary
// files keep everything, the others nothing else).
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "helpfuzz.h"
#include "outputs.h"
#include "testsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    helpfuzz::EnterPrivateDir();
    const uint8_t mode = data[size - 1] & 3;
    // Bit 2 picks the document: the table's first row or its next; bit 7
    // moves on by two rows.
    const std::span<const Output> outputs = Outputs();
    const size_t row = size_t((data[size - 1] >> 2) & 1) + (data[size - 1] & 0x80 ? 2 : 0);
    const Output& output = outputs[row < outputs.size() ? row : row % 2];
    support::WriteFile("FUZZ.HLP", std::vector<uint8_t>(data, data + size - 1));

    static const char* switches[] = {"", "-p", "-d", "-s"};
    std::string prog = "paludra", sw = switches[mode], name = "fuzz", option = output.option ? output.option : "";
    std::vector<char*> args{prog.data()};
    if (output.option) args.push_back(option.data());
    if (mode != 0) args.push_back(sw.data());
    args.push_back(name.data());
    const int argc = int(args.size());
    args.push_back(nullptr);
    char** argv = args.data();

    FILE* out = helpfuzz::Null();
    FILE* in = std::tmpfile();
    std::fputs(data[0] & 1 ? "0\n9999\n" : "2\n3\n", in);
    std::rewind(in);
    FaultPlan faults;
    if (const unsigned fault = (data[size - 1] >> 3) & 15)
        (fault & 1 ? faults.failAllocation : faults.failOpen) = long(fault >> 1) + 1;
    const int status = paludra_main(argc, argv, out, out, in, &faults);
    std::fclose(out);
    std::fclose(in);

    // 0 and 2 (the walk ended early) write a document, 1 writes none.
    if (status != 0 && status != 1 && status != 2) __builtin_trap();
    const bool written = status != 1;
    const std::string extension = output.extension;
    if (!output.fixedTempFiles) {
        const std::string doc = (mode >= 2 ? "FUZ$" : "FUZZ") + extension;
        for (const std::string& left : helpfuzz::Leftovers())
            if (left != "FUZZ.HLP" && !(written && left == doc)) __builtin_trap();
        if (written && extension == ".DOCX") {
            // A ZIP file: its first local header, its end record last.
            const std::string zip = support::ReadFile(doc);
            if (zip.size() < 30 + 22 || zip.compare(0, 4, "PK\x03\x04") != 0 ||
                zip.compare(zip.size() - 22, 4, "PK\x05\x06") != 0)
                __builtin_trap();
        }
        if (status == 0 && output.folder) {
            // A site: its entry page and its marker.
            std::FILE* index = std::fopen((doc + "/index.html").c_str(), "rb");
            std::FILE* marker = std::fopen((doc + "/.paludra-site").c_str(), "rb");
            const bool whole = index && marker;
            if (index) std::fclose(index);
            if (marker) std::fclose(marker);
            if (!whole) __builtin_trap();
        }
    } else if (mode < 2) {
        // Outside debug mode: the document after success, nothing else.
        for (const std::string& left : helpfuzz::Leftovers())
            if (left != "FUZZ.HLP" && !(written && left == "FUZZ.DOC")) __builtin_trap();
        if (written) {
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
