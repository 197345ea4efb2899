// Index readers benchmark: the TOPICOFFSET bookkeeping fed a million link
// records, a million offsets resolved against them, and a |CONTEXT of
// 200,000 entries enumerated and searched. Prints rates next to the
// targets: the topic walk calls the bookkeeping for every record, so it
// must stay far below the walk's own cost per record.
//
//   helpindex_bench
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "container/contexts.h"
#include "container/topicmap.h"
#include "rate.h"
#include "treewriter.h"

namespace {

constexpr double kTargetLinksPerSecond = 20e6;
constexpr double kTargetLookupsPerSecond = 2e6;
// A search reads its pages entry by entry; a file with 100,000 jumps then
// takes a fifth of a second at most.
constexpr double kTargetSearchesPerSecond = 500e3;

using bench::Seconds;

void Report(const char* what, double count, double seconds, double target) {
    bench::PrintRate(what, 34, count, seconds, target, 1, 12, 0, "/s");
}

}  // namespace

int main() {
    // One topic header per 20 records, display records of 40 to 200
    // characters, 60 records per 16 KiB block.
    constexpr int kLinks = 1000000;
    const uint8_t text[] = {0x02, 0x00, 0xC8, 0x01, 0x00, 0x80};  // TopicLength 100
    const uint8_t header[28] = {};
    std::vector<uint32_t> offsets;
    offsets.reserve(kLinks);
    auto start = std::chrono::steady_clock::now();
    hlp::TopicMap map;
    for (int i = 0; i < kLinks; ++i) {
        const int32_t pos = (i / 60) * 0x4000 + 12 + (i % 60) * 200;
        const bool head = i % 20 == 0;
        offsets.push_back(map.Link(pos, pos + 200, head ? 2 : 0x20, head ? std::span<const uint8_t>(header) : std::span<const uint8_t>(text)));
    }
    Report("TopicMap::Link", kLinks, Seconds(start), kTargetLinksPerSecond);

    std::mt19937 rng(1);
    std::uniform_int_distribution<size_t> pick(0, offsets.size() - 1);
    start = std::chrono::steady_clock::now();
    int64_t found = 0;
    for (int i = 0; i < kLinks; ++i) found += map.Resolve(offsets[pick(rng)] + 3).found();
    Report("TopicMap::Resolve", kLinks, Seconds(start), kTargetLookupsPerSecond);

    constexpr int kContexts = 200000;
    std::vector<std::pair<int32_t, uint32_t>> contexts;
    for (int i = 0; i < kContexts; ++i) contexts.push_back({int32_t(uint32_t(i) * 2654435761u), uint32_t(i)});
    const hlp::BTree tree(hw::contextFile(contexts));
    start = std::chrono::steady_clock::now();
    const size_t listed = hlp::ReadContexts(tree).size();
    Report("|CONTEXT enumerated entries", double(listed), Seconds(start), kTargetLookupsPerSecond);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kContexts; ++i) found += hlp::FindContext(tree, contexts[pick(rng) % kContexts].first).has_value();
    Report("|CONTEXT searches", kContexts, Seconds(start), kTargetSearchesPerSecond);
    std::printf("(%lld found)\n", static_cast<long long>(found));
    return 0;
}
