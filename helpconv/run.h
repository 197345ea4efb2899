// Run control of the help converter: name rules shared by the run and tests.
#pragma once

#include <string>

struct Output;

// The help file name of a command-line argument: upper case, with ".HLP"
// appended when it holds no "." anywhere.
std::string CompleteHelpName(const std::string& arg);

// The document name for a completed help file name: the name without its
// last four characters (in debug mode with its last character replaced by
// "$"), then ".DOC", without drive and directory. Names too short for that
// rule use the part before their first "."; an empty result becomes NONAME.
std::string DocName(const std::string& filename, bool debug);

// The name of the output o for a completed help file name: DocName's with
// the output's extension in place of ".DOC".
std::string OutputName(const Output& o, const std::string& filename, bool debug);
