// A document written under a private name in the folder of its final name,
// and moved onto that name only when it is complete: a run that fails
// leaves an earlier document of that name as it was, and no part of its own.
#pragma once

#include <cstdio>
#include <string>

class DocumentFile {
public:
    DocumentFile() = default;
    ~DocumentFile() { Discard(); }
    DocumentFile(const DocumentFile&) = delete;
    DocumentFile& operator=(const DocumentFile&) = delete;

    // Creates the private file beside the DOS-style name; false when that
    // cannot be done.
    bool Create(const std::string& dosName);
    FILE* stream() const { return stream_; }
    // Writes out, closes and renames the private file onto the final name;
    // false when any of it failed, and the private file is then removed.
    bool Commit();
    // Closes and removes the private file, unless committed.
    void Discard();

private:
    FILE* stream_ = nullptr;
    std::string private_, final_;
};
