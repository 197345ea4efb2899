// Loading the help file's index parts and resolving them against a walk.
#include "helpindex.h"

#include "btree.h"
#include "paludra.h"
#include "runset.h"

namespace hlp {

HelpIndex LoadHelpIndex(Paludra& p, const std::string& helpPath) {
    HelpIndex index;
    index.v30 = p.V15 != 0;
    int32_t topic = 0, system = 0;
    int32_t kwTree = 0, kwData = 0, awTree = 0, awData = 0;
    ForEachInternalFile(p, [&](const std::string& name, int32_t offset) {
        auto load = [&] { return LoadInternalFile(p.HelpFile, offset, kMaxIndexPart); };
        if (name == "|CONTEXT") {
            index.contextTree = BTree(load());
        } else if (name == "|TTLBTREE") {
            index.titleTree = BTree(load());
        } else if (name == "|KWBTREE") {
            kwTree = offset;
        } else if (name == "|KWDATA") {
            kwData = offset;
        } else if (name == "|AWBTREE") {
            awTree = offset;
        } else if (name == "|AWDATA") {
            awData = offset;
        } else if (name == "|CTXOMAP") {
            index.ctxoMap = ReadCtxoMap(load());
        } else if (name == "|TOMAP") {
            index.toMap = ReadToMap(load());
        } else if (name == "|SYSTEM") {
            system = offset;
        } else if (name == "|TOPIC") {
            topic = offset;
        }
    });
    index.contexts = ReadContexts(index.contextTree);
    index.titles = ReadTitles(index.titleTree);
    // One keyword list at a time, its tree read page by page, its data
    // held only while it is read.
    auto keywords = [&](int32_t tree, int32_t data) {
        if (tree == 0) return std::vector<Keyword>();
        const std::vector<uint8_t> bytes = data == 0 ? std::vector<uint8_t>() : LoadInternalFile(p.HelpFile, data, kMaxIndexPart);
        return ReadKeywords(BTree(p.HelpFile, tree), bytes, index.keywordsDropped);
    };
    index.keywords = keywords(kwTree, kwData);
    index.aKeywords = keywords(awTree, awData);
    if (system != 0) index.windows = ReadWindowNames(LoadInternalFile(p.HelpFile, system, kMaxIndexPart));
    if (topic != 0) index.topicPosBlockSize = TopicPosBlockSize(p.HelpFile, topic, index.v30, p.Compressed == 1);
    // In a run of many files, a contents file includes others from the run's folders too.
    index.contents = LoadContents(helpPath, p.runSet ? p.runSet->Folders() : std::vector<std::string>());
    return index;
}

std::string TopicTitle(const HelpIndex& index, const TopicMap& map, int32_t topic, std::string_view headerTitle) {
    if (topic < 0 || size_t(topic) >= map.topics().size()) return std::string(headerTitle);
    const TopicMap::Topic& t = map.topics()[size_t(topic)];
    return TopicTitle(index, t.a, t.b, headerTitle);
}

std::string TopicTitle(const HelpIndex& index, uint32_t a, uint32_t b, std::string_view headerTitle) {
    // From 3.1 on a title in the topic header wins without a lookup; for 3.0 it is only the
    // fallback.
    if (!index.v30 && !headerTitle.empty()) return std::string(headerTitle);
    // The key is a(i) in most files, b(i) in some 3.1 ones; 3.0: TOPICPOS.
    for (uint32_t key : {a, b}) {
        // An empty title counts as missing, so the second key still gets its turn.
        std::optional<std::string> title = FindTitle(index.titleTree, key);
        if (title && !title->empty()) return *title;
    }
    return std::string(headerTitle);
}

}  // namespace hlp
