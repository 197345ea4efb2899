/*
 * Builds a help file in two passes through one lambda. The first pass has no |CONTEXT, and walking
 * its topics yields the positions that the second pairs with hashed context names. Both passes
 * write the same path, so the second replaces the first.
 */
#include "html_fixture.h"

#include <gtest/gtest.h>

#include "index_fixture.h"
#include "treewriter.h"

namespace htmlfx {

void BuildWithPlaces(const support::TempDir& dir, const std::string& name, const hw::TopicFile& topic,
                     const std::vector<std::pair<std::string, size_t>>& contexts,
                     const std::vector<std::pair<std::string, hw::Bytes>>& files, size_t topics) {
    auto build = [&](const std::vector<uint32_t>& at) {
        hw::HelpFile f;
        f.system(21, 4, "Pictures");
        f.topic(topic);
        for (const auto& [n, bytes] : files) f.addFile(n, bytes);
        if (!at.empty()) {
            std::vector<std::pair<int32_t, uint32_t>> ctx;
            // Each k indexes the walked topics and must be below their number; several contexts
            // may share one.
            for (const auto& [context, k] : contexts) ctx.emplace_back(hw::hashOf(context), at[k]);
            f.addFile("|CONTEXT", hw::contextFile(ctx));
        }
        f.write(dir.file(name + ".hlp"));
    };
    build({});
    indexfx::WalkedFile walked;
    walked.Open(dir.file(name + ".hlp"), dir.path);
    walked.Walk();
    // A wrong count leaves only this function: the caller carries on, with the first-pass file
    // still on disk.
    ASSERT_EQ(walked.map.topics().size(), topics);
    std::vector<uint32_t> at;
    for (const auto& t : walked.map.topics()) at.push_back(t.a);
    build(at);
}

void BuildWithContexts(const support::TempDir& dir, const std::string& name, const hw::TopicFile& topic,
                       const std::vector<std::string>& contexts,
                       const std::vector<std::pair<std::string, hw::Bytes>>& files) {
    std::vector<std::pair<std::string, size_t>> places;
    for (size_t k = 0; k < contexts.size(); ++k) places.emplace_back(contexts[k], k);
    BuildWithPlaces(dir, name, topic, places, files, contexts.size());
}

}  // namespace htmlfx
