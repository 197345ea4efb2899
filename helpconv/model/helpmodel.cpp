// Reading the help model from the loaded system header, |FONT and the
// index parts.
#include "model/helpmodel.h"

#include <algorithm>
#include <cctype>

#include "model/codepage.h"
#include "paludra.h"
#include "pictures/pictures.h"
#include "pictures/pipeline.h"

namespace model {

namespace {

// The face the Word document takes for a family when the descriptor names
// none: Courier New for modern, Times New Roman for roman, else Arial.
const char* FamilyFace(uint8_t family) {
    return family == 1 ? "Courier New" : family == 2 ? "Times New Roman" : "Arial";
}

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

int32_t HelpModel::Twips(int32_t v, int unit) {
    if (unit != 10) return v;
    if (v > 0) return 10 * v - 5;
    if (v < 0) return 10 * v + 5;
    return 0;
}

std::string TrueTypeFace(const std::string& name) {
    static const struct {
        const char* legacy;
        const char* trueType;
    } successors[] = {
        {"helv", "Arial"},           {"helvetica", "Arial"},       {"ms sans serif", "Arial"},
        {"ms shell dlg", "Arial"},   {"tms rmn", "Times New Roman"}, {"times", "Times New Roman"},
        {"times roman", "Times New Roman"}, {"ms serif", "Times New Roman"}, {"courier", "Courier New"},
    };
    const std::string n = Lower(name);
    for (const auto& s : successors)
        if (n == s.legacy) return s.trueType;
    return name;
}

Face::Kind FaceKind(const std::string& name) {
    const std::string n = Lower(name);
    if (n == "symbol") return Face::Symbol;
    static const char* const dingbats[] = {"wingdings", "wingdings 2", "wingdings 3", "webdings",
                                           "marlett",   "mt extra",    "zapfdingbats", "monotype sorts"};
    for (const char* d : dingbats)
        if (n == d) return Face::Dingbats;
    return Face::Text;
}

void ReadHelpModel(Paludra& p, const std::string& helpPath, HelpModel& m) {
    Allocating(p);  // the face and format tables
    // |SYSTEM has been read: what it declares, or --codepage, names the
    // code page (Windows-1252 when this system cannot convert it).
    m.codePage = TextDecoder(TextCodePage(p)).codePage();
    m.eastAsian = MultiByteCodePage(m.codePage);
    m.languageId = p.container.LangId;
    const HelpFonts& fonts = p.container.fonts;
    m.unit = fonts.present && fonts.FacenamesOffset >= 12 ? 1 : 10;
    // Face names are in the help file's code page. Names read from inside
    // the table's own header (an offset of the names below its end) are
    // none; a name that is empty or holds control characters is none either,
    // and its descriptors take their family's face.
    TextDecoder names(m.codePage);
    constexpr int32_t kFontHeaderSize = 8;
    std::vector<bool> named;
    if (fonts.FacenamesOffset >= kFontHeaderSize) {
        for (const std::string& n : fonts.names) {
            Face f;
            names.Append(n, f.name);
            names.Reset();
            const bool sound = !f.name.empty() && std::none_of(f.name.begin(), f.name.end(), [](char c) {
                return uint8_t(c) < 0x20 || c == 0x7F;
            });
            named.push_back(sound);
            f.name = sound ? TrueTypeFace(f.name) : std::string();
            f.kind = FaceKind(f.name);
            m.faces.push_back(std::move(f));
        }
    }
    for (const hlp::FONTDESCRIPTOR& d : fonts.descriptors) {
        int face = d.FaceIndex() < named.size() && named[d.FaceIndex()] ? int(d.FaceIndex()) : -1;
        if (face < 0) {
            // No face of its own: the one of its family.
            const std::string name = FamilyFace(d.FontFamily);
            const auto it = std::find_if(m.faces.begin(), m.faces.end(), [&](const Face& f) { return f.name == name; });
            face = int(it - m.faces.begin());
            if (it == m.faces.end()) m.faces.push_back({name, Face::Text, d.FontFamily});
        }
        if (m.faces[size_t(face)].family == 0) m.faces[size_t(face)].family = d.FontFamily;
        CharFormat c;
        c.face = face;
        c.halfPoints = d.HalfPoints;
        c.bold = d.Attributes & 0x01;
        c.italic = d.Attributes & 0x02;
        c.underline = d.Attributes & 0x04;
        c.strike = d.Attributes & 0x08;
        c.doubleUnderline = d.Attributes & 0x10;
        c.smallCaps = d.Attributes & 0x20;
        std::copy(d.FGRGB, d.FGRGB + 3, c.rgb);
        m.formats.push_back(c);
    }
    if (!p.container.Title.empty()) {
        m.title.emplace();
        TextDecoder(m.codePage).Append(p.container.Title, *m.title);
    }

    m.navigation.Load(p, helpPath);
    m.topicPosBlockSize = m.navigation.topicPosBlockSize();
    m.pictureFiles = pictures::FindPictureFiles(p);
    m.pictureBudget = pictures::DecodeBudget(p.HelpFile);
}

}  // namespace model
