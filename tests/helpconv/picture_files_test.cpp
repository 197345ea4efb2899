// Picture files of a help file: found through the internal directory as
// |bmN or bmN, decoded once, released after use, with the help file's
// position kept for the topic walk; damaged file headers refused.
#include <gtest/gtest.h>

#include "container/records.h"
#include "container_fixture.h"
#include "paludra.h"
#include "picture_support.h"
#include "pictures/pictures.h"

using hw::Bytes;
using picfx::Container;
using pictures::Refusal;

namespace {

hw::BitmapPicture Bitmap(uint32_t width, uint32_t seed) {
    hw::BitmapPicture b;
    b.image = hw::testImage(width, 6, 4, seed);
    return b;
}

hw::FileHeaderFields FileSize(int32_t n) {
    hw::FileHeaderFields h;
    h.fileSize = n;
    return h;
}

// A help file with pictures 0 to 6 in a directory of several leaves.
Bytes HelpWithPictures() {
    hw::TopicFile topic;
    topic.topic(1, "Pictures");
    topic.text(hw::Para(), hw::Text().text("See ").code(hw::pictureCode(0x86, hw::pictureFileRef(0))));
    hw::MetafilePicture wmf;
    wmf.metafile = hw::metafileBytes();
    hw::PictureFile metafile;
    metafile.add(wmf);
    hw::BitmapPicture damaged = Bitmap(8, 1);
    damaged.compressedOffset = 4000;
    // One set of bytes stored under two names, so that the hashes of 3 and 4 must agree.
    const Bytes twin = Container(Bitmap(12, 7));
    hw::HelpFile f;
    f.system(21, 4).topic(topic);
    f.addFile("|bm0", Container(Bitmap(10, 1)));
    f.addFile("|bm1", Container(damaged));
    f.addFile("bm2", metafile.bytes());  // the name version 3.0 files use
    f.addFile("|bm3", twin).addFile("|bm4", twin);
    // Both spellings of number 5 exist here, with widths 15 and 16; the expected 15 means that the
    // name with the bar is preferred.
    f.addFile("|bm5", Container(Bitmap(15, 2))).addFile("bm5", Container(Bitmap(16, 2)));
    f.addFile("|bm6", Container(Bitmap(17, 3)), FileSize(40));  // cut inside the picture
    f.addFile("|bm7", Container(Bitmap(18, 3)), FileSize(-3));
    f.addFile("|bm8", Container(Bitmap(18, 3)), FileSize(0x7FFFFFFF));
    // An entry whose offset, 1,073,741,824, lies far past the end of this file; number 9 must be
    // refused for it.
    f.entry("|bm9", 1 << 30);
    f.addFile("|bmx", Container(Bitmap(19, 3)));
    // Twelve picture names at 3 to a leaf need at least four leaves, so a lookup has to get beyond
    // the first.
    f.dir().leafCapacity = 3;
    return f.bytes();
}

}  // namespace

TEST(PictureFiles, EachPictureOfTheHelpFile) {
    struct Want {
        uint16_t n;
        Refusal why;
        pictures::Format format = pictures::Format::Png;
        uint32_t width = 0;
    } wants[] = {
        {0, Refusal::None, pictures::Format::Png, 10},   {1, Refusal::Offset},
        {2, Refusal::None, pictures::Format::Wmf, 96},   {3, Refusal::None, pictures::Format::Png, 12},
        {4, Refusal::None, pictures::Format::Png, 12},   {5, Refusal::None, pictures::Format::Png, 15},
        {6, Refusal::Offset},                            {7, Refusal::Cut},
        {8, Refusal::Size},                              {9, Refusal::Offset},
        {10, Refusal::Missing},                          {65535, Refusal::Missing},
    };
    // With the directory already read by the conversion, and without.
    for (bool directoryRead : {true, false}) {
        fx::Harness h(HelpWithPictures());
        if (directoryRead) {
            // Puts the program in the state the conversion leaves it in, with the header and first
            // leaf read. In the other pass PictureFiles has to get at the directory by itself,
            // with the same results.
            h.p.container.HelpHeader = hlp::ReadRecord<hlp::HELPHEADER>(h.p.HelpFile);
            WHIFSGetFirstLeaf(h.p);
        }
        pictures::PictureFiles files(h.p);
        for (const Want& w : wants) {
            // Set again before each Load, so that the check after it catches a moved position for
            // decoded, refused and missing pictures alike.
            std::fseek(h.p.HelpFile, 777, SEEK_SET);
            const pictures::Decoded& d = files.Load(w.n);
            EXPECT_EQ(std::ftell(h.p.HelpFile), 777) << "picture " << w.n << ": the walk's position moved";
            EXPECT_EQ(d.refusal, w.why) << "picture " << w.n;
            // A refused picture has no format or width to compare.
            if (w.why != Refusal::None) continue;
            EXPECT_EQ(d.picture.format, w.format) << "picture " << w.n;
            EXPECT_EQ(d.picture.width, w.width) << "picture " << w.n;
        }
        EXPECT_EQ(files.Load(3).picture.hash, files.Load(4).picture.hash);
        EXPECT_EQ(files.Load(3).picture.bytes, files.Load(4).picture.bytes);
        EXPECT_NE(files.Load(0).picture.hash, files.Load(5).picture.hash);
        picfx::ExpectShows(files.Load(0).picture.bytes, Bitmap(10, 1).image, "|bm0");
    }
}

TEST(PictureFiles, DecodedOnceAndReleased) {
    fx::Harness h(HelpWithPictures());
    pictures::PictureFiles files(h.p);
    const pictures::Decoded& first = files.Load(0);
    // Copied, since first is a reference to the entry that Release empties; again is that same
    // entry, and comparing the two would compare it with itself.
    const uint64_t hash = first.picture.hash;
    ASSERT_FALSE(first.picture.bytes.empty());
    EXPECT_EQ(&files.Load(0), &first) << "decoded again";
    files.Release(0);
    const pictures::Decoded& again = files.Load(0);
    EXPECT_EQ(&again, &first);
    EXPECT_TRUE(again.ok());
    // Load after Release does not decode anew: the entry keeps its result, hash and width, but not
    // its bytes. Whoever needs the bytes has to use them before the release.
    EXPECT_TRUE(again.picture.bytes.empty());
    EXPECT_EQ(again.picture.hash, hash);
    EXPECT_EQ(again.picture.width, 10u);
    files.Release(42);  // never loaded: nothing happens
}

TEST(PictureFiles, NotAHelpFile) {
    Bytes junk = HelpWithPictures();
    // Changes one bit of the file's first byte, part of the magic number, so that it no longer
    // counts as a help file.
    junk[0] ^= 1;
    fx::Harness h(junk);
    pictures::PictureFiles files(h.p);
    EXPECT_EQ(files.Load(0).refusal, Refusal::Missing);
    // No help file was given to this one at all, and the answer has to be the same Missing.
    Paludra none;
    pictures::PictureFiles nothing(none);
    EXPECT_EQ(nothing.Load(0).refusal, Refusal::Missing);
}

// Names tell picture files apart only by where their FILEHEADER lies:
// entries of other numbers at one offset name one file, |bmN comes before
// bmN, and names a picture code cannot give (a leading zero, a number past
// 65535) name nothing. Size tells what ReadAt reads.
TEST(PictureFiles, NumbersNameFilesByTheirOffset) {
    const Bytes one = Container(Bitmap(10, 1)), two = Container(Bitmap(11, 2));
    hw::HelpFile f;
    f.system(21, 4).addFile("|bm0", one).addFile("bm1", two).addFile("|bm1", one);
    f.addFile("|bm02", two).addFile("|bm65538", two);
    const uint32_t at = f.build().offset.at("|bm0");
    f.entry("|bm7", int32_t(at)).entry("bm8", int32_t(at));
    const hw::Layout l = f.build();
    ASSERT_EQ(l.offset.at("|bm0"), at) << "the entries moved the file";
    fx::Harness h(l.bytes);
    pictures::PictureFiles files(h.p);
    struct Want {
        uint16_t n;
        int32_t offset;
    } wants[] = {
        {0, int32_t(at)}, {7, int32_t(at)}, {8, int32_t(at)}, {1, int32_t(l.offset.at("|bm1"))},
        {2, -1},          {3, -1},
    };
    for (const Want& w : wants) EXPECT_EQ(files.Offset(w.n), w.offset) << "picture " << w.n;
    Refusal why = Refusal::Cut;
    EXPECT_EQ(files.ReadAt(int32_t(at), why), one);
    EXPECT_EQ(why, Refusal::None);
    EXPECT_EQ(files.Size(int32_t(at)), one.size());
    EXPECT_EQ(files.Size(-1), 0u);
    EXPECT_TRUE(files.ReadAt(-1, why).empty());
    EXPECT_EQ(why, Refusal::Missing);
}
