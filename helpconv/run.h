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

namespace html {
class SiteFolder;
}

// While it lives, a signal that ends the run also removes the site folder
// being built (see html::SiteFolder::RemovePartial).
class SignalledSite {
public:
    explicit SignalledSite(const html::SiteFolder& site);
    ~SignalledSite();
    SignalledSite(const SignalledSite&) = delete;
    SignalledSite& operator=(const SignalledSite&) = delete;

private:
    const html::SiteFolder* previous_;
};

// The name of the output o for a completed help file name: DocName's with
// the output's extension in place of ".DOC".
std::string OutputName(const Output& o, const std::string& filename, bool debug);
