// A whole conversion into the DOCX document.
#pragma once

#include <string>

class WriterRun;

// Converts the open help file into the run's document stream:
// the topic walk with the DOCX writer, then the package's other parts.
// helpPath is the help file's name as opened, for its contents file.
// Ends the run through Fail when the document cannot be written; the
// caller closes the stream and commits the document.
void ConvertToDocx(WriterRun& run, const std::string& helpPath);
