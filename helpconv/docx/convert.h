// A whole conversion into the DOCX document.
#pragma once

#include "docx/output.h"

struct Paludra;

// Converts the open help file into file: the topic walk with the DOCX
// writer, then the package's other parts. Ends the run through Fail when
// the document cannot be written; the caller commits the file.
void ConvertToDocx(Paludra& p, DocumentFile& file);
