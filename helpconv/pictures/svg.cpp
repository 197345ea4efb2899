// Playing the records of a placeable WMF into SVG markup: the device
// context (mapping, objects selected, text settings) is followed record by
// record, and each drawing record becomes an element in device pixels.
//
// Clipping is IntersectClipRect's rectangles. Not drawn (each is passed
// over, and counted as skipped): ExcludeClipRect, SelectClipRegion and the
// regions,
// raster operations other than copying (a bitmap or PatBlt with any other
// operation), the old device-dependent BitBlt and StretchBlt, run-length
// packed DIBs, pattern brushes (filled with grey), palettes (colours are
// taken as RGB), FloodFill, SetPixel, escapes, the opaque background of
// text without a rectangle, and the arc direction (always counterclockwise).
#include "pictures/svg.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "container/bytes.h"
#include "pictures/bitmap.h"
#include "pictures/dib.h"

namespace pictures {

namespace {

// A file shorter than the two headers together, 22 + 18 = 40 bytes, is turned away by Play before
// it reads a field. The size of the second header is also where the first record begins, so it
// must agree with the nine header words Play insists on.
constexpr size_t kPlaceableSize = 22, kHeaderSize = 18;
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
// Image draws nothing but kSrcCopy; the other three are the operations PatBlt knows, as they need
// no source bitmap. A record with any other code is counted as skipped.
constexpr uint32_t kSrcCopy = 0x00CC0020, kPatCopy = 0x00F00021, kWhiteness = 0x00FF0062, kBlackness = 0x00000042;
// Bounds the frame in Play as well as stroke widths and font sizes, so that an extreme scale in
// the file cannot yield an element of absurd size.
constexpr int kMostSide = 16384;  // device pixels of the drawing

// Record functions.
enum : uint16_t {
    // Record switches on these values, except kEof, at which Play stops before calling it. A
    // function added here needs a case in Record too, or it falls to the default there and is
    // counted as skipped.
    kEof = 0x0000, kSaveDc = 0x001E, kSetBkMode = 0x0102, kSetMapMode = 0x0103, kSetPolyFillMode = 0x0106,
    kRestoreDc = 0x0127, kSetTextAlign = 0x012E, kSelectObject = 0x012D, kDibCreatePatternBrush = 0x0142,
    kDeleteObject = 0x01F0, kCreatePatternBrush = 0x01F9, kSetBkColor = 0x0201, kSetTextColor = 0x0209,
    kSetWindowOrg = 0x020B, kSetWindowExt = 0x020C, kSetViewportOrg = 0x020D, kSetViewportExt = 0x020E,
    kOffsetWindowOrg = 0x020F, kOffsetViewportOrg = 0x0211, kLineTo = 0x0213, kMoveTo = 0x0214,
    kCreatePenIndirect = 0x02FA, kCreateFontIndirect = 0x02FB, kCreateBrushIndirect = 0x02FC,
    kCreatePalette = 0x00F7, kPolygon = 0x0324, kPolyline = 0x0325, kScaleWindowExt = 0x0410,
    kScaleViewportExt = 0x0412, kIntersectClipRect = 0x0416, kEllipse = 0x0418, kRectangle = 0x041B, kTextOut = 0x0521,
    kPolyPolygon = 0x0538, kRoundRect = 0x061C, kPatBlt = 0x061D, kCreateRegion = 0x06FF, kArc = 0x0817,
    kPie = 0x081A, kChord = 0x0830, kDibBitBlt = 0x0940, kExtTextOut = 0x0A32, kDibStretchBlt = 0x0B41,
    kSetDibToDev = 0x0D33, kStretchDib = 0x0F43,
};

// Records that change nothing this drawing shows.
bool Ignorable(uint16_t f) {
    // Record asks this for functions it has no case for. Those listed here pass silently, while
    // the rest raise the skipped count, so adding an entry changes what the caller is told about
    // the drawing's completeness.
    switch (f) {
    case 0x0104:  // SetROP2
    case 0x0107:  // SetStretchBltMode
    case 0x0108:  // SetTextCharExtra
    case 0x0231:  // SetMapperFlags
    case 0x0234:  // SelectPalette
    case 0x0035:  // RealizePalette
    case 0x020A:  // SetTextJustification
    case 0x0037:  // SetRelAbs
        return true;
    default:
        return false;
    }
}

// The defaults serve as the pen in force until the file selects one: solid, black, one pixel wide.
// Record keeps only the low four bits of the style word, so flags stored above them do not disturb
// the comparisons in Stroke.
struct Pen {
    uint16_t style = 0;  // 0 solid ... 5 none, 6 inside the frame
    int width = 0;       // logical units; 0 is one pixel
    uint32_t colour = 0;
};
// Until a brush is selected, shapes are filled solid white. The hatch counts only for style 2;
// colours keep red in the low byte, as Colour expects.
struct Brush {
    uint16_t style = 0;  // 0 solid, 1 none, 2 hatched, 3/5/6 a pattern
    uint32_t colour = 0xFFFFFF;
    uint16_t hatch = 0;
};
// The sign of the height matters: negative measures the characters, positive the whole cell, and
// Text scales the two differently. Escapement is in tenths of a degree, and family is an index
// into the generic family names in Text.
struct Font {
    int height = 12, escapement = 0, weight = 400;
    bool italic = false, underline = false, strike = false;
    uint8_t charset = 0, family = 0;
    std::string face;
};
// An entry of the object table. Kind None marks a free entry that Create may fill; for the other
// kinds at most the one member matching the kind holds a meaning, and Other merely occupies its
// place.
struct Object {
    enum class Kind : uint8_t { None, Pen, Brush, Font, Other } kind = Kind::None;
    Pen pen;
    Brush brush;
    Font font;
};

// SaveDc copies this struct whole and RestoreDc puts it back, so any setting a file can save and
// restore belongs here and not in Player. The selected objects are held by value, which keeps them
// usable after their table entry is deleted. Mode 8 as the default makes the extents set by Play
// count at once.
struct State {
    int mapMode = 8;
    double winX = 0, winY = 0, winW = 1, winH = 1;  // window origin and extent
    double vpX = 0, vpY = 0, vpW = 1, vpH = 1;      // viewport origin and extent
    Pen pen;
    Brush brush;
    Font font;
    uint32_t textColour = 0, bkColour = 0xFFFFFF;
    uint16_t bkMode = 2, textAlign = 0, fillMode = 1;
    double curX = 0, curY = 0;  // the current position, logical
    std::optional<std::array<double, 4>> clip;  // left, top, right, bottom in pixels; none: the picture
};

// Two decimals at most, with needless zeros cut: 3.50 gives "3.5", 4.00 gives "4", and -0.001,
// printed as "-0.00", ends as "0". Infinities and NaN become 0, since neither is a number SVG can
// read.
std::string Number(double v) {
    if (!std::isfinite(v)) v = 0;
    // The limit also keeps the text well inside the buffer: the longest result, "-1000000.00", has
    // 11 characters.
    v = std::clamp(v, -1e6, 1e6);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    // The zero-stripping above halts at the decimal point, so 100.00 becomes "100." and then "100"
    // without losing the zeros of the whole part.
    if (s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

// Windows colour values hold red in the lowest byte and SVG writes it first, so 0x000000FF becomes
// "#ff0000". The top byte is ignored. The buffer fits exactly seven characters and the closing
// zero.
std::string Colour(uint32_t c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", unsigned(c & 0xFF), unsigned((c >> 8) & 0xFF),
                  unsigned((c >> 16) & 0xFF));
    return buf;
}

// The length of the well-formed UTF-8 character at s[i] that XML can hold;
// 0 for a byte that starts none (a broken or overlong sequence, a
// surrogate, a control other than tab and line feed, U+FFFE and U+FFFF).
size_t XmlCharacter(std::string_view s, size_t i) {
    // Reading past the end gives 0, which is not a continuation byte, so a sequence cut off by the
    // end of the string fails the test in the loop with no length check of its own.
    const auto b = [&](size_t k) { return i + k < s.size() ? uint8_t(s[i + k]) : uint8_t(0); };
    const uint8_t c = b(0);
    if (c < 0x80) return c >= 0x20 || c == '\t' || c == '\n' ? 1 : 0;
    // Lead bytes 0xC0 and 0xC1 could only begin overlong two-byte forms, and 0x80 to 0xBF are
    // continuation bytes; they all get length 0 here. Longer overlong forms can't be told from the
    // first byte and are caught by the value test after the loop.
    const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (n == 0 || c > 0xF4) return 0;
    // Masks off the length bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. For C3 A9 this leaves 3, and the loop makes 3 << 6 | 0x29 = 0xE9.
    uint32_t cp = c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (b(k) & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) return 0;
    return n;
}

// XML character data or an attribute value (in double quotes); what XML
// cannot hold is dropped.
void AppendEscaped(std::string& out, std::string_view utf8) {
    for (size_t i = 0; i < utf8.size();) {
        // A refused byte is skipped alone, so reading picks up again at the next good character
        // after a broken sequence. Text that came through without a decoder therefore loses its
        // stray bytes and the markup stays well formed.
        const size_t n = XmlCharacter(utf8, i);
        if (n == 0) {
            ++i;
            continue;
        }
        switch (utf8[i]) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out.append(utf8.substr(i, n));
        }
        i += n;
    }
}

// Three bytes become four digits; a remainder of one or two bytes is padded with "=" to a full
// group. The single byte 0x4D gives digits 19 and 16, thus "TQ==".
void AppendBase64(std::string& out, const std::vector<uint8_t>& bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t i = 0;
    // The test adds to i and does not subtract from the size, because size() - 2 would wrap around
    // to a huge number for an empty or one-byte vector.
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
    }
    if (i + 1 == bytes.size()) {
        const uint32_t v = uint32_t(bytes[i]) << 16;
        out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8;
        out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], '='};
    }
}

// Plays one metafile. Play reads the headers and hands each record to Record, which changes the
// state s_, the object table or, through Shape, Text, ArcShape and Image, asks Emit for an
// element. Coordinates are turned into device pixels by X and Y at the moment an element is made,
// so later mapping changes leave earlier elements alone. Nothing is reset between drawings, so
// each needs a Player of its own.
class Player {
public:
    Player(const TextDecode& decode, const SvgLimits& limits) : decode_(decode), limits_(limits) {}

    SvgDrawing Play(std::span<const uint8_t> wmf);

private:
    // One record's parameters: words read in turn, zero past the end.
    struct Params {
        // The cursor and the word count belong to the same bytes. Since reads past the end yield
        // zero instead of failing, Record may read first and compare the count afterwards; a short
        // record shows up in that comparison alone.
        hlp::ByteCursor c;
        size_t words;
        int16_t i() { return c.i16(); }
        uint16_t u() { return c.u16(); }
        uint32_t u32() { return c.u32(); }
    };

    bool Record(uint16_t function, Params& p, std::span<const uint8_t> bytes);
    double X(double x, double y) const;
    double Y(double x, double y) const;
    double ScaleX() const;
    double ScaleY() const;
    void Isotropic(double& sx, double& sy) const;
    std::string Point(double x, double y) const { return Number(X(x, y)) + "," + Number(Y(x, y)); }
    std::string Stroke() const;
    std::string Fill();
    std::string Hatch(const Brush& b);
    void Shape(const std::string& element);
    void Emit(const std::string& markup);
    void Create(const Object& o);
    void Select(uint16_t index);
    void Text(double x, double y, std::string_view bytes, const int16_t* dx, size_t dxCount,
              std::optional<std::array<int16_t, 4>> opaque);
    void ArcShape(uint16_t function, Params& p);
    void Image(uint32_t rop, double x, double y, double w, double h, int sx, int sy, int sw, int sh,
               std::span<const uint8_t> dib);

    // Both are references to the caller's objects, which must outlive the Player. DrawMetafile
    // meets this by creating and using it within a single call.
    const TextDecode& decode_;
    const SvgLimits& limits_;
    State s_;
    std::vector<State> saved_;
    // Files name objects by their position here, so entries are emptied on deletion and never
    // erased; erasing one would shift the indices of those behind it.
    std::vector<Object> objects_;
    // Kept apart because an element may need a new pattern or clip path while the body is half
    // written. Both count towards the size limit in Emit, and Play joins them at the end.
    std::string defs_, body_;
    std::vector<std::string> hatches_;  // the patterns in defs_, by their key
    std::optional<std::array<double, 4>> grouped_;  // the clip of the open group, none when no group is open
    size_t clips_ = 0;  // clip paths in defs_
    bool full_ = false;  // the drawing reached its size limit
    SvgDrawing out_;
};

// Device x, y of a logical point: window to viewport, as the mapping mode says.
double Player::ScaleX() const {
    double sx = 1, sy = 1;
    Isotropic(sx, sy);
    return sx;
}
double Player::ScaleY() const {
    double sx = 1, sy = 1;
    Isotropic(sx, sy);
    return sy;
}

// Sets the signed pixels per logical unit of either axis for whatever mapping mode is in force,
// not just the isotropic one. The fixed modes come from units per inch at 96 dpi, so 1440 twips
// make 96 pixels, and ignore the extents.
void Player::Isotropic(double& sx, double& sy) const {
    switch (s_.mapMode) {
    case 1: sx = sy = 1; return;          // MM_TEXT: pixels
    case 2: sx = 96 / 254.0; break;       // MM_LOMETRIC
    case 3: sx = 96 / 2540.0; break;      // MM_HIMETRIC
    case 4: sx = 96 / 100.0; break;       // MM_LOENGLISH
    case 5: sx = 96 / 1000.0; break;      // MM_HIENGLISH
    case 6: sx = 96 / 1440.0; break;      // MM_TWIPS
    default:                              // 7 isotropic, 8 anisotropic
        // A zero window extent is replaced by 1 to avoid dividing by zero; files can set one with
        // a single record.
        sx = s_.vpW / (s_.winW == 0 ? 1 : s_.winW);
        sy = s_.vpH / (s_.winH == 0 ? 1 : s_.winH);
        if (s_.mapMode == 7) {
            // Mode 7 uses the smaller of the two scales for both axes but leaves each its
            // direction. With a viewport of 200 by 100 over a window of 100 by -100, the scales 2
            // and -1 become 1 and -1.
            const double m = std::min(std::fabs(sx), std::fabs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
        return;
    }
    sy = -sx;  // the fixed modes count y upwards
}

// With a window origin of 100, a window extent of 1000 and a viewport extent of 500 in mode 8, the
// logical x 300 lands at (300 - 100) * 0.5 = 100 pixels.
double Player::X(double x, double) const { return (x - s_.winX) * ScaleX() + s_.vpX; }
double Player::Y(double, double y) const { return (y - s_.winY) * ScaleY() + s_.vpY; }

std::string Player::Stroke() const {
    const Pen& p = s_.pen;
    if (p.style == 5) return " stroke=\"none\"";
    std::string a = " stroke=\"" + Colour(p.colour) + "\"";
    // The width follows the horizontal scale and never falls below a pixel, which also covers
    // width 0. A pen of 30 twips in mode 6 gives 2 pixels. One pixel is SVG's own default, so the
    // attribute is left out then.
    const double w = std::max(1.0, p.width * std::fabs(ScaleX()));
    if (w != 1) a += " stroke-width=\"" + Number(std::min(w, double(kMostSide))) + "\"";
    switch (p.style) {
    case 1: a += " stroke-dasharray=\"18,6\""; break;
    case 2: a += " stroke-dasharray=\"3,3\""; break;
    case 3: a += " stroke-dasharray=\"9,6,3,6\""; break;
    case 4: a += " stroke-dasharray=\"9,3,3,3,3,3\""; break;
    default: break;
    }
    return a;
}

// Returns the fill attributes of the current brush and never an empty string, which PatBlt relies
// on to tell a known operation from an unknown one. It isn't const because a hatched brush may add
// its pattern to defs_.
std::string Player::Fill() {
    const Brush& b = s_.brush;
    std::string a;
    switch (b.style) {
    case 0: a = " fill=\"" + Colour(b.colour) + "\""; break;
    case 1: a = " fill=\"none\""; break;
    case 2: a = " fill=\"url(#" + Hatch(b) + ")\""; break;
    default: a = " fill=\"#808080\""; break;  // pattern brushes
    }
    // Fill mode 1 is the alternate rule, SVG's evenodd. The other mode needs no attribute, as
    // nonzero is the SVG default.
    if (b.style != 1 && s_.fillMode == 1) a += " fill-rule=\"evenodd\"";
    return a;
}

// A hatched brush as a pattern of 8-pixel cells, its background the
// background colour where the background mode is opaque.
std::string Player::Hatch(const Brush& b) {
    // The key holds all that affects the look of the pattern. The background colour joins it only
    // in opaque mode, so transparent hatches made under different background colours share one
    // definition.
    const bool opaque = s_.bkMode == 2;
    const std::string key = std::to_string(b.hatch % 6) + Colour(b.colour) + (opaque ? Colour(s_.bkColour) : "");
    for (size_t k = 0; k < hatches_.size(); ++k)
        if (hatches_[k] == key) return "h" + std::to_string(k + 1);
    // Ids follow the position in hatches_, counted from 1, so "h3" is the third key. Keys must
    // therefore only ever be appended; removing or reordering them would make elements already
    // written point at the wrong pattern.
    hatches_.push_back(key);
    const std::string id = "h" + std::to_string(hatches_.size());
    static const char* const kLines[] = {
        "M0,4H8", "M4,0V8", "M0,0L8,8", "M0,8L8,0", "M0,4H8M4,0V8", "M0,0L8,8M0,8L8,0",
    };
    defs_ += "<pattern id=\"" + id + "\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\">";
    if (opaque) defs_ += "<rect width=\"8\" height=\"8\" fill=\"" + Colour(s_.bkColour) + "\"/>";
    // The remainder keeps a hatch value from the file inside the six entries of kLines; the key
    // above uses the same remainder, so hatch 7 and hatch 1 meet in one pattern.
    defs_ += std::string("<path d=\"") + kLines[b.hatch % 6] + "\" stroke=\"" + Colour(b.colour) + "\"/></pattern>";
    return id;
}

// An element, in a group clipped to the clip rectangle when there is one.
void Player::Emit(const std::string& markup) {
    if (full_) return;
    std::string group;
    if (s_.clip != grouped_) {
        if (grouped_) group = "</g>";
        if (s_.clip) {
            const auto& c = *s_.clip;
            const std::string id = "c" + std::to_string(++clips_);
            defs_ += "<clipPath id=\"" + id + "\"><rect x=\"" + Number(c[0]) + "\" y=\"" + Number(c[1]) +
                     "\" width=\"" + Number(c[2] - c[0]) + "\" height=\"" + Number(c[3] - c[1]) + "\"/></clipPath>";
            group += "<g clip-path=\"url(#" + id + ")\">";
        }
    }
    // The size is tested before the element is added, so the body never holds half an element. On
    // refusal grouped_ keeps its old value, which still describes the group open in body_, and
    // Play closes the tags correctly. Play's own closing tags come on top of the limit.
    if (body_.size() + defs_.size() + group.size() + markup.size() > limits_.bytes) {
        full_ = true;
        out_.damaged = true;
        return;
    }
    grouped_ = s_.clip;
    body_ += group + markup;
}

// A closed shape drawn with the pen and filled with the brush.
void Player::Shape(const std::string& element) {
    // The element arrives as an unclosed tag that the attributes and the slash complete. Testing
    // full_ first spares the call to Fill, which could otherwise go on adding patterns to defs_
    // after the limit is reached.
    if (!full_) Emit(element + Fill() + Stroke() + "/>");
}

void Player::Create(const Object& o) {
    // A new object takes the lowest free entry; a full table drops it.
    for (Object& slot : objects_) {
        // Files count on this order: they don't store an index on creation but assume the lowest
        // free one. After objects 0 to 3 are made and 1 is deleted, the next creation is object 1.
        if (slot.kind == Object::Kind::None) {
            slot = o;
            return;
        }
    }
    if (objects_.size() < limits_.objects) objects_.push_back(o);
}

// Copies the object into the state. An index beyond the table, a free entry or one of kind Other
// leaves the current pen, brush and font as they were.
void Player::Select(uint16_t index) {
    if (index >= objects_.size()) return;
    const Object& o = objects_[index];
    if (o.kind == Object::Kind::Pen) s_.pen = o.pen;
    if (o.kind == Object::Kind::Brush) s_.brush = o.brush;
    if (o.kind == Object::Kind::Font) s_.font = o.font;
}

void Player::Text(double x, double y, std::string_view bytes, const int16_t* dx, size_t dxCount,
                  std::optional<std::array<int16_t, 4>> opaque) {
    const Font& f = s_.font;
    // The rectangle goes out before the text so that it lies behind it, and before the test for
    // empty text, since a record without characters may still serve to fill a rectangle.
    if (opaque) {
        const auto& r = *opaque;
        const double l = X(r[0], r[1]), t = Y(r[0], r[1]), rr = X(r[2], r[3]), b = Y(r[2], r[3]);
        Emit("<rect x=\"" + Number(std::min(l, rr)) + "\" y=\"" + Number(std::min(t, b)) + "\" width=\"" +
             Number(std::fabs(rr - l)) + "\" height=\"" + Number(std::fabs(b - t)) + "\" fill=\"" +
             Colour(s_.bkColour) + "\"/>");
    }
    while (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
    if (bytes.empty()) return;
    const std::string text = decode_ ? decode_(bytes, f.charset) : std::string(bytes);
    // A height below zero is the characters' em; above it the cell's, of
    // which the em is most.
    const double size = std::max(1.0, std::fabs(f.height * ScaleY()) * (f.height > 0 ? 0.85 : 1.0));
    // Bit 0 of the alignment tells the text to start at the current position, the one MoveTo and
    // LineTo maintain, in place of the point in the record.
    const bool updateCp = s_.textAlign & 1;
    if (updateCp) {
        x = s_.curX;
        y = s_.curY;
    }
    const double px = X(x, y), py = Y(x, y);
    std::string e = "<text x=\"" + Number(px);
    // Each character at its own advance, where the bytes are one character each.
    size_t characters = 0;
    for (const char c : text) characters += (uint8_t(c) & 0xC0) != 0x80;
    // The advances are per byte of the record while the x list is per character of the decoded
    // text, so they can be used only where the two counts agree. Double-byte text fails this and
    // gets the single starting x. Trailing zeros were removed above, so there may be more advances
    // than bytes left.
    if (dx && dxCount >= bytes.size() && characters == bytes.size() && characters > 1) {
        double at = x;
        for (size_t k = 1; k < characters; ++k) {
            // Sums in logical units and maps each sum, so rounding doesn't pile up along the line.
            // From x = 10 with advances 5 and 7 the characters stand at 10, 15 and 22 before
            // mapping.
            at += dx[k - 1];
            e += " " + Number(X(at, y));
        }
    }
    e += "\" y=\"" + Number(py) + "\" font-size=\"" + Number(std::min(size, double(kMostSide))) + "\"";
    std::string face;
    // The name is put between single quotes inside the attribute, so quotes, backslashes and the
    // separators of a font list are removed here; the XML characters are left to AppendEscaped.
    for (const char c : f.face)
        if (c != '\'' && c != '\\' && c != ',' && c != ';' && c != '(' && c != ')') face += c;
    static const char* const kGeneric[] = {"sans-serif", "serif", "sans-serif", "monospace", "cursive", "fantasy"};
    e += " font-family=\"";
    if (!face.empty()) {
        AppendEscaped(e, "'" + face + "',");
    }
    e += std::string(kGeneric[f.family < 6 ? f.family : 0]) + "\"";
    // SVG is given a multiple of 100 from 100 to 900: 650 is rounded down to 600, and 50 becomes 0
    // and is then raised to 100. Weight 0 means no preference and 400 is the default, so neither
    // is written.
    if (f.weight > 0 && f.weight != 400) e += " font-weight=\"" + std::to_string(std::clamp(f.weight / 100 * 100, 100, 900)) + "\"";
    if (f.italic) e += " font-style=\"italic\"";
    if (f.underline || f.strike)
        e += std::string(" text-decoration=\"") + (f.underline ? "underline" : "") + (f.underline && f.strike ? " " : "") +
             (f.strike ? "line-through" : "") + "\"";
    e += " fill=\"" + Colour(s_.textColour) + "\"";
    // Two independent fields of the alignment word. Horizontally 6 is centred, 2 is right and 0 is
    // left, SVG's default. Vertically 0 is the top and 8 the bottom of the text; the baseline, 24,
    // is where SVG places text by itself.
    const uint16_t h = s_.textAlign & 6, v = s_.textAlign & 24;
    if (h == 6) e += " text-anchor=\"middle\"";
    else if (h == 2) e += " text-anchor=\"end\"";
    if (v == 0) e += " dominant-baseline=\"text-before-edge\"";
    else if (v == 8) e += " dominant-baseline=\"text-after-edge\"";
    if (f.escapement != 0) {
        // Tenths of a degree counterclockwise as the page shows it; SVG turns clockwise.
        e += " transform=\"rotate(" + Number(-f.escapement / 10.0) + " " + Number(px) + " " + Number(py) + ")\"";
    }
    e += " xml:space=\"preserve\">";
    AppendEscaped(e, text);
    Emit(e + "</text>");
}

// Arc, chord and pie: their bounding box, then the points the radials from
// its centre pass through at the start and the end, counterclockwise.
void Player::ArcShape(uint16_t function, Params& p) {
    // Parameters are stored last argument first, so the end point comes before the start point and
    // y before x. The declarations in this order are the parsing; rearranging them would change
    // the meaning of the words read.
    const int16_t yEnd = p.i(), xEnd = p.i(), yStart = p.i(), xStart = p.i();
    const int16_t bottom = p.i(), right = p.i(), top = p.i(), left = p.i();
    const double l = X(left, top), t = Y(left, top), r = X(right, bottom), b = Y(right, bottom);
    const double cx = (l + r) / 2, cy = (t + b) / 2, rx = std::fabs(r - l) / 2, ry = std::fabs(b - t) / 2;
    // A flat box has no arc to draw, and angle below would divide by zero.
    if (rx == 0 || ry == 0) return;
    // Dividing by the radii first gives the angle in the ellipse's own parameter, so that rx * cos
    // and ry * sin yield the point where the radial crosses the ellipse. The plain angle would
    // miss that point whenever the radii differ.
    const auto angle = [&](double x, double y) { return std::atan2((Y(x, y) - cy) / ry, (X(x, y) - cx) / rx); };
    const double a0 = angle(xStart, yStart), a1 = angle(xEnd, yEnd);
    // Counterclockwise in logical space: on the page where the mapping
    // does not mirror, the other way where it does.
    const bool mirrored = ScaleX() * ScaleY() < 0;
    const double pi2 = 2 * M_PI;
    // Device y grows downwards, so angles here increase clockwise on the page and a
    // counterclockwise arc runs from a0 down to a1. From 0 to -pi/2 is a quarter turn; with the
    // ends swapped the difference is -pi/2, which the double fmod brings to 3 pi/2, a large arc.
    double span = mirrored ? a1 - a0 : a0 - a1;
    span = std::fmod(std::fmod(span, pi2) + pi2, pi2);
    // Equal directions for start and end mean the full ellipse, not an empty arc.
    if (span == 0) span = pi2;
    const double sx = cx + rx * std::cos(a0), sy = cy + ry * std::sin(a0);
    const double ex = cx + rx * std::cos(a1), ey = cy + ry * std::sin(a1);
    const std::string sweep = mirrored ? "1" : "0";
    std::string d = "M" + Number(sx) + "," + Number(sy);
    const std::string radii = "A" + Number(rx) + "," + Number(ry) + " 0 ";
    if (span >= pi2) {  // the whole ellipse, in two halves
        // SVG draws nothing for an arc whose ends coincide, so the full turn goes by way of the
        // point opposite the start.
        const double mx = cx - (sx - cx), my = cy - (sy - cy);
        d += radii + "1," + sweep + " " + Number(mx) + "," + Number(my) + radii + "1," + sweep + " " + Number(sx) +
             "," + Number(sy);
    } else {
        d += radii + (span > M_PI ? "1," : "0,") + sweep + " " + Number(ex) + "," + Number(ey);
    }
    if (function == kArc) {
        Emit("<path d=\"" + d + "\" fill=\"none\"" + Stroke() + "/>");
        return;
    }
    // Puts the centre in front and turns the leading M of the arc's start into a line to it. The Z
    // added below then leads back to the centre for a pie, and straight from end to start for a
    // chord.
    if (function == kPie) d = "M" + Number(cx) + "," + Number(cy) + "L" + d.substr(1);
    Shape("<path d=\"" + d + "Z\"");
}

// A bitmap of a record, drawn into its destination rectangle: its source
// rectangle of the DIB, as an embedded PNG.
void Player::Image(uint32_t rop, double x, double y, double w, double h, int sx, int sy, int sw, int sh,
                   std::span<const uint8_t> dib) {
    if (rop != kSrcCopy) {  // masks and the other raster operations are not drawn
        ++out_.skipped;
        return;
    }
    Bitmap bitmap;
    Picture png;
    if (ReadDib(dib, bitmap) != Refusal::None || EncodePng(bitmap, png) != Refusal::None) {
        ++out_.skipped;
        return;
    }
    const double l = X(x, y), t = Y(x, y), r = X(x + w, y + h), b = Y(x + w, y + h);
    // An unusable source size means the whole bitmap. A nested svg element with an empty viewBox
    // would show nothing.
    if (sw <= 0 || sh <= 0) {
        sw = int(bitmap.width);
        sh = int(bitmap.height);
        sx = sy = 0;
    }
    // The source's y counts from the DIB's bottom row.
    const int fromTop = int(bitmap.height) - sy - sh;
    // The nested svg does the cropping and the stretching: its viewBox selects the source
    // rectangle in bitmap pixels, and without a preserved aspect ratio that rectangle fills the
    // destination exactly.
    std::string e = "<svg x=\"" + Number(std::min(l, r)) + "\" y=\"" + Number(std::min(t, b)) + "\" width=\"" +
                    Number(std::fabs(r - l)) + "\" height=\"" + Number(std::fabs(b - t)) + "\" viewBox=\"" +
                    std::to_string(sx) + " " + std::to_string(fromTop) + " " + std::to_string(sw) + " " +
                    std::to_string(sh) + "\" preserveAspectRatio=\"none\">";
    std::string flip;
    // SVG allows no negative width, so a destination that runs leftwards is drawn by mirroring the
    // image about the middle of the source rectangle. With sx = 10 and sw = 20, x becomes 40 - x,
    // so 10 and 30 change places and the same columns stay in view. The next line does so for
    // rows.
    if (r < l) flip += "translate(" + std::to_string(2 * sx + sw) + " 0) scale(-1 1)";
    if (b < t) flip += (flip.empty() ? "" : " ") + std::string("translate(0 ") + std::to_string(2 * fromTop + sh) + ") scale(1 -1)";
    e += "<image width=\"" + std::to_string(bitmap.width) + "\" height=\"" + std::to_string(bitmap.height) + "\"";
    if (!flip.empty()) e += " transform=\"" + flip + "\"";
    e += " preserveAspectRatio=\"none\" xlink:href=\"data:image/png;base64,";
    AppendBase64(e, png.bytes);
    Emit(e + "\"/></svg>");
}

// One record; false when its parameters do not fit it (the drawing ends).
bool Player::Record(uint16_t function, Params& p, std::span<const uint8_t> bytes) {
    const size_t words = p.words;
    // Many cases below store their values before this test. A short record may then leave zeros in
    // the state, which has no effect on the picture, as false makes Play stop at that record.
    const auto need = [&](size_t n) { return words >= n; };
    switch (function) {
    case kSaveDc:
        // Beyond the limit a save is dropped without ending the drawing.
        if (saved_.size() < limits_.saved) saved_.push_back(s_);
        return true;
    case kRestoreDc: {
        // A negative count goes back that many states; a positive one to that state.
        const int16_t n = p.i();
        // With three states saved, -1 restores the last and keeps two, while 1 restores the first
        // and keeps none. A count of 0 or one that reaches past the saved states changes nothing.
        size_t keep = saved_.size();
        if (n < 0 && size_t(-int(n)) <= saved_.size()) keep = saved_.size() - size_t(-int(n));
        else if (n > 0 && size_t(n) <= saved_.size()) keep = size_t(n) - 1;
        else return true;
        s_ = saved_[keep];
        saved_.resize(keep);
        return true;
    }
    case kSetBkMode: s_.bkMode = p.u(); return need(1);
    // The clamp confines the mode to the values Isotropic distinguishes; anything above 8 acts as
    // anisotropic.
    case kSetMapMode: s_.mapMode = std::clamp<int>(p.u(), 1, 8); return need(1);
    case kSetPolyFillMode: s_.fillMode = p.u(); return need(1);
    case kSetTextAlign: s_.textAlign = p.u(); return need(1);
    case kSetBkColor: s_.bkColour = p.u32(); return need(2);
    case kSetTextColor: s_.textColour = p.u32(); return need(2);
    case kSetWindowOrg: s_.winY = p.i(); s_.winX = p.i(); return need(2);
    case kSetWindowExt: s_.winH = p.i(); s_.winW = p.i(); return need(2);
    case kSetViewportOrg: s_.vpY = p.i(); s_.vpX = p.i(); return need(2);
    case kSetViewportExt: s_.vpH = p.i(); s_.vpW = p.i(); return need(2);
    case kOffsetWindowOrg: s_.winY += p.i(); s_.winX += p.i(); return need(2);
    case kOffsetViewportOrg: s_.vpY += p.i(); s_.vpX += p.i(); return need(2);
    case kScaleWindowExt:
    case kScaleViewportExt: {
        // yDenom, yNum, xDenom, xNum
        const int16_t yd = p.i(), yn = p.i(), xd = p.i(), xn = p.i();
        // A zero denominator leaves the extents untouched but is no damage, while a short record
        // is; hence the return value is the length test again.
        if (!need(4) || yd == 0 || xd == 0) return need(4);
        double& w = function == kScaleWindowExt ? s_.winW : s_.vpW;
        double& h = function == kScaleWindowExt ? s_.winH : s_.vpH;
        // Multiplying before dividing keeps fractions: 100 scaled by 3 over 2 becomes 150. The
        // bound stops a long run of scaling records from growing the extent without end.
        w = std::clamp(w * xn / xd, -1e6, 1e6);
        h = std::clamp(h * yn / yd, -1e6, 1e6);
        return true;
    }
    case kIntersectClipRect: {
        const int16_t bottom = p.i(), right = p.i(), top = p.i(), left = p.i();
        if (!need(4)) return false;
        // The clip is held in device pixels, so mapping records that follow do not move it. The
        // corners are sorted because the mapping may flip either axis.
        const double l = X(left, top), t = Y(left, top), r = X(right, bottom), b = Y(right, bottom);
        std::array<double, 4> c{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
        if (s_.clip) {
            const auto& o = *s_.clip;
            c = {std::max(c[0], o[0]), std::max(c[1], o[1]), std::min(c[2], o[2]), std::min(c[3], o[3])};
            // Rectangles that do not meet would give a negative width. For 0 to 10 and 20 to 30
            // the intersection runs from 20 to 10, and the right edge is moved to 20: an empty
            // clip, which hides what follows.
            c[2] = std::max(c[2], c[0]);
            c[3] = std::max(c[3], c[1]);
        }
        s_.clip = c;
        return true;
    }
    case kMoveTo: s_.curY = p.i(); s_.curX = p.i(); return need(2);
    case kLineTo: {
        const int16_t y = p.i(), x = p.i();
        if (!need(2)) return false;
        // A pen that draws nothing still moves the current position. The position is updated after
        // the element is made, as the line starts from the old one.
        if (s_.pen.style != 5)
            Emit("<path d=\"M" + Point(s_.curX, s_.curY) + "L" + Point(x, y) + "\" fill=\"none\"" + Stroke() + "/>");
        s_.curX = x;
        s_.curY = y;
        return true;
    }
    case kPolygon:
    case kPolyline: {
        const uint16_t n = p.u();
        // The count is widened to size_t before doubling, and three points need 7 words. Fewer
        // than two points are valid but draw nothing.
        if (!need(1 + 2 * size_t(n))) return false;
        if (n < 2) return true;
        std::string d = "<path d=\"M";
        for (uint16_t k = 0; k < n; ++k) {
            // Points in a list are stored x first, unlike the reversed parameters of the other
            // records.
            const int16_t x = p.i(), y = p.i();
            d += (k ? " " : "") + Point(x, y);
        }
        if (function == kPolyline) Emit(d + "\" fill=\"none\"" + Stroke() + "/>");
        else Shape(d + "Z\"");
        return true;
    }
    case kPolyPolygon: {
        const uint16_t polygons = p.u();
        // Checked in two steps: the counts must be present before they are read and summed, and
        // the sum then shows whether all the points are there too.
        if (!need(1 + size_t(polygons))) return false;
        std::vector<uint16_t> counts(polygons);
        size_t points = 0;
        for (uint16_t& c : counts) points += (c = p.u());
        if (!need(1 + size_t(polygons) + 2 * points)) return false;
        // All polygons go into one path, each closed by its own Z, so that the fill rule works
        // across them and an inner polygon can cut a hole in an outer one.
        std::string d = "<path d=\"";
        for (const uint16_t c : counts) {
            for (uint16_t k = 0; k < c; ++k) {
                const int16_t x = p.i(), y = p.i();
                d += (k ? " " : "M") + Point(x, y);
            }
            if (c) d += "Z";
        }
        Shape(d + "\"");
        return true;
    }
    case kRectangle:
    case kEllipse:
    case kRoundRect: {
        int16_t rh = 0, rw = 0;
        if (function == kRoundRect) {
            // The corner's height and width precede the box in the record. They are the full size
            // of the corner ellipse, so half of each is SVG's radius.
            rh = p.i();
            rw = p.i();
        }
        const int16_t bottom = p.i(), right = p.i(), top = p.i(), left = p.i();
        if (!need(function == kRoundRect ? 6 : 4)) return false;
        const double l = X(left, top), t = Y(left, top), r = X(right, bottom), b = Y(right, bottom);
        const double x = std::min(l, r), y = std::min(t, b), w = std::fabs(r - l), h = std::fabs(b - t);
        if (function == kEllipse) {
            Shape("<ellipse cx=\"" + Number(x + w / 2) + "\" cy=\"" + Number(y + h / 2) + "\" rx=\"" + Number(w / 2) +
                  "\" ry=\"" + Number(h / 2) + "\"");
            return true;
        }
        std::string e = "<rect x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" width=\"" + Number(w) + "\" height=\"" +
                        Number(h) + "\"";
        if (function == kRoundRect)
            e += " rx=\"" + Number(std::fabs(rw * ScaleX()) / 2) + "\" ry=\"" + Number(std::fabs(rh * ScaleY()) / 2) + "\"";
        Shape(e);
        return true;
    }
    case kArc:
    case kChord:
    case kPie:
        if (!need(8)) return false;
        ArcShape(function, p);
        return true;
    case kPatBlt: {
        const uint32_t rop = p.u32();
        const int16_t h = p.i(), w = p.i(), y = p.i(), x = p.i();
        if (!need(6)) return false;
        std::string fill;
        if (rop == kPatCopy) fill = Fill();
        else if (rop == kWhiteness) fill = " fill=\"#ffffff\"";
        else if (rop == kBlackness) fill = " fill=\"#000000\"";
        // An empty string here means that none of the three operations matched.
        if (fill.empty()) {
            ++out_.skipped;
            return true;
        }
        const double l = X(x, y), t = Y(x, y), r = X(x + w, y + h), b = Y(x + w, y + h);
        Emit("<rect x=\"" + Number(std::min(l, r)) + "\" y=\"" + Number(std::min(t, b)) + "\" width=\"" +
             Number(std::fabs(r - l)) + "\" height=\"" + Number(std::fabs(b - t)) + "\"" + fill + "/>");
        return true;
    }
    case kTextOut: {
        const uint16_t n = p.u();
        // The string is padded to whole words and the position follows it: 5 characters take 3
        // words, so the record needs 1 + 3 + 2 = 6. The length test must precede the string_view,
        // which points straight into the record.
        const size_t stringWords = (size_t(n) + 1) / 2;
        if (!need(1 + stringWords + 2)) return false;
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()) + 2, n);
        p.c.skip(2 * stringWords);
        const int16_t y = p.i(), x = p.i();
        Text(x, y, text, nullptr, 0, std::nullopt);
        return true;
    }
    case kExtTextOut: {
        const int16_t y = p.i(), x = p.i();
        const int16_t count = p.i();
        const uint16_t options = p.u();
        if (!need(4) || count < 0) return false;
        std::optional<std::array<int16_t, 4>> opaque;
        // Byte offset of the string in the parameters: 8 after the four fixed words, or 16 when a
        // rectangle lies between. With 0x0004 alone the rectangle is read just to step over it.
        size_t at = 8;
        if (options & 0x0006) {  // ETO_OPAQUE, ETO_CLIPPED: a rectangle follows
            if (!need(8)) return false;
            std::array<int16_t, 4> r{};
            for (int16_t& v : r) v = p.i();  // left, top, right, bottom
            if (options & 0x0002) opaque = r;
            at += 8;
        }
        const size_t stringBytes = (size_t(count) + 1) / 2 * 2;
        if (at + size_t(count) > 2 * words) return false;
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()) + at, size_t(count));
        // The advances, when the record holds them.
        std::vector<int16_t> dx;
        // The advances start after the padded string. For 5 characters at offset 8 the string ends
        // at 14 with its padding and the advances fill 10 bytes up to 24. If any of them is
        // missing, none is used and the text gets its natural spacing.
        if (at + stringBytes + 2 * size_t(count) <= 2 * words) {
            hlp::ByteCursor d(bytes.data() + at + stringBytes, 2 * size_t(count));
            for (int16_t k = 0; k < count; ++k) dx.push_back(d.i16());
        }
        Text(x, y, text, dx.empty() ? nullptr : dx.data(), dx.size(), opaque);
        return true;
    }
    case kCreatePenIndirect: {
        Object o;
        o.kind = Object::Kind::Pen;
        o.pen.style = p.u() & 0x0F;
        o.pen.width = p.i();
        p.i();  // the width's y: unused
        o.pen.colour = p.u32();
        if (!need(5)) return false;
        Create(o);
        return true;
    }
    case kCreateBrushIndirect: {
        Object o;
        o.kind = Object::Kind::Brush;
        o.brush.style = p.u();
        o.brush.colour = p.u32();
        o.brush.hatch = p.u();
        if (!need(4)) return false;
        Create(o);
        return true;
    }
    case kCreateFontIndirect: {
        Object o;
        o.kind = Object::Kind::Font;
        Font& f = o.font;
        f.height = p.i();
        p.i();  // width
        f.escapement = p.i();
        p.i();  // orientation
        f.weight = p.i();
        // Nine words are the five read so far and eight single bytes. The test has to come before
        // the bytes are read through the pointer, and it keeps 2 * words - 18 below from wrapping
        // around.
        if (!need(9)) return false;
        const uint8_t* b = bytes.data() + 10;
        f.italic = b[0];
        f.underline = b[1];
        f.strike = b[2];
        f.charset = b[3];
        // The family is the upper half of the byte; the lower half holds the pitch.
        f.family = uint8_t(b[7] >> 4);
        // The face name: up to 32 bytes, to its zero, in the font's character set.
        const size_t room = std::min<size_t>(32, 2 * words - 18);
        std::string_view face(reinterpret_cast<const char*>(b + 8), room);
        face = face.substr(0, face.find('\0'));
        // Charset 2 is the symbol set, which applies to the text drawn with the font; the name
        // itself is ordinary text and is decoded as charset 0.
        f.face = decode_ && !face.empty() ? decode_(face, f.charset == 2 ? 0 : f.charset) : std::string(face);
        // The cut may fall inside a UTF-8 character; AppendEscaped drops the broken remainder when
        // the name is written.
        if (f.face.size() > 64) f.face.resize(64);
        Create(o);
        return true;
    }
    case kCreatePalette:
    case kCreatePatternBrush:
    case kDibCreatePatternBrush:
    case kCreateRegion: {
        // Take their entries, so the indices of later objects stay right.
        Object o;
        o.kind = Object::Kind::Other;
        if (function == kCreatePatternBrush || function == kDibCreatePatternBrush) {
            // Pattern brushes become real brushes of style 3, so that selecting one replaces the
            // current brush and Fill paints its grey.
            o.kind = Object::Kind::Brush;
            o.brush.style = 3;
        }
        Create(o);
        return true;
    }
    case kSelectObject: Select(p.u()); return need(1);
    case kDeleteObject: {
        const uint16_t n = p.u();
        // Frees the entry for the next creation. The state keeps its own copy, so an object
        // deleted while selected goes on being used.
        if (n < objects_.size()) objects_[n] = Object();
        return need(1);
    }
    case kStretchDib: {
        const uint32_t rop = p.u32();
        p.u();  // colour usage: the DIB's table holds RGB colours
        const int16_t sh = p.i(), sw = p.i(), sy = p.i(), sx = p.i(), dh = p.i(), dw = p.i(), dy = p.i(), dx = p.i();
        if (!need(11)) return false;
        // The bitmap starts after the 11 words just read, hence 22 bytes. The offsets 20, 16 and
        // 18 in the cases that follow match their own word counts of 10, 8 and 9 in the same way.
        Image(rop, dx, dy, dw, dh, sx, sy, sw, sh, bytes.subspan(22));
        return true;
    }
    case kDibStretchBlt: {
        if (words == 10 + 1) {  // no bitmap: a pattern operation
            ++out_.skipped;
            return true;
        }
        const uint32_t rop = p.u32();
        const int16_t sh = p.i(), sw = p.i(), sy = p.i(), sx = p.i(), dh = p.i(), dw = p.i(), dy = p.i(), dx = p.i();
        if (!need(10)) return false;
        Image(rop, dx, dy, dw, dh, sx, sy, sw, sh, bytes.subspan(20));
        return true;
    }
    case kDibBitBlt: {
        if (words == 8 + 1) {
            ++out_.skipped;
            return true;
        }
        const uint32_t rop = p.u32();
        const int16_t sy = p.i(), sx = p.i(), h = p.i(), w = p.i(), dy = p.i(), dx = p.i();
        if (!need(8)) return false;
        Image(rop, dx, dy, w, h, sx, sy, w, h, bytes.subspan(16));
        return true;
    }
    case kSetDibToDev: {
        p.u();  // colour usage
        p.u();  // scan count
        p.u();  // start scan: the record's DIB holds the scans drawn
        const int16_t sy = p.i(), sx = p.i(), h = p.i(), w = p.i(), dy = p.i(), dx = p.i();
        if (!need(9)) return false;
        // Device pixels, one to one: the logical size of so many pixels.
        const double lw = w / (ScaleX() == 0 ? 1 : ScaleX()), lh = h / (ScaleY() == 0 ? 1 : ScaleY());
        Image(kSrcCopy, dx, dy, lw, lh, sx, sy, w, h, bytes.subspan(18));
        return true;
    }
    default:
        if (!Ignorable(function)) ++out_.skipped;  // not drawn: see the list at the top
        return true;
    }
}

SvgDrawing Player::Play(std::span<const uint8_t> wmf) {
    hlp::ByteCursor head(wmf.data(), wmf.size());
    // Every refusal in the headers returns out_ with its markup still empty, which sets it apart
    // from a damaged drawing, where the elements made so far are kept.
    if (wmf.size() < kPlaceableSize + kHeaderSize || head.u32() != kPlaceableKey) return out_;
    head.u16();  // handle
    const int16_t left = head.i16(), top = head.i16(), right = head.i16(), bottom = head.i16();
    const uint16_t inch = head.u16();
    if (inch == 0 || right == left || bottom == top) return out_;
    const std::span<const uint8_t> m = wmf.subspan(kPlaceableSize);
    hlp::ByteCursor mh(m.data(), m.size());
    mh.u16();  // type
    const uint16_t headerWords = mh.u16();
    mh.u16();  // version
    const uint64_t sizeWords = mh.u32();
    const uint16_t objects = mh.u16();
    if (headerWords != 9) return out_;
    // Records are read up to the size the header states or the end of the data, whichever comes
    // first. A stated size beyond the data marks the drawing as damaged, yet what is there is
    // still played. The doubling is done in 64 bits, so no stated size overflows.
    const size_t end = size_t(std::min<uint64_t>(2 * sizeWords, m.size()));
    if (2 * sizeWords > m.size()) out_.damaged = true;

    // The picture at 96 dpi, its frame the placeable header's box.
    const double w = std::clamp(std::fabs(double(right) - left) * 96 / inch, 1.0, double(kMostSide));
    const double h = std::clamp(std::fabs(double(bottom) - top) * 96 / inch, 1.0, double(kMostSide));
    // The box is laid over the whole frame, so a file that sets no window of its own fills the
    // picture. Later window records replace these values, while the viewport stays at the frame's
    // size until a record changes it.
    s_.winX = left;
    s_.winY = top;
    s_.winW = double(right) - left;
    s_.winH = double(bottom) - top;
    s_.vpW = w;
    s_.vpH = h;
    // The header's object count is no more than a hint for the allocation, capped because a file
    // may state any number. The table's real bound is tested in Create.
    objects_.reserve(std::min<size_t>(objects, limits_.objects));
    body_ = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
            Number(w) + "\" height=\"" + Number(h) + "\" viewBox=\"0 0 " + Number(w) + " " + Number(h) + "\">";

    for (size_t at = kHeaderSize; at < end;) {
        if (end - at < 6) {
            out_.damaged = true;
            break;
        }
        hlp::ByteCursor r(m.data() + at, end - at);
        const uint64_t words = r.u32();
        const uint16_t function = r.u16();
        // A record's size counts its own three head words, so less than 3 is impossible, and a
        // size of 0 would keep the loop on the same spot for ever. The upper test keeps the
        // parameters within the data.
        if (words < 3 || 2 * words > end - at) {
            out_.damaged = true;
            break;
        }
        if (function == kEof) break;
        // Tested after the end record, so a drawing that reaches a limit exactly at its end is not
        // marked for having one record too many.
        if (out_.records >= limits_.records || full_) {
            out_.damaged = true;
            break;
        }
        ++out_.records;
        const std::span<const uint8_t> params = m.subspan(at + 6, size_t(2 * words - 6));
        Params p{hlp::ByteCursor(params.data(), params.size()), size_t(words - 3)};
        if (!Record(function, p, params)) {
            out_.damaged = true;
            break;
        }
        at += size_t(2 * words);
    }

    // Emit leaves the last group open in case more elements share its clip, so it is closed here,
    // before the definitions, which must stand outside any clipped group.
    if (grouped_) body_ += "</g>";
    // The patterns and clips after the elements that name them: the
    // drawing is made in place, never copied.
    if (!defs_.empty()) body_ += "<defs>" + defs_ + "</defs>";
    body_ += "</svg>\n";
    out_.svg = std::move(body_);
    return out_;
}

}  // namespace

SvgDrawing DrawMetafile(std::span<const uint8_t> wmf, const TextDecode& decode, const SvgLimits& limits) {
    Player player(decode, limits);
    return player.Play(wmf);
}

}  // namespace pictures
