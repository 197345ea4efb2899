// Writes the seed inputs of the index readers' fuzz target into
// DIR/help_index/: a control byte, a count of link records, a help file
// with contexts, titles, keywords, maps and windows (sound and damaged),
// then the link records.
//
//   indexseeds DIR
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "treewriter.h"

namespace fs = std::filesystem;

namespace {

// Each link takes 8 bytes: a 4-byte position, the type and three fixed bytes. Seed() divides by
// that size to get the count, so the two must change together.
hw::Bytes Links(const std::vector<std::pair<int32_t, uint8_t>>& links) {
    hw::Buf b;
    for (auto [pos, type] : links) b.i32(pos).u8(type).u8(4).u8(20).u8(0);
    return b.b;
}

// The help file is written without a length, so the count is what tells where the links begin:
// count * 8 bytes before the end. It is a single byte, which limits a seed to 255 links.
void Seed(const fs::path& dir, const std::string& name, uint8_t control, const hw::HelpFile& f,
          const hw::Bytes& links) {
    hw::Buf b;
    b.u8(control).u8(unsigned(links.size() / 8)).raw(f.bytes()).raw(links);
    hw::writeFile(dir / name, b.b);
}

hw::HelpFile Full31(const hw::TreeOptions& o) {
    hw::TopicFile topic;
    topic.topic(0, "One").text(hw::Para(), hw::Text().text("first").jump("go", uint32_t(hw::hashOf("two"))));
    topic.topic(1, "Two").text(hw::Para(), hw::Text().text("second"));
    topic.topic(2, "");
    std::vector<std::pair<int32_t, uint32_t>> contexts;
    std::vector<std::pair<uint32_t, std::string>> titles;
    std::vector<std::pair<std::string, std::vector<uint32_t>>> keywords;
    // Contexts and titles share the offsets i * 7. At 6 entries per leaf the 60 entries fill 10
    // leaves, more than one index page of 3 entries can address, which gives the "three-levels"
    // seed its third level. word0 gets offset 0 twice.
    for (int i = 0; i < 60; ++i) {
        contexts.push_back({hw::hashOf("ctx" + std::to_string(i)), uint32_t(i * 7)});
        titles.push_back({uint32_t(i * 7), "Title " + std::to_string(i)});
        keywords.push_back({"word" + std::to_string(i), {uint32_t(i), uint32_t(i * 3)}});
    }
    const hw::KeywordFiles kw = hw::keywordFiles(keywords, o);
    const hw::KeywordFiles aw = hw::keywordFiles({{"alink", {0}}}, o);
    hw::HelpFile f;
    f.addFile("|SYSTEM", hw::systemWithWindows({"main", "side"}));
    f.topic(topic);
    f.addFile("|CONTEXT", hw::contextFile(contexts, o));
    f.addFile("|TTLBTREE", hw::titleFile(titles, o));
    f.addFile("|KWBTREE", kw.tree);
    f.addFile("|KWDATA", kw.data);
    f.addFile("|AWBTREE", aw.tree);
    f.addFile("|AWDATA", aw.data);
    // The three targets are the lowest offset, an all-ones value and 14, the offset of "Title 2".
    f.addFile("|CTXOMAP", hw::ctxoMapFile({{1, 0}, {2, 0xFFFFFFFF}, {3, 14}}));
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: indexseeds DIR\n");
        return 2;
    }
    try {
        const fs::path dir = fs::path(argv[1]) / "help_index";
        fs::create_directories(dir);
        // A version 3.1 position is block << 14 | offset, so 0x4000 + 30 means offset 30 in block
        // 1 and 0x8000 + 12 the first data byte of block 2.
        const hw::Bytes links = Links({{12, 2}, {40, 0x20}, {200, 0x23}, {0x4000 + 30, 2}, {0x4000 + 90, 0x20},
                                       {0x8000 + 12, 2}});
        hw::TreeOptions small;
        small.pageSize = 1024;
        small.leafEntries = 6;
        small.indexEntries = 3;
        Seed(dir, "full31", 0, Full31({}), links);
        Seed(dir, "three-levels", 0, Full31(small), links);
        // Starts from the small pages so that there are several leaves to damage. The last leaf
        // then names page 0 as its successor, and one leaf claims 200 entries where leafEntries
        // allows 6.
        hw::TreeOptions loop = small;
        loop.lastLeafNext = 0;
        loop.leafNEntries[1] = 200;
        Seed(dir, "damaged-tree", 0, Full31(loop), links);

        hw::TopicOptions o30;
        o30.version = hw::Ver::V30;
        hw::TopicFile topic(o30);
        topic.topic(0, "Alpha").text(hw::Para(), hw::Text().text("a"));
        topic.topic(1, "Beta").text(hw::Para(), hw::Text().text("b"));
        topic.topic(2, "");
        hw::HelpFile f30;
        f30.system(15, 0).topic(topic);
        // Sixteen zeros come first, so 12, 60 and 120 stand at indexes 16 to 18.
        // TopicFile::build() places the first record at 12; the other two are fixed numbers,
        // repeated in the titles, keywords and links below.
        f30.addFile("|TOMAP", hw::toMapFile({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 60, 120}));
        f30.addFile("|TTLBTREE", hw::titleFile({{12, "Alpha"}, {60, "Beta"}}));
        const hw::KeywordFiles kw = hw::keywordFiles({{"greek", {12, 60}}});
        f30.addFile("|KWBTREE", kw.tree).addFile("|KWDATA", kw.data);
        Seed(dir, "file30", 1, f30, Links({{12, 2}, {60, 2}, {120, 2}}));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "indexseeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
