// The table of documents.
#include "outputs.h"

#include <iterator>

#include "docx/convert.h"
#include "html/convert.h"
#include "paludra.h"
#include "worddoc/worddoc.h"

namespace {

// DefaultOutput takes the first row by position, so the row without an option must stay there.
constexpr Output kOutputs[] = {
    {nullptr, "", "", ".DOC", true, true, Reading::Word, ConvertToWord},
    {"--docx", " [--codepage NAME]", "Write the Office Open XML document", ".DOCX", false, false, Reading::Exact, ConvertToDocx},
    {"--html", " [--codepage NAME]", "Write a website: the folder HELPFILE with index.html", "", false, false,
     Reading::Exact, ConvertToHtml, true},
};

}  // namespace

std::span<const Output> Outputs() { return kOutputs; }

const Output& DefaultOutput() { return kOutputs[0]; }

const Output* FindOutput(std::string_view option) {
    // The default row is passed over: its option is null, and comparing a string_view with a null
    // pointer is undefined.
    for (const Output& o : kOutputs)
        if (o.option && option == o.option) return &o;
    return nullptr;
}

void UseOutput(Paludra& p, const Output& output) {
    // Both settings are assigned for either kind of row, so p keeps nothing of an earlier choice.
    p.FixedTempFiles = output.fixedTempFiles;
    p.ExactReading = output.reading == Reading::Exact;
}
