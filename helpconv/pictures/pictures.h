// Pictures of a help file: the picture codes of the topic text, the SHG/MRB
// containers in |bmN (bmN in version 3.0 files) or inline, their bitmaps and
// metafiles, encoded as PNG and placeable WMF files for a document.
//
// The pieces a document writer calls:
//   ParseReference   the operand of a picture code 0x86/0x87/0x88
//   PictureFiles     picture N of the help file, decoded once
//   DecodeContainer  a container held in memory (an inline picture)
// Each yields a Picture or a Refusal: the picture is then left out, and the
// document shows a placeholder in its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct Paludra;

namespace pictures {

// Why a picture cannot be shown. Every bound a header could break ends in
// one of these, never in a read outside the bytes or an unbounded allocation.
enum class Refusal : uint8_t {
    None,
    Missing,    // no such picture file in the help file
    Cut,        // a header, table or operand ends before its fields do
    NoPicture,  // the container lists no picture
    Offset,     // an offset or size reaches outside the picture's bytes
    Type,       // picture type, packing or reference kind unknown
    Depth,      // colour depth or plane count not supported
    Size,       // width x height x depth beyond its data or beyond the cap
    Palette,    // the palette runs past its room or has more colours than the depth allows
    EndsEarly,  // the packed data give fewer bytes than the picture needs
    RunsLong,   // the packed data give more bytes than the picture needs
    Metafile,   // the metafile's header or records are damaged
    Encode,     // the PNG encoder failed (out of memory)
    Budget,     // the run has unpacked as much picture data as it may
};

// A few words for a debug line.
const char* RefusalText(Refusal r);

// The unpacked data of one picture may take at most this many bytes, and a
// picture file at most an eighth more (what LZ77 adds to data it cannot
// pack) and 64 KiB of headers; larger ones are refused (Refusal::Size). The
// LZ77 stage of LZ77 then run-length has the file's bound (beyond it:
// Refusal::RunsLong). So decoding one picture holds at most about 52 MiB.
constexpr size_t kMaxPictureBytes = size_t(16) << 20;
constexpr size_t kMaxPackedBytes = kMaxPictureBytes + kMaxPictureBytes / 8 + (size_t(64) << 10);

// ---------------------------------------------------------------------------
// Picture codes of the topic text.

enum class Placement : uint8_t {
    Inline,  // 0x86: as a character of the text
    Left,    // 0x87: at the left margin, text flowing round it
    Right,   // 0x88: at the right margin
};

struct Reference {
    enum class Kind : uint8_t {
        File,    // picture file |bmN (bmN in version 3.0 files)
        Inline,  // a whole container held in the operand
        Window,  // an embedded window, button or media control: no picture
    };
    // The operand cannot be read: only placement and the head (type, size,
    // hotspots, payload) are set, as far as the operand holds them.
    Refusal refusal = Refusal::None;
    Kind kind = Kind::File;
    Placement placement = Placement::Inline;
    uint8_t type = 0;         // 3 (version 3.0), 0x22 (3.1 and later) or 5 (window)
    int32_t size = 0;         // PictureSize as stored
    uint16_t hotspots = 0;    // the hotspot count of type 0x22
    std::span<const uint8_t> payload;  // the PictureSize bytes, as far as the operand holds them
    uint16_t number = 0;      // File: N
    std::span<const uint8_t> container;  // Inline: its bytes, inside the operand
    std::string window;       // Window: its text (`!label,macro`, `DLL,class,data`, ...)
    size_t length = 0;        // operand bytes read: the format codes go on after them
};

// Reads the operand of picture code `code` (0x86, 0x87 or 0x88); `operand`
// starts at the type byte after the code and may run to the end of the
// format codes: nothing beyond it is read.
Reference ParseReference(uint8_t code, std::span<const uint8_t> operand);

// ---------------------------------------------------------------------------
// Decoded pictures.

enum class Format : uint8_t { Png, Wmf };

struct Picture {
    Format format = Format::Png;
    std::vector<uint8_t> bytes;     // a PNG file, or a WMF file with its placeable header
    uint32_t width = 0, height = 0; // pixels; a metafile: its size at 96 dpi
    uint32_t xDpi = 96, yDpi = 96;  // the resolution its physical size comes from
    int64_t widthEmu = 0, heightEmu = 0;  // physical size, 914400 to the inch
    // FNV-1a over bytes: equal pictures hash equal (compare the bytes on a
    // match before sharing one part between two pictures).
    uint64_t hash = 0;
};

struct Decoded {
    Refusal refusal = Refusal::None;
    Picture picture;  // when refusal is None
    bool ok() const { return refusal == Refusal::None; }
};

// Decodes a container held in memory (an inline picture, or a picture
// file's content): the picture made for the screen, as PNG or WMF.
Decoded DecodeContainer(std::span<const uint8_t> container);
// The same for a container the decoding may let go of: its bytes are
// freed as soon as the rows of the chosen bitmap are unpacked.
Decoded DecodeContainer(std::vector<uint8_t>&& container);

// At most the heap DecodeContainer takes for this container besides the
// container itself, from its headers alone: what a caller that decodes
// several pictures at once counts against its memory bound.
size_t DecodeCost(std::span<const uint8_t> container);

// A hotspot region of a picture: its rectangle in the picture's pixels,
// its hotspot code (0xE2 popup, 0xE3 jump, 0xC8 macro; 0xE6, 0xE7 and 0xCC
// the same without a frame), the context hash it names and its context
// name or macro text as stored.
struct Region {
    uint8_t code = 0;
    uint16_t x = 0, y = 0, width = 0, height = 0;
    uint32_t hash = 0;
    std::string target;
};
// The regions of the picture a container shows on the screen (the first
// of ScreenOrder); none when it has no map or its map is damaged (then as
// many as the map holds whole).
std::vector<Region> Regions(std::span<const uint8_t> container);

// At most the bytes DecodeContainer unpacks for this container (every
// stage of every picture it may try), from its headers alone: what a
// caller counts against the run's budget of unpacked bytes.
uint64_t UnpackWork(std::span<const uint8_t> container);

// Picture number -> the offset of its FILEHEADER, sorted by number: |bmN,
// or bmN when there is no |bmN.
using Directory = std::vector<std::pair<uint16_t, int32_t>>;
// The picture files of the help file's internal directory, which must be
// loaded already.
Directory FindPictureFiles(Paludra& p);

// The picture files of one help file, found through its internal directory
// and decoded once each. They are read at their offsets without moving the
// help file's position, so a topic walk may call Load between two of its
// reads (and other threads may read them meanwhile).
class PictureFiles {
public:
    // Finds the directory on first use (loading its header if need be).
    explicit PictureFiles(Paludra& p) : p_(p) {}
    // Uses a directory found before (FindPictureFiles).
    PictureFiles(Paludra& p, Directory files) : p_(p), found_(true), files_(std::move(files)) {}

    // Picture N: |bmN, or bmN when there is no |bmN. The result stays valid
    // until Release(n) or the end of this object.
    const Decoded& Load(uint16_t n);
    // The content of picture file N as the help file holds it, undecoded,
    // for a caller that decodes it elsewhere (DecodeContainer); empty, with
    // why set, when there is none or its file header is damaged.
    std::vector<uint8_t> Read(uint16_t n, Refusal& why);
    // Where picture file N's FILEHEADER lies, or -1 when there is none.
    // Several numbers may name one file: the offset tells them apart.
    int32_t Offset(uint16_t n);
    // The content of the file whose FILEHEADER lies at offset, as Read;
    // Size tells how many bytes that reads (0 when it reads none).
    std::vector<uint8_t> ReadAt(int32_t offset, Refusal& why);
    size_t Size(int32_t offset);
    // Frees the encoded bytes of picture N once the document holds them;
    // its sizes, hash and refusal stay for later Loads.
    void Release(uint16_t n);

private:
    void FindFiles();
    size_t ReadView(int64_t offset, uint8_t* to, size_t n) const;
    int64_t FileSize() const;
    std::vector<uint8_t> ReadFile(int32_t offset, Refusal& why, bool headerOnly, size_t& size) const;

    Paludra& p_;
    bool found_ = false;
    Directory files_;
    std::map<uint16_t, std::unique_ptr<Decoded>> decoded_;
};

}  // namespace pictures
