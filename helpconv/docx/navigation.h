// Navigation of the DOCX document: the help model's headings as headings,
// its places as bookmarks, hotspots as links, a table of contents before the
// text and the keyword index after it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "docx/xml.h"
#include "model/navigation.h"
#include "topics/docwriter.h"

class Package;

namespace docx {

// The name of the DOCX document a help file named in a jump becomes.
std::string OtherDocument(const std::string& helpFile);

// The navigation plan as this document writes it: bookmarks, links (the
// relationships of links into other documents), the table of contents
// before the text and the keyword index after it.
class Navigation : public model::NavigationCursor {
public:
    Navigation(const model::NavigationPlan& plan, int codePage) : NavigationCursor(plan), codePage_(codePage) {}
    Navigation(const Navigation&) = delete;
    Navigation& operator=(const Navigation&) = delete;

    // What a hotspot leads to: the opening tag of its link, empty for none
    // (a macro; a target this file does not hold, which is counted).
    std::string LinkFor(const Hotspot& hotspot, Package& package);

    // The table of contents and the index, as body elements; the styles
    // they and the headings use.
    void WriteContents(XmlOut& x) const;
    void WriteIndex(XmlOut& x) const;
    static std::string Styles();

private:
    std::string Decoded(std::string_view bytes) const;

    int codePage_;
    std::map<std::string, std::string> external_;  // other documents' targets to relationship ids
};

}  // namespace docx
