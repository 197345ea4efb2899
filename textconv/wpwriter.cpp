#include "wpwriter.h"

namespace vostrake {

namespace {

// Little-endian fields written one after another into a fixed block.
template <std::size_t N>
class Block {
public:
    Block& u8(std::uint8_t v)
    {
        b_[at_++] = v;
        return *this;
    }
    Block& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    Block& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Block& zeros(std::size_t n)
    {
        while (n--)
            u8(0);
        return *this;
    }
    std::array<std::uint8_t, N> done() const { return b_; }

private:
    std::array<std::uint8_t, N> b_{};
    std::size_t at_ = 0;
};

// The names of the faces, each ended by a NUL, in the order of Face: the
// face a WordPerfect reader takes when none is named, and a monospaced one.
constexpr char kFaceNames[] = "Times New Roman\0Courier New";
constexpr std::uint16_t kFaceNameAt[] = {0, 16};
constexpr std::size_t kFontEntry = 86;              // one font of the list of fonts used
constexpr std::uint16_t kFacePoints = 12 * 50;      // 12 points, in fiftieths of a point
constexpr std::uint16_t kFontsUsedPacket = 15;      // the list of fonts used
constexpr std::uint16_t kFontNamesPacket = 7;       // the pool of font names
constexpr std::size_t kFontsUsedSize = kFontEntry * std::size(kFaceNameAt);
constexpr std::size_t kLayoutPrefixSize = 76 + kFontsUsedSize + sizeof kFaceNames;

// File header, index block and the packets of type 6 and 8, in a prefix of
// `size` bytes; with faces the index's two other entries point at the list
// of fonts used and the name pool, which follow at 76.
template <std::size_t N>
void write_prefix(Block<N>& b, bool faces)
{
    b.u8(0xFF).u8('W').u8('P').u8('C');  // signature
    b.u32(N);                            // offset of the document area
    b.u8(1);                             // product type: WordPerfect
    b.u8(10);                            // file type: document
    b.u8(0).u8(1);                       // major and minor version: 5.1
    b.u16(0);                            // encryption key: none
    b.u16(0);                            // reserved
    // Index block: its header and four entries of type, length, offset.
    b.u16(0xFFFB).u16(5).u16(50).u32(0);
    b.u16(6).u32(8).u32(66);
    b.u16(8).u32(2).u32(74);
    if (faces) {
        b.u16(kFontsUsedPacket).u32(kFontsUsedSize).u32(76);
        b.u16(kFontNamesPacket).u32(sizeof kFaceNames).u32(76 + kFontsUsedSize);
    } else {
        b.zeros(10).zeros(10);
    }
    // Packet of type 6, then packet of type 8.
    b.u16(8).u16(0x7C).u16(0x78).u16(0);
    b.u16(0);
    if (!faces)
        return;
    // Each font: its name's place in the pool at 18 and its size at 47.
    for (std::uint16_t at : kFaceNameAt)
        b.zeros(18).u16(at).zeros(27).u16(kFacePoints).zeros(kFontEntry - 49);
    for (char c : kFaceNames)
        b.u8(static_cast<std::uint8_t>(c));
}

}  // namespace

std::array<std::uint8_t, 76> document_prefix()
{
    Block<76> b;
    write_prefix(b, false);
    return b.done();
}

std::vector<std::uint8_t> layout_prefix()
{
    Block<kLayoutPrefixSize> b;
    write_prefix(b, true);
    auto bytes = b.done();
    return {bytes.begin(), bytes.end()};
}

std::array<std::uint8_t, 38> font_change(Face face)
{
    // Variable-length code 0xD1 0x01 with its length less 4 at both ends:
    // 25 bytes of the font before (left empty), the new font's number in
    // the list of fonts used, two empty bytes, then the size.
    Block<38> b;
    b.u8(0xD1).u8(0x01).u16(34);
    b.zeros(25).u8(static_cast<std::uint8_t>(face)).zeros(2).u16(kFacePoints);
    b.u16(34).u8(0x01).u8(0xD1);
    return b.done();
}

FileOutput::FileOutput(const char* name, Console& con, dos::Faults* faults, bool faces)
    : con_(con), path_(dos::host_path(name))
{
    // Writing to a FIFO or a device would wait for a reader or go nowhere.
    std::string why = dos::in_the_way(path_, true);
    if (!why.empty() && why != "it is a directory") {
        con_.print("Cannot open \"", name, "\" for output.\n", name, ": ", why, ".\n");
        throw RunEnd{1};
    }
    // Asked whenever the name is taken, also by a file that cannot be read.
    if (dos::exists(path_)) {
        for (;;) {
            con_.print("File \"", name, "\" already exists.\n");
            con_.write("Do you want to overwrite it? (Y/N): ");
            int key = read_key_upper(con_);
            con_.put(static_cast<char>(key));
            con_.put('\n');
            if (key == 'N') {
                con_.write("Program terminated.\n");
                throw RunEnd{0};
            }
            if (key == 'Y')
                break;
            con_.write("\a\n");
        }
    }
    {
        SignalsHeld held;
        if (!out_.create(path_, false, why, faults)) {
            con_.print("Cannot open \"", name, "\" for output.\n");
            if (!why.empty())
                con_.print(name, ": ", why, ".\n");
            throw RunEnd{1};
        }
        // Until the run ends, a signal takes the document with it.
        con_.remove_on_signal(Console::kDocument, path_.c_str());
    }
    if (faces) {
        auto prefix = layout_prefix();
        put_block(prefix.data(), prefix.size());
    } else {
        auto prefix = document_prefix();
        put_block(prefix.data(), prefix.size());
    }
    flush();  // a document that cannot take its prefix is reported at once
    for (std::size_t i = 0; i < kHighChars.size(); ++i) {
        const WpChar& c = kHighChars[i];
        high_codes_[i] = c.set == 0 ? HighCode{{c.number, 0, 0, 0}, 1} : HighCode{{0xC0, c.number, c.set, 0xC0}, 4};
    }
}

FileOutput::~FileOutput()
{
    con_.remove_on_signal(Console::kDocument, nullptr);
    out_.close();
}

void FileOutput::write_failed()
{
    con_.write("FileOutput: SYSTEM ERROR - Invalid write to the output (WP document) file.\n");
    throw RunEnd{1};
}

void FileOutput::discard()
{
    out_.abandon();
    dos::remove(path_);
    con_.remove_on_signal(Console::kDocument, nullptr);
}

void FileOutput::flush()
{
    if (!out_.flush())
        write_failed();
}

void FileOutput::close()
{
    bool ok = out_.close();
    con_.remove_on_signal(Console::kDocument, nullptr);
    if (!ok)
        write_failed();
}

}  // namespace vostrake
