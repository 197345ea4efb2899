// HTML site pieces benchmark: a help file of 5,000 topics and about 3 MB of
// text (hw::SampleTopics) escaped for the pages, indexed for the search, its pages named
// and its contents tree written on every page. Prints the rates beside
// their shares of the whole run's target, the search index's size, and the
// contents tree's size per page.
//
//   html_bench
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "html/escape.h"
#include "html/frame.h"
#include "html/pagenames.h"
#include "html/search.h"
#include "rate.h"
#include "sampletext.h"

namespace {

// The whole run's target is 50 MB of help file a second, whose text is about
// as long: escaping may take a quarter of that time, indexing half.
constexpr double kTargetEscapedPerSecond = 200e6;
constexpr double kTargetIndexedPerSecond = 100e6;
constexpr double kTargetIndexBytes = 4e6;

using bench::Seconds;

void Rate(const char* what, double bytes, double seconds, double target) {
    bench::PrintRate(what, 28, bytes, seconds, target, 1e6, 8, 1, "MB/s");
}

}  // namespace

int main() {
    constexpr int kTopics = 5000;
    std::vector<std::string> titles, bodies;
    size_t text = 0;
    for (hw::SampleTopic& t : hw::SampleTopics(kTopics)) {
        text += t.text.size();
        titles.push_back(std::move(t.title));
        bodies.push_back(std::move(t.text));
    }
    std::printf("%d topics, %.2f MB of text\n", kTopics, text / 1e6);

    auto start = std::chrono::steady_clock::now();
    size_t escaped = 0;
    for (const std::string& b : bodies) escaped += html::Text(b).size();
    Rate("text escaped for pages", double(text), Seconds(start), kTargetEscapedPerSecond);

    start = std::chrono::steady_clock::now();
    for (const std::string& b : bodies) escaped += html::ScriptString(b).size();
    Rate("text as script strings", double(text), Seconds(start), kTargetEscapedPerSecond);

    start = std::chrono::steady_clock::now();
    html::SearchIndex index;
    for (int t = 0; t < kTopics; ++t) {
        index.Topic("topic-" + std::to_string(t) + ".html", titles[size_t(t)]);
        const std::string& b = bodies[size_t(t)];
        for (size_t i = 0; i < b.size(); i += 100) index.Text(std::string_view(b).substr(i, 100));
    }
    Rate("words indexed", double(text), Seconds(start), kTargetIndexedPerSecond);
    start = std::chrono::steady_clock::now();
    const std::string script = index.Script();
    std::printf("%-28s %8.1f ms\n", "search index written", Seconds(start) * 1e3);
    std::printf("%-28s %8.2f MB  (target under %.0f MB)  %s\n", "search index size", script.size() / 1e6,
                kTargetIndexBytes / 1e6, double(script.size()) < kTargetIndexBytes ? "ok" : "ABOVE");

    std::vector<html::TopicNames> names;
    for (int t = 0; t < kTopics; ++t) names.push_back({uint32_t(t), {"IDH_" + titles[size_t(t)]}});
    start = std::chrono::steady_clock::now();
    const std::vector<html::Placed> placed = html::PlacePages(names);
    std::printf("%-28s %8.1f ms\n", "pages named", Seconds(start) * 1e3);

    // Chapters of 50 topics in books of 10.
    std::vector<html::ContentsEntry> contents;
    for (int t = 0; t < kTopics; ++t) {
        if (t % 50 == 0) contents.push_back({1, "Chapter " + std::to_string(t / 50), ""});
        if (t % 10 == 0) contents.push_back({2, "Part " + std::to_string(t / 10), ""});
        contents.push_back({3, titles[size_t(t)], placed[size_t(t)].file});
    }
    start = std::chrono::steady_clock::now();
    const html::ContentsTree tree(contents);
    size_t nav = 0;
    for (int t = 0; t < kTopics; ++t) nav += tree.Nav(placed[size_t(t)].file).size();
    std::printf("%-28s %8.1f ms for every page, %.1f KB a page; the whole tree %.1f KB\n", "contents trees",
                Seconds(start) * 1e3, nav / 1e3 / kTopics, tree.Nav("").size() / 1e3);
    return escaped == 0;
}
