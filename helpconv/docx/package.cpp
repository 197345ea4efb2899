// ZIP entries through minizip, whose file layer is pointed at the caller's
// stream; relationship and content type parts written at the end.
#include "docx/package.h"

#include <zip.h>

#include <algorithm>
#include <cstring>

namespace {

// minizip's file functions over the caller's stdio stream, handed to them
// as the "file name": the address of the caller's FILE*, which is null once
// the caller has closed the stream. minizip closes nothing.
FILE* StreamOf(voidpf handle) { return *static_cast<FILE* const*>(handle); }
// The handle minizip keeps is the "file name" itself, returned unchanged, so each later callback
// looks up the caller's stream afresh through StreamOf.
voidpf Open(voidpf, const void* stream, int) { return const_cast<void*>(stream); }
uLong Read(voidpf, voidpf handle, void* buf, uLong size) {
    FILE* f = StreamOf(handle);
    return f ? uLong(std::fread(buf, 1, size, f)) : 0;
}
uLong WriteOut(voidpf, voidpf handle, const void* buf, uLong size) {
    FILE* f = StreamOf(handle);
    return f ? uLong(std::fwrite(buf, 1, size, f)) : 0;
}
// A closed stream and a failing ftello both give -1, which becomes the all-ones value that minizip
// reads as a failure.
ZPOS64_T Tell(voidpf, voidpf handle) {
    FILE* f = StreamOf(handle);
    const off_t at = f ? ftello(f) : -1;
    return at < 0 ? ZPOS64_T(-1) : ZPOS64_T(at);
}
long Seek(voidpf, voidpf handle, ZPOS64_T offset, int origin) {
    FILE* f = StreamOf(handle);
    const int whence = origin == ZLIB_FILEFUNC_SEEK_CUR ? SEEK_CUR : origin == ZLIB_FILEFUNC_SEEK_END ? SEEK_END : SEEK_SET;
    return f && fseeko(f, off_t(offset), whence) == 0 ? 0 : -1;
}
int Close(voidpf, voidpf) { return 0; }
// A stream the caller has closed counts as an error here, as a set error flag does.
int TestError(voidpf, voidpf handle) {
    FILE* f = StreamOf(handle);
    return f ? std::ferror(f) : 1;
}

// The relationship part sits in a _rels folder beside its source: "word/document.xml" gives
// "word/_rels/document.xml.rels". The package itself, source "", gives "_rels/.rels".
std::string RelsPart(const std::string& source) {
    const size_t slash = source.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : source.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? source : source.substr(slash + 1);
    return folder + "_rels/" + file + ".rels";
}

}  // namespace

Package::Package(FILE* const& f) {
    zlib_filefunc64_def io{};
    io.zopen64_file = Open;
    io.zread_file = Read;
    io.zwrite_file = WriteOut;
    io.ztell64_file = Tell;
    io.zseek64_file = Seek;
    io.zclose_file = Close;
    io.zerror_file = TestError;
    // &f is the address of the caller's own variable, because the parameter is a reference. That
    // variable must therefore outlive the package, and setting it to null is seen by the next
    // callback.
    zip_ = zipOpen2_64(&f, APPEND_STATUS_CREATE, nullptr, &io);
    ok_ = zip_ != nullptr;
    // Finish writes the relationship parts with an empty type, so they rely on this default.
    DefaultType("rels", "application/vnd.openxmlformats-package.relationships+xml");
    DefaultType("xml", "application/xml");
}

Package::~Package() {
    bulk_.reset();  // its workers end first
    // zip_ is still set only when Finish has not run; the ZIP is then closed just to free
    // minizip's state, and the result is dropped.
    if (zip_) zipClose(zip_, nullptr);
}

void Package::BeginPart(const std::string& name, std::string_view contentType, int level) {
    OpenEntry(name, contentType, Z_DEFLATED, level, false);
}

void Package::BeginStoredPart(const std::string& name, std::string_view contentType) {
    OpenEntry(name, contentType, 0, 0, false);
}

void Package::BeginBulkPart(const std::string& name, std::string_view contentType) {
    OpenEntry(name, contentType, Z_DEFLATED, 1, true);
    // When the entry could not be opened there is no compressor; Write then falls through to
    // WriteEntry, which drops the bytes because ok_ is false.
    if (inPart_) bulk_ = std::make_unique<ParallelDeflate>(raw_, 1);
}

void Package::OpenEntry(const std::string& name, std::string_view contentType, int method, int level, bool raw) {
    if (inPart_) EndPart();
    // An empty type: the part takes the default of its extension.
    if (!contentType.empty()) overrides_.push_back({"/" + name, std::string(contentType)});
    if (!ok_) return;
    // A fixed date (1 January 1980) keeps the same document for the same help file.
    zip_fileinfo info{};
    // tm_mon stays 0 from the initializer, which is January, since months count from 0 while days
    // count from 1.
    info.tmz_date.tm_mday = 1;
    info.tmz_date.tm_year = 1980;
    // raw: the caller hands over deflated bytes; the level only sets the
    // entry's flags.
    ok_ = zipOpenNewFileInZip4_64(zip_, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method, level,
                                  raw ? 1 : 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0, 0,
                                  0) == ZIP_OK;
    inPart_ = ok_;
}

// Diverting takes precedence over the bulk compressor, so diverted bytes reach their file
// uncompressed and count in no span. The fwrite stands before the && so that it still runs after
// an earlier failure, while the flag stays false.
void Package::Write(const char* data, size_t n) {
    if (divert_)
        divertOk_ = std::fwrite(data, 1, n, divert_) == n && divertOk_;
    else if (bulk_)
        bulk_->Write(data, n);
    else
        WriteEntry(data, n);
}

void Package::RawSink::Write(const char* data, size_t n) {
    if (package.held_)
        package.heldOk_ = std::fwrite(data, 1, n, package.held_) == n && package.heldOk_;
    else
        package.WriteEntry(data, n);
}

// Cut comes before held_ changes, so what was written earlier still goes to the ZIP entry and only
// later output goes to f. before_ is assigned, not extended, so a bulk part has room for one held
// span.
void Package::HoldBulk(FILE* f) {
    if (!bulk_) return;
    bulk_->Cut();
    before_ = bulk_->Take();
    held_ = f;
}

void Package::PlaceHeld() {
    if (!bulk_) return;
    // Again cut first, while held_ still points to the file, so the end of the held span lands
    // there and not in the entry.
    bulk_->Cut();
    heldSpan_ = bulk_->Take();
    held_ = nullptr;
}

// With A written before HoldBulk, B held and C written after PlaceHeld, the part reads A, C, B.
// The spans are joined in that same order, because the checksum of the whole depends on it.
bool Package::EndHeld(FILE* f) {
    if (!bulk_) return heldOk_;
    bulk_->Cut();
    before_ = before_.Then(bulk_->Take()).Then(heldSpan_);
    heldSpan_ = {};
    if (!heldOk_) return false;
    char buf[64 * 1024];
    // The held bytes are deflated already, so they go straight to the entry and not through Write,
    // which would compress them again. A failure to write them shows in ok_, not in the result
    // here.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) WriteEntry(buf, n);
    // fread returns 0 both at the end and on an error; ferror tells them apart.
    return !std::ferror(f);
}

void Package::WriteEntry(const char* data, size_t n) {
    while (ok_ && inPart_ && n > 0) {
        // minizip takes the length as an unsigned int, so larger blocks are split: 2.5 GiB goes
        // out as pieces of 1, 1 and 0.5 GiB.
        const unsigned piece = unsigned(std::min<size_t>(n, 1u << 30));
        ok_ = zipWriteInFileInZip(zip_, data, piece) == ZIP_OK;
        data += piece;
        n -= piece;
    }
}

void Package::EndPart() {
    if (!inPart_) return;
    if (bulk_) {
        // Finish comes while inPart_ is still true, because WriteEntry drops bytes once it is
        // false.
        if (!bulk_->Finish()) ok_ = false;
        inPart_ = false;
        const ParallelDeflate::Span all = before_.Then(bulk_->Take());
        before_ = {};
        // A raw entry has passed only deflated bytes through minizip, so the size and CRC of the
        // original data must be supplied here.
        if (zipCloseFileInZipRaw64(zip_, all.size, all.crc) != ZIP_OK) ok_ = false;
        bulk_.reset();
        return;
    }
    inPart_ = false;
    if (zipCloseFileInZip(zip_) != ZIP_OK) ok_ = false;
}

void Package::AddPart(const std::string& name, std::string_view contentType, std::string_view bytes) {
    BeginPart(name, contentType);
    Write(bytes.data(), bytes.size());
    EndPart();
}

void Package::DefaultType(std::string_view ext, std::string_view contentType) {
    // The first type given for an extension stays; later calls for it change nothing, so callers
    // may repeat them for each part.
    const bool known = std::any_of(defaults_.begin(), defaults_.end(), [&](const Type& t) { return t.key == ext; });
    if (!known) defaults_.push_back({std::string(ext), std::string(contentType)});
}

std::string Package::Relate(const std::string& source, std::string_view type, const std::string& target,
                            bool external) {
    // Ids are counted per source: a source with two relationships gets rId3 next. Relationships
    // are not removed, so the count never yields an id twice.
    const size_t n = std::count_if(rels_.begin(), rels_.end(), [&](const Relationship& r) { return r.source == source; });
    std::string id = "rId" + std::to_string(n + 1);
    rels_.push_back({source, id, std::string(type), target, external});
    return id;
}

// Relationships must all be made before this call. They are grouped by source in order of first
// use, one part for each source, which keeps the output the same from run to run.
bool Package::Finish() {
    if (inPart_) EndPart();
    std::vector<std::string> sources;
    for (const Relationship& r : rels_)
        if (std::find(sources.begin(), sources.end(), r.source) == sources.end()) sources.push_back(r.source);
    for (const std::string& source : sources) {
        std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
        for (const Relationship& r : rels_) {
            if (r.source != source) continue;
            x += "<Relationship Id=\"" + r.id + "\" Type=\"";
            XmlOut::AppendEscaped(x, r.type, true);
            x += "\" Target=\"";
            XmlOut::AppendEscaped(x, r.target, true);
            x += r.external ? "\" TargetMode=\"External\"/>" : "\"/>";
        }
        x += "</Relationships>";
        const std::string name = RelsPart(source);
        BeginPart(name, "");
        Write(x.data(), x.size());
        EndPart();
    }
    std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
    for (const Type& d : defaults_) {
        t += "<Default Extension=\"";
        XmlOut::AppendEscaped(t, d.key, true);
        // Only the key is escaped; the content type goes in as given, so it must hold no
        // characters special to XML.
        t += "\" ContentType=\"" + d.contentType + "\"/>";
    }
    for (const Type& o : overrides_) {
        t += "<Override PartName=\"";
        XmlOut::AppendEscaped(t, o.key, true);
        t += "\" ContentType=\"" + o.contentType + "\"/>";
    }
    t += "</Types>";
    BeginPart("[Content_Types].xml", "");
    Write(t.data(), t.size());
    EndPart();
    // The ZIP is closed even after an earlier failure, since that frees minizip's state. Clearing
    // zip_ then keeps the destructor from closing it a second time.
    const bool closed = zip_ && zipClose(zip_, nullptr) == ZIP_OK;
    zip_ = nullptr;
    return ok_ && closed;
}
