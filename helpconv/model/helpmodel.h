// The help model: everything a document writer needs from the help file
// besides the topic stream, read once before the walk into one object that
// the writers only read. Faces and character formats, the code page, the
// title, the unit of stored lengths, the block size of topic positions, the
// picture directory, and the navigation plan (places, headings, contents,
// keyword index, jumps).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/navigation.h"

struct Paludra;

namespace model {

// A |FONT face as the documents name it: never empty, a legacy face by its
// TrueType successor.
struct Face {
    std::string name;  // UTF-8
    enum Kind : uint8_t { Text, Symbol, Dingbats } kind = Text;
    uint8_t family = 0;  // of the first descriptor that uses it
};
Face::Kind FaceKind(const std::string& name);
// The TrueType face that stands for a face of Windows 3.x's screen and
// printer fonts (Helv, Tms Rmn, MS Sans Serif, Courier, ...), as Windows
// substitutes it; any other name as it is.
std::string TrueTypeFace(const std::string& name);

// A character format of the help file (one |FONT descriptor).
struct CharFormat {
    int face = 0;            // index into HelpModel::faces
    uint8_t halfPoints = 0;  // 0: none given
    bool bold = false, italic = false, underline = false, doubleUnderline = false, strike = false,
         smallCaps = false;
    uint8_t rgb[3] = {1, 1, 0};  // (1, 1, 0) is the help compiler's "no colour given"
    bool coloured() const { return !(rgb[0] == 1 && rgb[1] == 1 && rgb[2] == 0); }
};

struct HelpModel {
    int codePage = 1252;     // of the text, the names and the title (--codepage, else what |SYSTEM declares)
    uint16_t languageId = 0;  // |SYSTEM record 9, 0 for none
    bool eastAsian = false;  // ... Chinese, Japanese or Korean
    int unit = 10;           // twips per stored length unit (1 or 10)
    std::vector<Face> faces;
    std::vector<CharFormat> formats;  // by descriptor number
    std::optional<std::string> title;  // the help file's title, UTF-8, when it has one
    int32_t topicPosBlockSize = 0x4000;
    // The picture files: picture number -> the offset of its file header,
    // sorted by number (|bmN, or bmN when there is no |bmN).
    std::vector<std::pair<uint16_t, int32_t>> pictureFiles;
    // Bytes the run's pictures may unpack in all (pictures::DecodeBudget).
    uint64_t pictureBudget = 0;
    NavigationPlan navigation;

    // Twips of a paragraph length stored as v: one unit is 10 twips in the
    // 11-byte descriptor form, where the compiler stored the author's twips
    // divided by 10 and rounded, so 10 v - 5 (toward zero for negative
    // values) is within 5 twips of what the author set; 0 stays 0. The
    // newer descriptor forms store twips.
    static int32_t Twips(int32_t v, int unit);
    int32_t Twips(int32_t v) const { return Twips(v, unit); }
};

// Reads the model of the open help file: needs its directory, |SYSTEM and
// |FONT loaded (ProcessFile does so before the walk); moves the help file's
// position. helpPath is the help file's name as opened, for the contents
// file beside it. A damaged part costs only what it names.
void ReadHelpModel(Paludra& p, const std::string& helpPath, HelpModel& model);

}  // namespace model
