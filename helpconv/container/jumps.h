// Hotspot targets: what the operand of a hotspot code in a format part
// names, and the window names of |SYSTEM that external jumps refer to by
// number.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace hlp {

struct HotspotTarget {
    enum class Kind {
        None,         // not a hotspot code, or an operand too short to name anything
        Context,      // a context hash of this file
        TopicNumber,  // a 3.0 topic number (an index into |TOMAP)
        OtherFile,    // a context hash of another help file
        Macro,        // a macro, kept as text
    };
    Kind kind = Kind::None;
    bool popup = false;       // bit 0 clear: a popup, not a jump
    bool fontChange = true;   // bit 0x04 clear: shown green and underlined
    int32_t hash = 0;         // Context, OtherFile
    uint32_t topicNumber = 0; // TopicNumber
    int32_t windowNumber = -1;  // |SYSTEM window record, when given by number
    std::string window;       // window name, when given by name
    std::string file;         // OtherFile: the help file's name
    std::string macro;        // Macro
};

// The target of hotspot code `code` (0xC8, 0xCC, 0xE0-0xE3, 0xE6, 0xE7,
// 0xEA, 0xEB, 0xEE, 0xEF) with the bytes that follow the code byte. A
// length that runs past the bytes given is cut to them.
HotspotTarget ReadHotspot(uint8_t code, std::span<const uint8_t> operand);

// The names of the |SYSTEM window records (type 6) in file order, so that
// window number n is names[n]; a record without a valid name gives "". The
// content is |SYSTEM after its FILEHEADER; version 3.0 files have none.
std::vector<std::string> ReadWindowNames(std::span<const uint8_t> system);

}  // namespace hlp
