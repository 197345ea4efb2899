// State of one help conversion run. Every value the passes share lives
// here, under the name the passes use for it, so a run can be created
// afresh, driven in-process and thrown away.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "container/state.h"
#include "topics/state.h"
#include "worddoc/state.h"

struct Paludra {
    // Console streams: standard output, the error handle, standard input.
    FILE* out = stdout;
    FILE* err = stderr;
    FILE* in = stdin;

    // Command line and run control.
    int16_t Debug = 0;    // 0 normal, 1 debug (d), 2 debug for a topic range (s)
    int16_t Pageing = 0;  // page breaks between topics (p)
    int16_t Topic1 = 0, TopicX = 0;
    FILE* HelpFile = nullptr;
    FILE* DocFile = nullptr;
    std::string docname;
    bool DocCreated = false;  // the document was created by this run
    int32_t txtsize = 0;
    // Buffers given to the help file, the document and the busiest temporary
    // files, larger than stdio's own; they outlive the streams.
    std::vector<std::vector<char>> StreamBuffers;

    // Temporary files paludra.1 .. paludra.11 (paludra.5 belongs to the 3.0 walk).
    FILE* CfcvFile = nullptr;    // paludra.1
    FILE* CfcpFile = nullptr;    // paludra.2
    FILE* ParFile = nullptr;     // paludra.3
    FILE* PhraFile = nullptr;    // paludra.4
    FILE* ParvFile = nullptr;    // paludra.6
    FILE* Chformptr = nullptr;   // paludra.7
    FILE* Chformblk = nullptr;   // paludra.8
    FILE* Parformptr = nullptr;  // paludra.9
    FILE* Parformblk = nullptr;  // paludra.10
    FILE* BmpPos = nullptr;      // paludra.11
    FILE* TopicFile = nullptr;   // paludra.5, opened by the 3.0 walk; closed by Fail too

    // System header.
    int16_t V15 = 0;
    int16_t Compressed = 0;

    // Font table: descriptors taken, character format entries, entry sharing.
    int16_t NumDesc = 0;
    uint8_t charform[150][20] = {};
    uint8_t fontmap[150] = {};

    // Topic block reader: block buffer, end of its valid data, read position.
    std::vector<uint8_t> DCmpBlock;  // empty until the first TopicRead
    int32_t DecompSize = 0;
    int32_t CurrBlockLoc = 0;

    // Index into the current format part.
    int16_t formind = 0;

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

    int32_t parind = 0;  // paragraph entries written
    int32_t cfcind = 0;  // 1 + character format records
    int32_t txtend = 0;  // offset at which the text ends
    int16_t CfcBl = 0, ParBl = 0;  // formatting pages written, less one
    int16_t FirstTopic = 0;        // no separator before the first topic
    int16_t Link = 0;              // debug count of display records in a topic

    // State private to each subsystem.
    ContainerState container;
    TopicsState topics;
    WorddocState worddoc;
};

// Ends the run: prints the message, closes every stream, deletes the
// document and temporary files outside debug mode, prints the abort line,
// then throws PaludraExit so the caller returns status 1.
[[noreturn]] void Fail(Paludra& p, const char* s);

// Thrown by Fail once its clean-up is done; carries the exit status.
struct PaludraExit {
    int status;
};

// Hexadecimal trace of number bytes at addr, 16 to a row.
void Dump(Paludra& p, const uint8_t* addr, int16_t number);

// The whole program: command line, passes, clean-up. Returns the exit status.
int paludra_main(int argc, char** argv, FILE* out = stdout, FILE* err = stderr, FILE* in = stdin);

#include "container/container.h"
#include "topics/topics.h"
#include "worddoc/worddoc.h"
