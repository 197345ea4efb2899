// The documents paludra writes, one row each: how a command line picks it,
// what it is named, which files and reading of the topics it needs, and
// the conversion that writes it. The usage text and the fuzz target's
// choice of document come from this table too.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct Paludra;
class WriterRun;

// Where the format codes of a topic record begin. Word: where the Word
// document's reading has always taken them to; Exact: after the fields the
// help file stores before them (see Paludra::ExactReading).
enum class Reading : uint8_t { Word, Exact };

struct Output {
    const char* option;     // the long option that picks it; nullptr: the default document
    const char* synopsis;   // the options it takes besides the switches, for the usage (" [--x]")
    const char* summary;    // its line of the usage, after the option
    const char* extension;  // appended to the name DocName gives (".DOC")
    // The temporary files paludra.1 ... paludra.11 and the lock of the
    // folder; without them the run keeps what it needs in unnamed files.
    bool fixedTempFiles;
    // In debug mode the document is written under its name from the start,
    // so a failed run leaves what it wrote (a ZIP cut short shows nothing).
    bool debugDirect;
    Reading reading;
    // Writes the document into the run's document once the run has created
    // it: makes its writer, walks the help file, prints its debug figures
    // in its own words (or leaves them for the run to print once the
    // document is complete). Returns normally or through Fail.
    void (*convert)(WriterRun& run, const std::string& helpPath);
    // The document is a folder that convert builds and commits itself: the
    // run creates no document file.
    bool folder = false;
};

std::span<const Output> Outputs();
// The default document's row, and the row of a long option (nullptr for none).
const Output& DefaultOutput();
const Output* FindOutput(std::string_view option);

// Makes p a run for output: its reading and its temporary files.
void UseOutput(Paludra& p, const Output& output);
