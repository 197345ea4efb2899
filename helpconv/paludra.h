// State of one help conversion run. Every value a run keeps lives here, so
// a run can be created afresh, driven in-process and thrown away.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "container/state.h"
#include "dosfile.h"
#include "topics/docwriter.h"
#include "topics/state.h"

struct RunSet;

struct Paludra {
    Paludra() = default;
    Paludra(const Paludra&) = delete;
    Paludra& operator=(const Paludra&) = delete;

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
    DosOutput Doc;  // where DocFile is made, and how it becomes docname
    // The temporary files have their fixed names in the current directory
    // (paludra.1 .. paludra.12). A run without them keeps the phrase table
    // in memory and the 3.0 walk's copy in an unnamed temporary file, and
    // leaves any paludra.* file alone.
    bool FixedTempFiles = true;
    // The format codes of a record begin where its fields, decoded as the
    // help file stores them, end: after TopicSize and TopicLength, and after
    // a paragraph block's compressed long (flag 0x0001), tab types and
    // two-byte counts, and a table's minimum width. Otherwise (the Word
    // document) they begin where the Word document's reading has always
    // taken them to, which skips over none of those.
    bool ExactReading = false;
    // The code page of the help file's text as --codepage names it; 0 for
    // the one the file declares. Only the DOCX document decodes its text.
    int CodePage = 0;
    // Threads that decode the pictures of the DOCX document beside the
    // topic walk: -1 as many as the machine spares, up to three; 0 none
    // (the walk's thread decodes them). The document is the same for any.
    int PictureWorkers = -1;
    // The help files of the run when it is one file of many, whose outputs
    // its jumps into them link to; nullptr for a run of one file.
    const RunSet* runSet = nullptr;
    // Every file the run opens or creates goes through its DOS file layer.
    DosFiles dos;
    // Fault simulation of the run's heap allocations (see Allocating).
    Countdown allocations;

    // Temporary files paludra.1 .. paludra.11, created and removed by the run:
    // paludra.4 holds the phrases, paludra.5 the 3.0 walk's copy of |TOPIC;
    // the Word document's passes use the others.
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

    // Topic block reader: block buffer, end of its valid data, read position.
    std::vector<uint8_t> DCmpBlock;  // empty until the first TopicRead
    int32_t DecompSize = 0;
    int32_t CurrBlockLoc = 0;

    // Index into the current format part.
    int16_t formind = 0;

    int16_t FirstTopic = 0;        // no separator before the first topic
    int16_t Link = 0;              // debug count of display records in a topic

    // State private to each subsystem.
    ContainerState container;
    TopicsState topics;

    // The document writer the topic walk reports to, set by the output's
    // conversion for the length of its walk.
    DocWriter* writer = nullptr;

    // Debug figures of the document, printed once it is complete.
    std::string figures;
};

// The run's walk reports to writer while this lives; to the writer before
// it afterwards.
class UsingWriter {
public:
    UsingWriter(Paludra& p, DocWriter& writer) : p_(p), previous_(p.writer) { p.writer = &writer; }
    ~UsingWriter() { p_.writer = previous_; }
    UsingWriter(const UsingWriter&) = delete;
    UsingWriter& operator=(const UsingWriter&) = delete;

private:
    Paludra& p_;
    DocWriter* previous_;
};

// Ends the run: prints the message, closes every stream, deletes the
// document and temporary files outside debug mode, prints the abort line,
// then throws PaludraExit so the caller returns status 1.
[[noreturn]] void Fail(Paludra& p, const char* s);

// Thrown by Fail once its clean-up is done; carries the exit status.
struct PaludraExit {
    int status;
};

// Creates the temporary file name for writing. When something else stands
// at its name (a link, a FIFO, a directory), the run ends through Fail with a
// message that says so; other failures give nullptr for the caller to report.
// A run without fixed temporary files gets an unnamed file instead.
FILE* CreateTemp(Paludra& p, const char* name);

// Reopens the temporary file name, written by the run under f, for reading
// from its start. Data that did not reach it ends the run through Fail with
// "Can't write NAME!", a file that cannot be opened again with msg. An
// unnamed file is turned back to its start; any failure there gives msg.
void Reopen(Paludra& p, FILE*& f, const char* name, const char* msg);

// An allocation point of the run: throws std::bad_alloc when the fault
// simulation makes this allocation fail, as the heap itself would.
void Allocating(Paludra& p);

// Fault simulation of a whole run, for tests and fuzzing: the allocation and
// the file open to fail (from 1; 0 for none), and afterwards how many of
// each the run made.
struct FaultPlan {
    long failAllocation = 0;
    long failOpen = 0;
    std::string fullDisk;  // a file of the run created on a full disk
    long allocations = 0;
    long opens = 0;
};

// Hexadecimal trace of number bytes at addr, 16 to a row.
void Dump(Paludra& p, const uint8_t* addr, int16_t number);

// The whole program: command line, passes, clean-up. Returns the exit status.
// A fault plan, when given, is applied to the run and receives its counts.
// A run that is one file of many gets the run's files (see runset.h).
int paludra_main(int argc, char** argv, FILE* out = stdout, FILE* err = stderr, FILE* in = stdin,
                 FaultPlan* faults = nullptr, const RunSet* set = nullptr);

#include "container/container.h"
#include "topics/topics.h"
#include "worddoc/worddoc.h"
