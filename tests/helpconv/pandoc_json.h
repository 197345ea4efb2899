// pandoc's reading of a DOCX (-t json) reduced to what navigation tests
// look at: the headings with their identifiers and the anchors inside them,
// the links with their text, and the text of every paragraph, in order.
#pragma once

#include <string>
#include <vector>

namespace pandocjson {

struct Heading {
    int level = 0;
    std::string id, text;
    std::vector<std::string> anchors;  // identifiers of spans inside it
};

struct Link {
    std::string target, text;
    int heading = -1;    // the heading it follows, -1 before the first
    int paragraph = -1;  // the paragraph it stands in (see paragraphs), -1 in a heading
};

struct Reading {
    bool ok = false;
    std::string error;
    std::vector<Heading> headings;
    std::vector<Link> links;
    std::vector<std::string> paragraphs;  // Para and Plain blocks
    std::vector<std::string> anchors;     // identifiers of spans anywhere

    // The heading whose identifier, or an anchor inside it, is target
    // ("#name"); -1 for none.
    int HeadingOf(const std::string& target) const;
};

Reading Read(const std::string& docx);

}  // namespace pandocjson
