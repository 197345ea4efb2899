// DOS file layer: DOS-style file names on a POSIX file system.
//
// A name may carry a drive prefix ("C:", dropped), "\" and "/" both separate
// directories, and every component that already exists is found without
// regard to case (an exact match wins). Files that are created (modes "w" and
// "a") keep their last component exactly as given, so WINHELP.DOC is created
// as WINHELP.DOC.
#pragma once

#include <cstdio>
#include <string>

struct Paludra;

// Host path for a DOS-style name. With create set, the last component is
// taken as it stands; otherwise it is matched like the directories.
std::string DosPath(const std::string& name, bool create = false);

// Opens a DOS-style name with an fopen mode; nullptr on failure.
FILE* DosOpen(const std::string& name, const char* mode);

// Reopens stream under a DOS-style name with another mode, as freopen does:
// the old stream is closed first (a write fault on it ends the run through
// Fail with "Can't write NAME!"), then name is opened. On failure stream is
// nullptr and the result is false; the caller reports it. The reopened
// stream gets a large buffer: the temporary files are read back whole.
bool DosReopen(Paludra& p, FILE*& stream, const std::string& name, const char* mode);

// Gives the freshly opened stream f a buffer of n bytes, larger than stdio's
// own, owned by the run so that it outlives the stream.
void DosBuffer(Paludra& p, FILE* f, size_t n);

// Closes stream if it is open and sets it to nullptr. Returns false when a
// write to it failed or the close itself failed (data did not reach the file).
bool DosClose(FILE*& stream);

// Deletes a file by DOS-style name (last component exact); a missing file is
// passed over silently.
void DosRemove(const std::string& name);

// True when name designates the file that the open stream f reads or writes.
bool DosIsFile(FILE* f, const std::string& name);
