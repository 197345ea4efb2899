// A bookshelf's contents in the DOCX document: after the table of contents,
// the set's books and topics at their levels, each topic a link to its
// place in this document or to its bookmark in another file's document.
#include <algorithm>

#include "docx/navigation.h"

namespace docx {

size_t Navigation::ShelfParagraphs() const {
    const model::Bookshelf* shelf = plan().shelf();
    return shelf ? shelf->lines.size() + 1 : 0;
}

void Navigation::WriteShelf(XmlOut& x, Package& package) {
    const model::Bookshelf* shelf = plan().shelf();
    if (!shelf) return;
    const std::string title = shelf->title.empty() ? std::string("Books") : Decoded(shelf->title);
    x.Raw("<w:sdt><w:sdtPr><w:alias w:val=\"Bookshelf\"/></w:sdtPr><w:sdtContent>"
          "<w:p><w:pPr><w:pStyle w:val=\"TOCHeading\"/></w:pPr><w:r><w:t xml:space=\"preserve\">")
        .Text(title)
        .Raw("</w:t></w:r></w:p>");
    const std::vector<model::Target>& targets = plan().shelfTargets();
    for (size_t k = 0; k < shelf->lines.size(); ++k) {
        const model::ShelfLine& line = shelf->lines[k];
        const int level = std::clamp(line.level, 1, model::kMaxHeadingLevel);
        std::string link;
        if (k < targets.size()) {
            const model::Target& t = targets[k];
            // A place of this document only where the text put its bookmark.
            const size_t place = t.kind == model::Target::Kind::Place ? plan().ContextPlace(t.hash) : 0;
            if (t.kind == model::Target::Kind::OtherFile)
                link = LinkTo(t, package);
            else if (t.kind == model::Target::Kind::Place && place != std::string::npos && PageOfPlace(place))
                link = "<w:hyperlink w:anchor=\"" + t.bookmark + "\">";
        }
        x.Raw("<w:p><w:pPr><w:pStyle w:val=\"TOC").Raw(std::to_string(level)).Raw("\"/></w:pPr>").Raw(link);
        x.Raw("<w:r><w:t xml:space=\"preserve\">").Text(Decoded(line.text)).Raw("</w:t></w:r>");
        if (!link.empty()) x.Raw("</w:hyperlink>");
        x.Raw("</w:p>");
    }
    x.Raw("</w:sdtContent></w:sdt>");
}

}  // namespace docx
