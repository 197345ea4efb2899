// The bookshelves of a run of many help files to sites: once every file's
// run has ended, the contents files of the run's files that name other
// files of the run become one page, index.html beside the sites (see
// html/shelf.h), whose links lead only to pages the sites hold.
#pragma once

#include <string>
#include <vector>

struct RunSet;

// Writes the page for the bookshelves among the contents files of the
// run's files; built[k] tells whether the site of set.members[k] stands.
// line: what the summary says of it ("" when no contents file is a
// bookshelf). False when the page could not be written.
bool WriteBookshelves(const RunSet& set, const std::vector<bool>& built, int codePage, std::string& line);
