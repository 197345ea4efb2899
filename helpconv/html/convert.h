// A whole conversion into the HTML site.
#pragma once

#include <string>

class WriterRun;

// Converts the open help file into the site folder of the run's document
// name: the
// topic walk with the HTML writer, then the pages and files around it; the
// folder takes its name only when complete. helpPath is the help file's
// name as opened, for its contents file. Ends the run through Fail when the
// site cannot be written, leaving an earlier site as it was.
void ConvertToHtml(WriterRun& run, const std::string& helpPath);
// The same with so many threads writing pages (see HtmlWriter::PageWorkers).
void ConvertToHtml(WriterRun& run, const std::string& helpPath, int pageWorkers);
