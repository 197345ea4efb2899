// Validation of a DOCX package against the Office Open XML Transitional
// schemas in tests/schemas/ooxml: every part is checked by its content type,
// in process with libxml2.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace docxschema {

// One schema violation (or a part that cannot be checked): the part's name,
// the line in it (0 when none applies) and libxml2's message.
struct Violation {
    std::string part;
    int line = 0;
    std::string message;
};

// Every violation in the package at path: each XML part is validated against
// the schema for its content type (WordprocessingML parts, relationships,
// core properties, [Content_Types].xml) and must have the root element that
// content type calls for; an XML part whose content type has no schema here,
// a part the package lists but lacks, and a package that cannot be read are
// violations too. Parts that are not XML (pictures) are not read.
std::vector<Violation> Violations(const std::string& path);

// Success when Violations(path) is empty; else a failure listing each one as
// "part:line: message".
testing::AssertionResult ValidateDocx(const std::string& path);

}  // namespace docxschema
