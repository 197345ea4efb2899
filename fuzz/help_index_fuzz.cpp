// The readers of the help file's index parts over an arbitrary help file:
// directory, |SYSTEM, then |CONTEXT, |TTLBTREE, |KWBTREE/|KWDATA and the
// rest as LoadHelpIndex reads them; a TopicMap fed link records from the
// input; every offset the index holds resolved against it; the help
// model's navigation plan of the same parts; hotspot operands
// and a contents file read from the input too, also from the folder when
// the control byte's bit 1 is set, with the help file and its contents
// also read as one file of a run of many (its contexts, a bookshelf). Input: a control byte, a
// count c, the help file, then c link records of 8 bytes (TOPICPOS,
// RecordType, a flag byte, TopicLength) at the very end.
#include <cstdint>
#include <cstring>
#include <string>

#include "container/helpindex.h"
#include "container/records.h"
#include "model/navigation.h"
#include "helpfuzz.h"
#include "html/shelf.h"
#include "model/shelf.h"
#include "runset.h"
#include "testsupport.h"

namespace {

void Check(const hlp::TopicMap& map, uint32_t x) {
    const hlp::TopicMap::Place place = map.Resolve(x);
    if (!place.found()) return;
    if (size_t(place.topic) >= map.topics().size() || map.topics()[size_t(place.topic)].sentinel) __builtin_trap();
    if (place.record >= 0) {
        if (size_t(place.record) >= map.records().size()) __builtin_trap();
        const auto& r = map.records()[size_t(place.record)];
        if (r.topic != place.topic || place.chars >= r.length) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    helpfuzz::EnterPrivateDir();
    const uint8_t control = data[0];
    const size_t links = std::min<size_t>(data[1], (size - 2) / 8);
    const uint8_t* help = data + 2;
    const size_t helpSize = size - 2 - 8 * links;
    const uint8_t* script = help + helpSize;

    auto q = helpfuzz::QuietState();
    Paludra* p = &q->p;
    helpfuzz::MemFile file(help, helpSize);
    p->HelpFile = file.release();
    helpfuzz::Guarded([&] {
        p->container.HelpHeader = hlp::ReadRecord<hlp::HELPHEADER>(p->HelpFile);
        WHIFSGetFirstLeaf(*p);
        std::string name;
        int32_t offset = 0;
        for (uint32_t n = 0; n < p->container.WHIFSHeader.TotalWHIFSEntries && n < 4096; ++n) {
            if (!GetFile(*p, n, offset, name)) break;
            if (name == "|SYSTEM") SysLoad(*p, offset);
        }
        if (control & 1) p->V15 = 1;
        const hlp::HelpIndex index = hlp::LoadHelpIndex(*p, "absent.hlp");

        hlp::TopicMap map(index.topicPosBlockSize);
        for (size_t i = 0; i < links; ++i) {
            const uint8_t* l = script + 8 * i;
            int32_t pos;
            std::memcpy(&pos, l, 4);
            const uint8_t type = l[4];
            const uint8_t ld1[3] = {uint8_t(l[5] & ~1), l[6], l[7]};  // TopicSize, TopicLength
            if (index.v30)
                map.Link30(pos, int32_t(l[6] | l[7] << 8), type, 1 << 16);
            else
                map.Link(pos, (l[5] & 0x80) ? -1 : int32_t(uint32_t(pos) + 100), type, ld1);
            map.Sample(l[6], l[7], l[5]);
        }
        for (const auto& c : index.contexts) Check(map, c.offset);
        for (const auto& t : index.titles) {
            Check(map, t.key);
            hlp::FindTitle(index.titleTree, t.key);
        }
        for (const auto& k : index.keywords)
            for (uint32_t x : k.targets) Check(map, x);
        for (const auto& c : index.ctxoMap) Check(map, c.target);
        for (int32_t t = 0; t < int32_t(map.topics().size()); ++t) hlp::TopicTitle(index, map, t, "");
        // The model's plan of the same parts: its jumps by topic number,
        // hash and macro below.
        model::NavigationPlan plan;
        plan.Load(*p, "absent.hlp");
        for (uint32_t n = 0; n < index.toMap.size() && n < 4096; ++n) {
            uint8_t number[4];
            std::memcpy(number, &n, 4);
            plan.Resolve(Hotspot{0xE1, number}, {});
        }

        // Hotspot operands and a contents file from the link bytes.
        static const uint8_t codes[] = {0xC8, 0xCC, 0xE0, 0xE1, 0xE2, 0xE3, 0xE6, 0xE7, 0xEA, 0xEB, 0xEE, 0xEF};
        for (size_t at = 0; at < 8 * links; ++at) {
            const uint8_t code = codes[script[at] % sizeof codes];
            hlp::ReadHotspot(code, std::span(script + at, 8 * links - at));
            plan.Resolve(Hotspot{code, std::span(script + at, 8 * links - at)}, {});
        }
        const std::string_view text(reinterpret_cast<const char*>(script), 8 * links);
        hlp::ParseContents(text, "top", [&](const std::string& n, std::string& key, std::string_view& body, std::string&) {
            key = n;
            body = text.substr(0, std::min<size_t>(text.size(), n.size() * 16));
            return true;
        });
        // The same bytes as a contents file beside the help file, which
        // includes itself and a second file of them by any spelling.
        if (control & 2) {
            support::WriteFile("FUZZ.CNT", std::string(text));
            support::WriteFile("Part.cnt", std::string(text.substr(text.size() / 2)));
            const std::optional<hlp::Contents> c = hlp::LoadContents("fuzz.hlp");
            if (!c || c->lines.size() > hlp::kMaxContentsLines || c->notes.size() > hlp::kMaxContentsNotes) __builtin_trap();
            // The help file and a second one as a run of many: its contexts
            // read for the other's jumps, its contents as a bookshelf.
            support::WriteFile("FUZZ.HLP", std::string(reinterpret_cast<const char*>(help), helpSize));
            RunSet set;
            set.Add("fuzz.hlp", "FUZZ");
            set.Add("part.hlp", "PART");
            RunLinks links(set);
            const RunLinks::Landing l = links.Land("C:\\Fuzz.HLP>win", int32_t(control));
            if (!l.member || l.member != links.Land("FUZZ", 0).member) __builtin_trap();
            if (const std::optional<model::Bookshelf> shelf = model::ReadBookshelf(*c, set, "fuzz.hlp")) {
                html::ShelfPage page;
                for (const model::ShelfLine& line : shelf->lines) page.contents.push_back({line.level, line.text, line.context});
                for (const model::ShelfBook& b : shelf->books) page.books.push_back({b.title, b.member->output});
                // No text of the contents makes markup: one script element, the page's own.
                page.searched.push_back("FUZZ/");
                const std::string html = html::BookshelfPage(page);
                const size_t script = html.find("<script>");
                if (script == std::string::npos || html.find("<script", script + 1) != std::string::npos) __builtin_trap();
            }
        }
    });
    helpfuzz::CloseAll(*p);
    helpfuzz::ClearPrivateDir();
    return 0;
}
