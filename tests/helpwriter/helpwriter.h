// Writer of small help files for the tests: the container with its
// directory B-tree, |SYSTEM, |FONT, |Phrases, |TOPIC (version 3.1 and 3.0),
// the LZ77 form, and builders for paragraph blocks, text with format codes
// and table records. Every layout is written exactly as the converter reads
// it; every field a test may want to damage can be overridden.
//
// A typical fixture:
//
//   hw::TopicFile topic;                       // 3.1, LZ77-compressed blocks
//   topic.topic(1, "Intro");
//   hw::Text t; t.text("Hello ").font(1).text("bold").parEnd();
//   topic.text(hw::Para().spaceBefore(22), t);
//   hw::HelpFile f;
//   f.system(21, 4).fonts(hw::FontTable().add(hw::Font()).add(hw::Font().bold()))
//    .topic(topic);
//   f.write(dir / "demo.hlp");
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hw {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------
// Little-endian byte building.

struct Buf {
    Bytes b;
    Buf& u8(unsigned v);
    Buf& u16(unsigned v);
    Buf& u32(uint32_t v);
    Buf& i16(int v) { return u16(static_cast<uint16_t>(v)); }
    Buf& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    Buf& raw(const Bytes& v);
    Buf& raw(std::string_view s);   // the characters, no terminator
    Buf& cstr(std::string_view s);  // the characters and a zero byte
    Buf& zeros(size_t n);
    size_t size() const { return b.size(); }
};

// Reads back little-endian values (tests that check what was written).
uint16_t get16(const Bytes& b, size_t at);
uint32_t get32(const Bytes& b, size_t at);
// Overwrites a little-endian value, growing b with zeros when it is shorter.
void put16(Bytes& b, size_t at, unsigned v);
void put32(Bytes& b, size_t at, uint32_t v);

// ---------------------------------------------------------------------------
// LZ77: groups of a control byte and up to eight tokens; bit k set makes
// token k a back-reference b0 b1 (Length (b1 >> 4) + 3, Distance
// ((b1 & 15) << 8 | b0) + 1), clear a literal byte. Window 4096, lengths 3-18.

struct LzOptions {
    int maxChain = 256;   // match candidates tried per position (speed/ratio)
    bool overlap = true;  // allow Distance < Length (repeating runs)
    // Per input byte, nonzero: the byte is always written as a literal and
    // never copied by a back-reference, so the compressed size does not
    // depend on its value (the topic layout fills link fields afterwards).
    const uint8_t* keepLiteral = nullptr;
};

// Words of 3 to 9 random lower-case letters, each followed by a blank, to
// at least n bytes; the same seed gives the same words. They hardly
// compress, so a compressed block holds about as much of them as a stored
// one, as with real reference texts.
std::string scrambledWords(size_t n, uint32_t seed);

// Compresses all of data.
Bytes lzCompress(const uint8_t* data, size_t n, const LzOptions& o = {});
Bytes lzCompress(const Bytes& data, const LzOptions& o = {});
Bytes lzCompress(std::string_view data, const LzOptions& o = {});

// Compresses a prefix of data as long as possible (at most maxIn bytes) whose
// compressed form fits in maxOut bytes; *consumed receives the prefix length.
Bytes lzCompressPrefix(const uint8_t* data, size_t n, size_t maxIn, size_t maxOut, size_t* consumed,
                       const LzOptions& o = {});

// The reference expansion of the form, the one the tests and fuzz targets
// check against: every group decoded the plain way over a history that
// precedes the output; a back-reference before the history's start reads
// zeros, a token cut off by the end of comp ends the output.
Bytes lzExpand(const Bytes& comp, const Bytes& history = {});

// Hand-made token streams: each token goes into the current group; a group
// is closed after eight tokens. bytes() emits the groups, the last one short
// when fewer than eight tokens were given.
class LzTokens {
public:
    LzTokens& lit(uint8_t c);
    LzTokens& lits(std::string_view s);
    LzTokens& lits(const Bytes& s);
    LzTokens& ref(int distance, int length);  // 1..4096, 3..18
    LzTokens& refRaw(uint8_t b0, uint8_t b1);
    // Ends the current group here (a short group followed by a new one):
    // its unused control bits are 0. Only useful to build odd streams.
    LzTokens& flush();
    Bytes bytes() const;

private:
    struct Tok {
        bool isRef;
        uint8_t a, b;
        bool flushAfter;
    };
    std::vector<Tok> toks_;
};

// ---------------------------------------------------------------------------
// Number forms of paragraph blocks.
//
// valBytes(v): the bytes ReadVal decodes to the raw value v (before its x 5.2
// scaling): even v in -128..126 as one byte v + 128; odd v as two bytes a, b
// with a odd and a + 256 * (b - 128) - 2 = v (mod 2^16). Even values outside
// -128..126 have no form; valBytes throws std::invalid_argument for them.
// tabBytes(v): the bytes ReadTab decodes to v: even v in 0..254 as one byte;
// odd v (any 16-bit value) as two bytes a + 256 * b = v.
Bytes valBytes(int v);
Bytes tabBytes(int v);
bool valEncodable(int v);
bool tabEncodable(int v);
// The decoders' scaling: v x 5.2 truncated toward zero, in 16 bits.
int16_t scaled(int v);
// A raw value with a form whose scaled result is the given one without a
// 16-bit wrap (the one nearest 0 if several), if any: for ReadVal and
// ReadTab respectively.
std::optional<int> valFor(int result);
std::optional<int> tabFor(int result);

// The help compiler's compressed integers (what real files hold in the
// record prefixes): signed short 1 byte (x + 64) * 2 or 2 bytes
// (x + 16384) * 2 + 1; unsigned short x * 2 or x * 2 + 1; unsigned long
// 2 bytes x * 2 or 4 bytes x * 2 + 1.
Bytes compShort(int x);
Bytes compUShort(unsigned x);
Bytes compULong(uint32_t x);

// ---------------------------------------------------------------------------
// Paragraph block: two id bytes, flag byte 1, flag byte 2, then the values the
// flags announce in the converter's order. Setters taking int take the raw
// value the decoder reads (valBytes / tabBytes); those taking Bytes put the
// given bytes as they are (odd and damaged forms).

class Para {
public:
    Para& spaceBefore(int v);   // flag 1 bit 1, ReadVal
    Para& spaceAfter(int v);    // flag 1 bit 2
    Para& lineSpacing(int v);   // flag 1 bit 3
    Para& leftIndent(int v);    // flag 1 bit 4
    Para& rightIndent(int v);   // flag 1 bit 5 (the decoder takes 0.92 of it)
    Para& firstIndent(int v);   // flag 1 bit 6
    Para& spaceBefore(const Bytes& raw);
    Para& spaceAfter(const Bytes& raw);
    Para& lineSpacing(const Bytes& raw);
    Para& leftIndent(const Bytes& raw);
    Para& rightIndent(const Bytes& raw);
    Para& firstIndent(const Bytes& raw);
    // flag 2 bit 0: the border byte (0x01 box, 0x02 top, 0x04 left, 0x08
    // bottom, 0x10 right, 0x20/0x40 line kind) and a 16-bit width.
    Para& border(uint8_t bits, uint16_t width = 1);
    Para& centered();                     // flag 2 bit 3
    Para& rightAligned();                 // flag 2 bit 2 (not read by the converter)
    // flag 2 bit 1: a count byte 0x80 + 2n, then n ReadTab values.
    Para& tabs(const std::vector<int>& stops);
    // Tab list with a raw count byte and raw stop bytes.
    Para& tabsRaw(uint8_t countByte, const std::vector<Bytes>& stops);
    Para& id(uint16_t v);                 // the two uninterpreted bytes
    // Forces the flag bytes (the values stay as set).
    Para& flags(uint8_t f1, uint8_t f2);
    // Bytes put after the values, before the format codes (skipped by the
    // converter up to the first format code).
    Para& trailer(const Bytes& raw);

    // id, flag bytes and values.
    Bytes bytes() const;

private:
    std::optional<Bytes> vals_[6];
    std::optional<Bytes> border_;
    bool centered_ = false, right_ = false;
    std::optional<Bytes> tabs_;
    uint16_t id_ = 0;
    std::optional<std::pair<uint8_t, uint8_t>> flags_;
    Bytes trailer_;
};

// ---------------------------------------------------------------------------
// Phrases indexed by first character, longest first, for Text::phrased over
// many texts.
class PhraseIndex {
public:
    explicit PhraseIndex(const std::vector<std::string>& phrases);
    // The longest phrase at the start of s, or -1.
    int match(std::string_view s) const;
    const std::string& operator[](size_t k) const { return phrases_[k]; }

private:
    std::vector<std::string> phrases_;
    std::vector<std::vector<int>> byFirst_;
};

// ---------------------------------------------------------------------------
// Text part and format codes of one display record or table cell. Every code
// puts a zero byte into the text part and the code with its operand into the
// format codes, in step.

class Text {
public:
    Text& text(std::string_view s);       // characters 0x20..0xFF (others refused)
    Text& raw(const Bytes& textBytes);    // text bytes as they are (no code)
    Text& phrase(unsigned num, bool blank = false);  // reference to phrase num (+ blank)
    Text& phraseRef(uint8_t b1, uint8_t b2);          // raw reference bytes
    // The characters with each occurrence of a phrase replaced by a reference
    // (longest phrase first; a blank after a phrase goes into the reference),
    // as a compiler with phrase compression writes them.
    Text& phrased(std::string_view s, const std::vector<std::string>& phrases);
    Text& phrased(std::string_view s, const class PhraseIndex& phrases);  // for many texts
    Text& font(unsigned n);               // 0x80 n (16-bit)
    Text& lineBreak();                    // 0x81
    Text& parEnd();                       // 0x82
    Text& tab();                          // 0x83
    // Picture 0x86/0x87/0x88 with type 0x22 (shown as a bullet by the
    // converter), picture number num.
    Text& picture(unsigned num = 0, uint8_t code = 0x86);
    // Picture with a type byte and the operand after it as given.
    Text& pictureRaw(uint8_t code, uint8_t type, const Bytes& operand);
    // Hotspot start with a 4-byte operand: 0xE0..0xE3, 0xE6, 0xE7.
    Text& hotspot(uint8_t code, uint32_t hash);
    // Hotspot start with a 16-bit length and that many bytes: 0xC8, 0xCC,
    // 0xEA, 0xEB, 0xEF (a macro, or a jump into another file).
    Text& hotspotVar(uint8_t code, const Bytes& operand);
    Text& macro(std::string_view m);      // 0xC8 with the macro and its zero
    Text& hotspotEnd();                   // 0x89
    // A jump hotspot: 0xE3 hash, the text, 0x89.
    Text& jump(std::string_view s, uint32_t hash = 0x12345678);
    // 0x20 with its 4-byte operand.
    Text& code20(uint32_t v = 0);
    // End of the format data: a zero byte and 0xFF.
    Text& end();
    // Any code: a zero byte in the text, the bytes in the format codes.
    Text& code(const Bytes& codeAndOperand);
    // Format bytes without a zero byte in the text (odd streams).
    Text& rawFormat(const Bytes& formatBytes);

    const Bytes& textPart() const { return text_; }
    const Bytes& formatCodes() const { return codes_; }
    bool ended() const { return ended_; }
    // The same text with end() appended when it does not end yet.
    Text finished() const;

private:
    Bytes text_, codes_;
    bool ended_ = false;
};

// ---------------------------------------------------------------------------
// Fonts.

struct Font {
    uint8_t attributes = 0;   // 0x01 bold 0x02 italic 0x04 underline 0x08 strike 0x10 double 0x20 small caps
    uint8_t halfPoints = 20;
    uint8_t family = 2;       // 1 modern, 2 roman, 3 swiss, 4 script, 5 decorative
    uint8_t name = 0;         // index into the names
    uint8_t unknown = 0;
    uint8_t fg[3] = {1, 1, 0};  // (1, 1, 0): no colour given
    uint8_t bg[3] = {255, 255, 255};

    Font& bold() { attributes |= 0x01; return *this; }
    Font& italic() { attributes |= 0x02; return *this; }
    Font& underline() { attributes |= 0x04; return *this; }
    Font& strike() { attributes |= 0x08; return *this; }
    Font& doubleUnderline() { attributes |= 0x14; return *this; }
    Font& smallCaps() { attributes |= 0x20; return *this; }
    Font& size(uint8_t hp) { halfPoints = hp; return *this; }
    Font& fam(uint8_t f) { family = f; return *this; }
    Font& colour(uint8_t r, uint8_t g, uint8_t b) { fg[0] = r; fg[1] = g; fg[2] = b; return *this; }
    Font& nameIndex(uint8_t n) { name = n; return *this; }
};

class FontTable {
public:
    FontTable& name(std::string_view n);  // 20-byte font name
    FontTable& add(const Font& f);
    // Field overrides (damage, clamps).
    FontTable& numDescriptors(uint16_t n);
    FontTable& descriptorsOffset(uint16_t off);
    FontTable& defDescriptor(uint16_t d);  // FacenamesOffset; 8 (where the names begin) unless set
    size_t size() const { return fonts_.size(); }
    // The |FONT content after its FILEHEADER.
    Bytes bytes() const;

private:
    std::vector<std::string> names_;
    std::vector<Font> fonts_;
    std::optional<uint16_t> numDesc_, descOff_, def_;
};

// ---------------------------------------------------------------------------
// |SYSTEM: SYSTEMHEADER (Magic 0x6C, Version 3, Revision, 0, 1, GenDate,
// Flags), then the title: for revision 15 a zero-ended string, else a
// SYSTEMREC of type 1.
Bytes systemFile(uint8_t revision = 21, uint16_t flags = 4, std::string_view title = "Help",
                 uint32_t genDate = 0x2F000000);
// A further SYSTEMREC of |SYSTEM: RecordType, DataSize, the data (record 11,
// CHARSET: the Windows character set in its first byte).
Bytes systemRecord(uint16_t type, const Bytes& data);
// Records 9 (LCID: the Windows language identifier in its last word) and,
// unless charset is empty, 11 (CHARSET) of a WinHelp 4 file.
Bytes languageRecords(uint16_t langId, const Bytes& charset = {});

// |Phrases: PHRASEHDR (NumPhrases, 0x0100, and PhrasesSize when compressed),
// the offset table (N + 1 entries, from the table's first byte), the text
// plain or LZ77-compressed as one stream.
Bytes phrasesFile(const std::vector<std::string>& phrases, bool compressed);
// Same with a hand-made compressed text (e.g. from LzTokens); phrasesSize is
// the expanded length written in the header.
Bytes phrasesFileTokens(const std::vector<std::string>& phrases, const Bytes& compressedText,
                        int32_t phrasesSize);

// ---------------------------------------------------------------------------
// Topic records.

enum class Ver { V31, V30 };

// One topic link record. linkData1 is the format part (TOPICHEADER for a
// topic header), linkData2 the text part as stored. The layout fills the
// link fields; any of them can be forced for damaged or odd records.
struct Record {
    uint8_t type = 0x20;
    Bytes linkData1;
    Bytes linkData2;
    std::optional<int32_t> blockSize, dataLen2, prevBlock, nextBlock, dataLen1;
    std::optional<uint8_t> recordType;  // type written in the header, if not type
    // The header bytes exactly as given, in place of the 21 the layout would
    // write (a corrupted or short header); the fields above are then unused.
    std::optional<Bytes> header;
    // Bytes put into the stream just before this record's header; the
    // previous record's NextBlock still points at this record.
    Bytes garbageBefore;
    // Starts this record at the start of a new block (3.1 only): the rest of
    // the current block is padding.
    bool newBlock = false;
    // Topic header whose TOPICHEADER fields (BlockSize, BrowseBck, BrowseFor,
    // NonScroll, Scroll, NextTopic) the layout fills; TopicNum stays.
    bool autoTopicHeader = false;
};

// Topic header (type 2): TOPICHEADER with TopicNum, the title as text part.
// Version 3.0: TOPICHEADER30 (BlockSize, previous and next topic numbers).
Record topicHeader(uint32_t topicNum, std::string_view title, Ver v = Ver::V31);
// Display text (type 0x20, or 1 for version 3.0): the record prefix
// (compressed TopicSize, TopicLength, 0x00, 0x80 in 3.1; TopicSize, 0x80 in
// 3.0), the paragraph block, the format codes; text as the text part. The
// text is finished with end() when it does not end yet.
Record displayText(const Para& p, const Text& t, Ver v = Ver::V31);
// Display text with a prefix of the caller's (the bytes up to and including
// the 0x80 the converter searches for).
Record displayTextPrefix(const Bytes& prefix, const Para& p, const Text& t, uint8_t type = 0x20);
Record rawRecord(uint8_t type, const Bytes& linkData1, const Bytes& linkData2);

// Table record (type 0x23).
struct Column {
    uint16_t width = 1000;
    uint16_t space = 50;
};
struct Cell {
    int16_t column = 0;
    Para para;
    Text text;             // finished with end() when it does not end yet
    uint8_t rflength = 0x80;
};
struct Table {
    std::vector<Column> columns;
    std::vector<Cell> cells;
    uint8_t kind = 0;                    // 0: two bytes of minimum width follow
    int16_t minWidth = 0;
    std::optional<uint8_t> columnCount;  // count byte if not columns.size()
    bool longLength = false;             // two-byte TopicLength: count at index 4
    bool terminator = true;              // column -1 after the last cell

    Table& col(uint16_t width, uint16_t space) { columns.push_back({width, space}); return *this; }
    Table& cell(int16_t column, const Para& p, const Text& t, uint8_t rflength = 0x80) {
        cells.push_back({column, p, t, rflength});
        return *this;
    }
};
Record tableRecord(const Table& t);

// ---------------------------------------------------------------------------
// |TOPIC.

struct BlockHeader {
    int32_t lastTopicLink = -1;
    int32_t topicData = -1;       // first topic link of the block
    int32_t lastTopicHeader = -1;
};

// Blocks of a compressed 3.1 file are filled with up to 4084 compressed
// bytes, so a block's data expand to as much as that holds (past 16,336
// bytes for very repetitive text), and records run on into the next block.
// A block whose compressed data do not fill it (the expanded size capped by
// maxExpandedBlock, a record that must begin a new block, or a record whose
// 14-bit position would not reach it) ends where a record ends, since the
// unused bytes after its data expand too and the reader cuts them off only
// behind a record that ends in the block. The same holds for plain blocks
// cut short by plainBlockData.
struct TopicOptions {
    Ver version = Ver::V31;
    bool compressed = true;          // 3.1: LZ77 blocks (|SYSTEM flags must agree)
    int32_t maxExpandedBlock = 0;    // 3.1 compressed: expanded bytes per block at most; 0 no cap
    int32_t plainBlockData = 4084;   // 3.1 plain: data bytes per block (4084 as real files)
    bool padLastBlock = false;       // write the last block whole (zeros after its data)
    // Phrase texts used to compute DataLen2 (the text part expanded) as a
    // compiler writes it in compressed files; empty: DataLen2 = stored size.
    std::vector<std::string> phrases;
    // Block header overrides by block number.
    std::map<int, BlockHeader> blockHeaders;
    // Version 3.0: the last record's NextBlock reaches past the end of
    // |TOPIC, so the walk ends by its byte count, by a value for which the
    // walk's block-header count still gives the record's own size (found in
    // steps of 12). False: the plain distance to the record's end.
    bool lastNextToEnd = true;
};

// Where things landed.
struct BlockInfo {
    size_t streamStart = 0;    // offset of its data in the record stream
    size_t expandedSize = 0;   // data bytes of the block (before compression)
    size_t storedSize = 0;     // bytes in the file after its header
    BlockHeader header;
};
struct TopicLayout {
    Bytes content;                     // |TOPIC after its FILEHEADER
    Bytes stream;                      // the records back to back, as the reader delivers them
    std::vector<int32_t> position;     // per record: block << 14 | (12 + offset), 3.0: file offset
    std::vector<size_t> streamOffset;  // per record: its header's offset in stream
    std::vector<BlockInfo> blocks;
};

class TopicFile {
public:
    explicit TopicFile(TopicOptions o = {}) : opt_(std::move(o)) {}
    TopicOptions& options() { return opt_; }
    const TopicOptions& options() const { return opt_; }

    TopicFile& add(const Record& r);
    TopicFile& topic(uint32_t topicNum, std::string_view title);  // auto-filled header
    TopicFile& text(const Para& p, const Text& t);
    TopicFile& table(const Table& t);
    Record& back() { return records_.back(); }
    std::vector<Record>& records() { return records_; }

    TopicLayout build() const;
    Bytes bytes() const { return build().content; }

private:
    TopicOptions opt_;
    std::vector<Record> records_;
};

// ---------------------------------------------------------------------------
// The container.

enum class PageOrder { LeavesFirst, RootFirst, Reversed };

struct DirOptions {
    int leafCapacity = 0;     // entries per leaf; 0: as many as fit a page
    int indexCapacity = 0;    // keys per index page; 0: as many as fit
    bool sorted = true;       // entries sorted by name (as compilers do); else as added
    PageOrder order = PageOrder::LeavesFirst;  // 1-level trees always have the leaf at page 0
};

struct FileHeaderFields {
    std::optional<int32_t> filePlusHeader, fileSize;
    uint8_t termNull = 0;
};

// Where the parts of a built help file lie.
struct Layout {
    Bytes bytes;
    uint32_t whifs = 0;                          // directory offset
    std::map<std::string, uint32_t> offset;      // internal file -> its FILEHEADER
    std::vector<uint32_t> pageOffset;            // directory page n -> file offset
    int rootPage = 0, firstLeaf = 0, nLevels = 1, leaves = 1;
};

class HelpFile {
public:
    // moreRecords (systemRecord) follow the title record.
    HelpFile& system(uint8_t revision = 21, uint16_t flags = 4, std::string_view title = "Help",
                     const Bytes& moreRecords = {});
    HelpFile& fonts(const FontTable& f);
    // Compressed unless told otherwise: follows the |SYSTEM flags given.
    HelpFile& phrases(const std::vector<std::string>& p, std::optional<bool> compressed = {});
    // Also hands the phrase texts to the topic layout (DataLen2).
    HelpFile& topic(const TopicFile& t);
    // Any internal file by name: its content after the FILEHEADER.
    HelpFile& addFile(std::string_view name, const Bytes& content, FileHeaderFields h = {});
    // Any internal file whose bytes already begin with their own header.
    HelpFile& addRaw(std::string_view name, const Bytes& whole);

    DirOptions& dir() { return dir_; }
    HelpFile& magic(uint32_t m) { magic_ = m; return *this; }
    // Extra directory entry pointing at any offset (for odd directories).
    HelpFile& entry(std::string_view name, int32_t offset);

    Layout build() const;
    Bytes bytes() const { return build().bytes; }
    void write(const std::filesystem::path& path) const;

private:
    enum class Lazy { None, Phrases, Topic };
    struct Entry {
        std::string name;
        Bytes data;  // whole internal file, header included
        std::optional<int32_t> fixedOffset;
        Lazy lazy = Lazy::None;
    };
    std::vector<Entry> entries_;
    DirOptions dir_;
    uint32_t magic_ = 0x00035F3F;
    std::vector<std::string> phrases_;
    std::optional<bool> phrasesCompressed_;
    std::optional<TopicFile> topic_;
    std::optional<uint16_t> sysFlags_;
    std::optional<uint8_t> sysRevision_;
};

// Writes bytes to a file (creating or replacing it).
void writeFile(const std::filesystem::path& path, const Bytes& b);

}  // namespace hw
