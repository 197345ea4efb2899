// Readers of the container's fixed records: the one place of each layout.
#include "records.h"

namespace hlp {

// Fills each record field by field from the cursor, so the order of the calls is the file layout,
// and the bytes taken must add up to the record's Size, which is all that ReadRecord buffers.
void Read(ByteCursor& c, HELPHEADER& h) {
    h.MagicNumber = c.u32();
    h.WHIFS = c.i32();
    h.Negative1 = c.i32();
    h.FileSize = c.i32();
}

// Takes 4 + 4 + 1 = 9 bytes; sizeof the struct may be larger through padding.
void Read(ByteCursor& c, FILEHEADER& h) {
    h.FilePlusHeader = c.i32();
    h.FileSize = c.i32();
    h.TermNull = c.u8();
}

void Read(ByteCursor& c, WHIFSBTREEHEADER& h) {
    c.bytes(h.Magic, sizeof h.Magic);
    c.bytes(h.Garbage, sizeof h.Garbage);
    h.MustBeZero = c.i16();
    h.NSplits = c.i16();
    h.RootPage = c.i16();
    h.MustBeNegOne = c.i16();
    h.TotalPages = c.i16();
    h.NLevels = c.i16();
    h.TotalWHIFSEntries = c.u32();
}

void Read(ByteCursor& c, BTREEINDEXHEADER& h) {
    h.Signature = c.u16();
    h.NEntries = c.i16();
}

void Read(ByteCursor& c, BTREENODEHEADER& h) {
    h.Signature = c.u16();
    h.NEntries = c.i16();
    h.PreviousPage = c.i16();
    h.NextPage = c.i16();
}

void Read(ByteCursor& c, SYSTEMHEADER& h) {
    h.Magic = c.u8();
    h.Version = c.u8();
    h.Revision = c.u8();
    h.Always0 = c.u8();
    h.Always1 = c.u16();
    // Starts at byte 6 of the record, straight after Always1, with no alignment gap.
    h.GenDate = c.u32();
    h.Flags = c.u16();
}

void Read(ByteCursor& c, LCIDREC& r) {
    for (uint16_t& w : r.Unknown) w = c.u16();
    r.LangId = c.u16();
}

void Read(ByteCursor& c, PHRASEHDR& h) {
    h.NumPhrases = c.i16();
    h.OneHundred = c.u16();
    // Taken unconditionally: when the file holds only the first two fields, this picks up the four
    // bytes after them.
    h.PhrasesSize = c.i32();
}

void Read(ByteCursor& c, FONTHEADER& h) {
    h.NumFonts = c.u16();
    h.NumDescriptors = c.u16();
    h.DefDescriptor = c.u16();
    h.DescriptorsOffset = c.u16();
}

void Read(ByteCursor& c, FONTDESCRIPTOR& d) {
    d.Attributes = c.u8();
    d.HalfPoints = c.u8();
    d.FontFamily = c.u8();
    // Low byte first: 0x2C here and 0x01 in Unknown make FaceIndex 300.
    d.FontName = c.u8();
    d.Unknown = c.u8();
    c.bytes(d.FGRGB, 3);
    c.bytes(d.BGRGB, 3);
}

// Leaves the cursor on the first data byte, where ForEachSystemRecord takes its span.
void Read(ByteCursor& c, SYSTEMREC& r) {
    r.RecordType = c.u16();
    r.DataSize = c.u16();
}

}  // namespace hlp
