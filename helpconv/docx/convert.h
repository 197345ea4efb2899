// A whole conversion into the DOCX document.
#pragma once

#include <string>

struct Paludra;

// Converts the open help file into the run's document stream p.DocFile:
// the topic walk with the DOCX writer, then the package's other parts.
// helpPath is the help file's name as opened, for its contents file.
// Ends the run through Fail when the document cannot be written; the
// caller closes the stream and commits the document.
void ConvertToDocx(Paludra& p, const std::string& helpPath);
