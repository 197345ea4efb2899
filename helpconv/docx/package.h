// The document's container: a ZIP file (written by minizip over zlib) of
// parts, with the content types and relationships that Office Open XML
// packages carry. Parts are written one at a time, each as a stream; the
// relationship parts and [Content_Types].xml go last, so parts can be
// related and typed while the others are written.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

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
    // level is zlib's deflate level: the large document part is written
    // with the fastest, the small parts with the default one.
    void BeginPart(const std::string& name, std::string_view contentType, int level = 6);
    void Write(const char* data, size_t n) override;
    void EndPart();
    void AddPart(const std::string& name, std::string_view contentType, std::string_view bytes);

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

    void* zip_ = nullptr;  // zipFile
    bool ok_ = true;
    bool inPart_ = false;
    std::vector<Relationship> rels_;
    std::vector<Type> defaults_, overrides_;
};
