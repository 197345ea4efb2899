// The Word document being written, one per run: the run it writes for, its
// stream and the temporary files of its passes, the character format
// entries of the help file's fonts, the current paragraph and table
// properties, the stream position and the counts of the text pass, and the
// header image the closing passes fill.
#pragma once

#include <cstdint>
#include <cstdio>

#include "writerrun.h"

// Room for the largest paragraph entry newline can build before it checks
// the length: head 8, spacings and indents 20, table 2, borders 24 and the
// tab change for all seven places of the tab table (4 + 3 * 7).
inline constexpr int kParformRoom = 8 + 20 + 2 + 24 + 4 + 3 * 7;

struct WordDoc {
    explicit WordDoc(WriterRun& r)
        : run(r), DocFile(r.document()), CfcvFile(r.TempFile(1)), CfcpFile(r.TempFile(2)), ParFile(r.TempFile(3)),
          ParvFile(r.TempFile(6)), Chformptr(r.TempFile(7)), Chformblk(r.TempFile(8)), Parformptr(r.TempFile(9)),
          Parformblk(r.TempFile(10)) {}
    WordDoc(const WordDoc&) = delete;
    WordDoc& operator=(const WordDoc&) = delete;

    WriterRun& run;

    // The document, and the run's temporary files that the passes write
    // and read back (the run creates, closes and removes them).
    FILE*& DocFile;
    FILE*& CfcvFile;    // paludra.1: format number of each run
    FILE*& CfcpFile;    // paludra.2: offset of each run
    FILE*& ParFile;     // paludra.3: offset of each paragraph
    FILE*& ParvFile;    // paludra.6: entry of each paragraph
    FILE*& Chformptr;   // paludra.7, .8: the character bin table
    FILE*& Chformblk;
    FILE*& Parformptr;  // paludra.9, .10: the paragraph bin table
    FILE*& Parformblk;

    // Character format entries: two for each font descriptor taken (plain
    // and hotspot), and the entry each format number uses (equal entries
    // share the first).
    int16_t NumDesc = 0;
    uint8_t charform[150][20] = {};
    uint8_t fontmap[150] = {};

    // Current paragraph properties (twips).
    int16_t bspace = 0, aspace = 0, space = 0;
    int16_t indent = 0, findent = 0, rindent = 0;
    uint8_t centered = 0, border = 0, tabs = 0;
    int16_t tab[7] = {};

    // Current table.
    int16_t nrows = 0;
    uint16_t RowWidth[20] = {};
    uint16_t RowSpace[20] = {};
    uint8_t firstnl = 0;

    // Document stream position: offset, offset in page, page number.
    int32_t docptr = 0;
    int16_t blkindex = 0;
    int16_t Block = 0;

    int32_t parind = 0;   // paragraph entries written
    int32_t cfcind = 0;   // 1 + character format records
    int32_t txtend = 0;   // offset at which the text ends
    int32_t txtsize = 0;  // characters of the text
    int16_t CfcBl = 0, ParBl = 0;  // formatting pages written, less one

    // Header image (file information block); written as a placeholder by
    // InitHeader, filled by the closing passes and written again at the end.
    uint8_t header[384] = {};

    // Offset of each header table from the start of the closing tables, and
    // its length; the start values describe one page of each formatting kind.
    int32_t Foffs[38] = {0,   0,   36,  36,  36,  36,  36,  50,  68,  68,
                         68,  68,  68,  78,  68,  88,  143, 143, 143, 143,
                         143, 143, 143, 143, 143, 145, 145, 145, 145, 145,
                         145, 175, 227, 175, 36,  0,   175, 175};
    int16_t Flen[38] = {36, 36, 0, 0, 0, 0, 14, 18, 0, 0, 0, 0, 10, 10, 0, 55, 0, 0, 0,
                        0,  0,  0, 0, 0, 2, 0,  0,  0, 0, 0, 30, 52, 47, 0, 0, 0, 0, 0};

    // Paragraph entry being built by newline, and its length.
    uint8_t parform[kParformRoom] = {};
    int16_t pflen = 0;

    // Format number of the last character format record; 255 is no entry's.
    uint8_t PreviousFormat = 255;

    // Format number of the current help font, and whether a hotspot is
    // open (font changes then pick the hotspot variant).
    uint8_t form = 0;
    int16_t green = 0;
};
