// Fixed records of the help file container, each read by one function that
// names its fields. All values are little-endian.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>

#include "bytes.h"

namespace hlp {

struct HELPHEADER {
    static constexpr int Size = 16;
    uint32_t MagicNumber = 0;
    int32_t WHIFS = 0;
    int32_t Negative1 = 0;
    int32_t FileSize = 0;
};

// Stands at the start of every internal file.
struct FILEHEADER {
    static constexpr int Size = 9;
    int32_t FilePlusHeader = 0;
    int32_t FileSize = 0;
    uint8_t TermNull = 0;
};

struct WHIFSBTREEHEADER {
    static constexpr int Size = 47;
    uint8_t Magic[18] = {};
    uint8_t Garbage[13] = {};
    int16_t MustBeZero = 0;
    int16_t NSplits = 0;
    int16_t RootPage = 0;
    int16_t MustBeNegOne = 0;
    int16_t TotalPages = 0;
    int16_t NLevels = 0;
    uint32_t TotalWHIFSEntries = 0;
};

struct BTREEINDEXHEADER {
    static constexpr int Size = 4;
    uint16_t Signature = 0;
    int16_t NEntries = 0;
};

struct BTREENODEHEADER {
    static constexpr int Size = 8;
    uint16_t Signature = 0;
    int16_t NEntries = 0;
    int16_t PreviousPage = 0;
    int16_t NextPage = 0;
};

struct SYSTEMHEADER {
    static constexpr int Size = 12;
    uint8_t Magic = 0;
    uint8_t Version = 0;
    uint8_t Revision = 0;
    uint8_t Always0 = 0;
    uint16_t Always1 = 0;
    uint32_t GenDate = 0;
    uint16_t Flags = 0;
};

// With Compressed 0 only the first two fields are present.
struct PHRASEHDR {
    static constexpr int Size = 8;
    int16_t NumPhrases = 0;
    uint16_t OneHundred = 0;
    int32_t PhrasesSize = 0;
};

struct FONTHEADER {
    static constexpr int Size = 8;
    uint16_t NumFonts = 0;           // face names
    uint16_t NumDescriptors = 0;
    uint16_t DefDescriptor = 0;      // where the face names begin (FacenamesOffset)
    uint16_t DescriptorsOffset = 0;
};

struct FONTDESCRIPTOR {
    static constexpr int Size = 11;
    uint8_t Attributes = 0;
    uint8_t HalfPoints = 0;
    uint8_t FontFamily = 0;
    uint8_t FontName = 0;  // FontName and Unknown: the 16-bit index of the face name
    uint8_t Unknown = 0;
    uint8_t FGRGB[3] = {};
    uint8_t BGRGB[3] = {};
    uint16_t FaceIndex() const { return uint16_t(FontName | Unknown << 8); }
};

// One record of the list after the SYSTEMHEADER (see HasSystemRecords).
struct SYSTEMREC {
    static constexpr int Size = 4;  // RecordType and DataSize; the data follow
    uint16_t RecordType = 0;
    uint16_t DataSize = 0;
};

// |SYSTEM record 9: the locale the help file was compiled for. Its last
// word is the Windows language identifier (LANGID) of the text.
struct LCIDREC {
    static constexpr int Size = 10;
    uint16_t Unknown[4] = {};
    uint16_t LangId = 0;
};

// Each reads its record at the cursor.
void Read(ByteCursor& c, HELPHEADER& h);
void Read(ByteCursor& c, FILEHEADER& h);
void Read(ByteCursor& c, WHIFSBTREEHEADER& h);
void Read(ByteCursor& c, BTREEINDEXHEADER& h);
void Read(ByteCursor& c, BTREENODEHEADER& h);
void Read(ByteCursor& c, SYSTEMHEADER& h);
void Read(ByteCursor& c, LCIDREC& r);
void Read(ByteCursor& c, PHRASEHDR& h);
void Read(ByteCursor& c, FONTHEADER& h);
void Read(ByteCursor& c, FONTDESCRIPTOR& d);
void Read(ByteCursor& c, SYSTEMREC& r);

// |SYSTEM after its SYSTEMHEADER: a title string up to revision 16, a list
// of records (SYSTEMREC, then its data) in later revisions.
inline bool HasSystemRecords(uint8_t revision) { return revision > 16; }

// Calls each(RecordType, data) for every record of a |SYSTEM record list,
// in file order. data holds the record's DataSize bytes, or what is left of
// the list when it ends first; a piece too short for a SYSTEMREC ends it.
template <class Each>
void ForEachSystemRecord(std::span<const uint8_t> list, Each&& each) {
    ByteCursor c(list.data(), list.size());
    while (c.left() >= size_t(SYSTEMREC::Size)) {
        SYSTEMREC r;
        Read(c, r);
        const size_t n = std::min<size_t>(r.DataSize, c.left());
        each(r.RecordType, list.subspan(c.pos(), n));
        c.skip(n);
    }
}

// Reads record R from the current position of f; bytes beyond the end of the
// file read as 0.
template <class R>
R ReadRecord(FILE* f) {
    uint8_t raw[R::Size];
    ReadZeroFilled(f, raw, R::Size);
    ByteCursor c(raw, R::Size);
    R r;
    Read(c, r);
    return r;
}

}  // namespace hlp
