/*
 * Turns a metafile into SVG by handing the drawing code a callback that makes UTF-8 of each string
 * according to the character set given with it.
 */
#include "html/metafilesvg.h"

#include <map>
#include <memory>
#include <span>

#include "model/codepage.h"
#include "pictures/svg.h"

namespace html {

std::string MetafileSvg(std::string_view wmf, int codePage) {
    std::map<int, std::unique_ptr<TextDecoder>> decoders;
    const pictures::TextDecode decode = [&](std::string_view bytes, uint8_t charset) {
        std::string out;
        if (charset == 2) {  // a Symbol font
            TextDecoder::AppendSymbol(bytes, out);
            return out;
        }
        // The ANSI and default sets are the help file's own code page.
        const int page = charset <= 1 ? codePage : CodePageOf(charset);
        // One decoder serves every string of its code page during a call, made when first needed
        // and reset after each string.
        std::unique_ptr<TextDecoder>& d = decoders[page];
        if (!d) d = std::make_unique<TextDecoder>(page);
        d->Append(bytes, out);
        d->Reset();
        return out;
    };
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(wmf.data()), wmf.size());
    return pictures::DrawMetafile(bytes, decode).svg;
}

}  // namespace html
