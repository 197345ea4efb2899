// The document's container: a ZIP file (written by minizip over zlib) of
// parts, with the content types and relationships that Office Open XML
// packages carry. Parts are written one at a time, each as a stream; the
// relationship parts and [Content_Types].xml go last, so parts can be
// related and typed while the others are written.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "docx/deflate.h"
#include "docx/xml.h"

class Package final : public ByteSink {
public:
    // Writes the package into the stream that f holds, which stays the
    // caller's to close. The stream is looked up through f at every write,
    // so once the caller has closed it and set f to nullptr (a run that
    // ends early), the package's writes fail instead of reaching it.
    explicit Package(FILE* const& f);
    ~Package() override;
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    // False once any write failed; the package is then incomplete.
    bool ok() const { return ok_; }

    // A part of the given content type (empty: the default of its
    // extension), streamed: BeginPart, Write..., EndPart.
    // level is zlib's deflate level (the small parts take the default one).
    void BeginPart(const std::string& name, std::string_view contentType, int level = 6);
    // A large part, streamed the same way: deflated at the fastest level in
    // pieces on worker threads while the caller goes on writing. The ZIP
    // entry is an ordinary deflated one.
    void BeginBulkPart(const std::string& name, std::string_view contentType);
    void Write(const char* data, size_t n) override;
    void EndPart();

    // A span of the open bulk part written out of its order: what is
    // written from HoldBulk to PlaceHeld goes, compressed, to the file f
    // (the caller's); what is written from PlaceHeld to EndHeld comes before
    // it in the part, and EndHeld copies the held bytes from f, which the
    // caller has rewound since PlaceHeld, into the part after it. EndHeld
    // is false when the held bytes could not be written or read back.
    void HoldBulk(FILE* f);
    void PlaceHeld();
    bool EndHeld(FILE* f);
    // What is written from Divert(f) to Divert(nullptr) goes, as it is, to
    // the file f (the caller's), which the caller writes into the part
    // later; false when that failed.
    void Divert(FILE* f) { divert_ = f; }
    bool divertedOk() const { return divertOk_; }
    void AddPart(const std::string& name, std::string_view contentType, std::string_view bytes);
    // A part stored as it is, for data compressed already (PNG); then
    // Write..., EndPart.
    void BeginStoredPart(const std::string& name, std::string_view contentType);

    // The content type of every part whose name ends in .ext.
    void DefaultType(std::string_view ext, std::string_view contentType);

    // A relationship from the part source ("" for the package itself) to
    // target (relative to the source's folder, or a URI when external);
    // returns its id, rId1, rId2, ... for each source.
    std::string Relate(const std::string& source, std::string_view type, const std::string& target,
                       bool external = false);

    // Writes the relationship parts and the content types and closes the
    // ZIP; false when anything could not be written.
    bool Finish();

private:
    struct Relationship {
        std::string source, id, type, target;
        bool external;
    };
    struct Type {
        std::string key, contentType;  // extension, or /part name
    };

    // The compressed bytes of a bulk part, into its ZIP entry as they are.
    struct RawSink final : ByteSink {
        explicit RawSink(Package& p) : package(p) {}
        void Write(const char* data, size_t n) override;
        Package& package;
    };

    // Opens a ZIP entry: method 0 (stored) or Z_DEFLATED at level; raw when
    // the caller hands over bytes deflated already.
    void OpenEntry(const std::string& name, std::string_view contentType, int method, int level, bool raw);
    // Into the open ZIP entry: the part's bytes, or a bulk part's deflated ones.
    void WriteEntry(const char* data, size_t n);

    void* zip_ = nullptr;  // zipFile
    bool ok_ = true;
    bool inPart_ = false;
    RawSink raw_{*this};
    std::unique_ptr<ParallelDeflate> bulk_;  // of the open bulk part
    FILE* held_ = nullptr;                   // where its compressed bytes go meanwhile
    bool heldOk_ = true;
    FILE* divert_ = nullptr;                 // where the part's bytes go meanwhile, as they are
    bool divertOk_ = true;
    ParallelDeflate::Span before_, heldSpan_;  // of its input: all before what is written now, the held span
    std::vector<Relationship> rels_;
    std::vector<Type> defaults_, overrides_;
};
