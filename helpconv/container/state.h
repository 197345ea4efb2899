// Working state of the help file container, one per run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hall.h"
#include "records.h"

// One leaf of the internal directory, as met along its leaf chain.
struct DirLeaf {
    int16_t page = 0;
    int16_t NextPage = 0;
    uint32_t first = 0;  // number of its first entry
    uint32_t count = 0;  // entries that lie whole within the page
};

struct DirEntry {
    std::string name;
    int32_t offset = 0;
};

// The |FONT table as a writer without the Word document's limits takes it:
// every face name and every descriptor the internal file holds.
struct HelpFonts {
    bool present = false;
    // Where the face names begin; 12 or more marks the newer descriptor
    // forms, whose lengths count twips (paragraph geometry included).
    uint16_t FacenamesOffset = 0;
    std::vector<std::string> names;  // in the help file's code page
    std::vector<hlp::FONTDESCRIPTOR> descriptors;
};

// Font descriptors the walk's writer is given at most.
inline constexpr int kFontDescriptors = 75;

struct ContainerState {
    HallState hall;  // phrases of |PhrIndex and |PhrImage

    hlp::HELPHEADER HelpHeader;
    hlp::WHIFSBTREEHEADER WHIFSHeader;
    int32_t FirstPageLoc = 0;
    int16_t WHIFSLeafOne = -1;

    // Leaf chain read so far; it ends at page -1, at a page already visited
    // or at a page beyond the end of the help file.
    std::vector<DirLeaf> leaves;
    std::vector<bool> visited;
    bool chainEnded = false;
    uint32_t entriesKnown = 0;
    // Entries of the leaf read last, so a walk in order reads each page once.
    int32_t cachedLeaf = -1;
    std::vector<DirEntry> cachedEntries;

    uint8_t Revision = 0;  // of |SYSTEM; 0 when there is none
    // From the |SYSTEM records: the language of the text (record 9's
    // LANGID; 0 when none is given), the bytes of the character set record
    // (11; empty when there is none) and the help file's title.
    uint16_t LangId = 0;
    std::vector<uint8_t> CharsetRecord;
    std::string Title;

    HelpFonts fonts;

    // The first descriptors of |FONT, read from where its header says they
    // begin, and how many (the declared count, at most kFontDescriptors);
    // the walk's writer gets them before the text.
    hlp::FONTDESCRIPTOR FontDesc[kFontDescriptors];
    int16_t NumDesc = 0;

    // Phrase file paludra.4 as built: its phrase count, its size, and its
    // first 64 KiB (all that 16-bit table entries can reach).
    bool PhrasesLoaded = false;
    int32_t NumPhrases = 0;
    int64_t PhraseFileSize = 0;
    std::vector<uint8_t> PhraseImage;
    std::vector<uint8_t> PhraseTail;  // its last 4096 bytes: the LZ77 history
};
