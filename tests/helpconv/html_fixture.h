// Help files for the site's tests whose contexts stand at the starts of
// their topics: the file is written once to find where the topics start,
// then again with |CONTEXT naming those places.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "helpwriter.h"
#include "support.h"

namespace htmlfx {

// Writes dir/name.hlp of the topics and the extra internal files, with
// each context (name, topic k) at the start of topic k.
void BuildWithPlaces(const support::TempDir& dir, const std::string& name, const hw::TopicFile& topic,
                     const std::vector<std::pair<std::string, size_t>>& contexts,
                     const std::vector<std::pair<std::string, hw::Bytes>>& files, size_t topics);

// The same with contexts[k] at the start of topic k, one for each.
void BuildWithContexts(const support::TempDir& dir, const std::string& name, const hw::TopicFile& topic,
                       const std::vector<std::string>& contexts,
                       const std::vector<std::pair<std::string, hw::Bytes>>& files);

}  // namespace htmlfx
