/*
 * Builds a set of help files on disk from a table of books, for tests that convert the whole set
 * and check where its jumps land. Each book is laid out twice: once to learn where its topics
 * start, then again with context and title tables that point at those starts. The contents files
 * are plain text written beside the books. The book table, the expected summary and the context
 * names come from here too, so the tests compare against the data the files were made from.
 */
#include "shelf_fixture.h"

#include <cstdio>
#include <filesystem>

#include "docx_fixture.h"
#include "helpwriter.h"
#include "index_fixture.h"
#include "treewriter.h"

namespace shelffx {

namespace {

// Page k becomes topic k: its text, its jumps, then a closing phrase. The first page of atlas
// reads "The atlas begins here. billing starts, and so on."
hw::TopicFile Topics(const Book& b) {
    hw::TopicFile topic;
    for (uint32_t k = 0; k < b.pages.size(); ++k) {
        const Page& page = b.pages[k];
        hw::Text x;
        x.text(page.text + " ");
        for (const Jump& j : page.jumps) {
            // The macro carries the context by name; the hotspot carries only its hash, followed
            // by the file name.
            if (j.macro)
                x.macro("JumpId(`" + j.file + "', `" + j.context + "')");
            else
                x.hotspotVar(0xEB, hw::Buf().u8(4).i32(hw::hashOf(j.context)).cstr(j.file).b);
            // The hotspot ends before the comma, so the link's text is exactly j.text, which the
            // tests search for.
            x.text(j.text).hotspotEnd().text(", ");
        }
        x.text("and so on.").parEnd();
        topic.topic(k, page.title).text(hw::Para(), x);
    }
    topic.topic(uint32_t(b.pages.size()), "");
    return topic;
}

}  // namespace

// The context table needs topic starts that are known only after layout, hence a scratch file that
// is walked and then removed from dir.
hw::Bytes Written(const Book& b, const support::TempDir& dir) {
    const hw::TopicFile topic = Topics(b);
    const std::string scratch = dir.file("layout.hlp");
    {
        hw::HelpFile f;
        f.system(21, 4, b.title).topic(topic);
        f.write(scratch);
    }
    std::vector<uint32_t> starts;
    {
        indexfx::WalkedFile walked;
        walked.Open(scratch, dir.path);
        walked.Walk();
        for (const auto& t : walked.map.topics()) starts.push_back(t.a);
    }
    std::filesystem::remove(scratch);
    std::filesystem::remove(dir.file("paludra.4"));
    std::vector<std::pair<int32_t, uint32_t>> contexts;
    std::vector<std::pair<uint32_t, std::string>> titles;
    // The second bound keeps a walk that finds fewer topics than pages from reading past the end
    // of starts.
    for (size_t k = 0; k < b.pages.size() && k < starts.size(); ++k) {
        // Contexts of one page share its start: "chapter" and "ch2" of atlas both get starts[1].
        for (const std::string& c : b.pages[k].contexts) contexts.push_back({hw::hashOf(c), starts[k]});
        titles.push_back({starts[k], b.pages[k].title});
    }
    // The title, system values and topics must match the scratch file's, or the starts found there
    // may not fit this one.
    hw::HelpFile f;
    f.system(21, 4, b.title).topic(topic);
    f.addFile("|CONTEXT", hw::contextFile(contexts));
    f.addFile("|TTLBTREE", hw::titleFile(titles));
    return f.bytes();
}

const std::vector<Book>& Books() {
    // Order matters: a test takes Books()[1] as atlas. Jumps spell one file in several ways on
    // purpose, by case, folder, window or missing extension.
    static const std::vector<Book> books = {
        {"set/shelf.hlp", "The Shelf", "SHELF",
         {{"Welcome", {"welcome"}, "Welcome to the set of books.",
           {{"the atlas", "atlas.hlp", "intro"},
            {"chapter two", "ATLAS.HLP", "ch2"},
            {"billing", "C:\\HELP\\Billing.hlp", "start"},
            {"customs", "customs.hlp>main", "faq", true},
            {"the depot", "dispatch.hlp", "depot"},
            {"lost", "missing.hlp", "nowhere"},
            {"gone", "atlas.hlp", "gone"}}},
          {"Extra notes", {"extra"}, "Notes of the shelf itself.", {}}}},
        {"set/atlas.hlp", "Atlas", "ATLAS",
         {{"Introduction", {"intro"}, "The atlas begins here.", {{"billing starts", "billing.hlp", "start"}}},
          {"Chapter", {"chapter", "ch2"}, "The second chapter, under two names.", {{"home", "shelf.hlp", "welcome"}}}}},
        {"set/billing.hlp", "Billing", "BILLING",
         {{"Start", {"start"}, "Billing starts.",
           {{"questions", "customs.hlp", "faq"}, {"the chapter", "atlas.hlp", "ch2", true}}},
          {"R\xE9sum\xE9 of charges", {"resume"}, "Charges in \xE9 and \xFC.", {{"home", "Shelf", "welcome"}}}}},
        {"set/customs.hlp", "Customs", "CUSTOMS",
         {{"Frequent questions", {"faq"}, "Questions at the border.",
           {{"the depot", "dispatch.hlp", "depot"}, {"the r\xE9sum\xE9", "billing.hlp", "resume"}}}}},
        {"more/dispatch.hlp", "Dispatch", "DISPATCH",
         {{"Depot", {"depot"}, "The depot ships.", {{"home", "SHELF.HLP", "welcome"}, {"lost too", "missing.hlp", "depot"}}}}},
    };
    return books;
}

// Six files are the five books plus torn.hlp, so a book added to the table changes these counts.
const char kSummary[] =
    "Help files: 6, converted: 5, incomplete: 1, failed: 0.\n"
    "set/torn.hlp: incomplete: Link not found. File will be incomplete.\n";

// The cast prints a negative hash as its 32 bits: -1 would give ctx_FFFFFFFF. That is 12
// characters and a terminator, within the 16.
std::string ContextName(const std::string& context) {
    char name[16];
    std::snprintf(name, sizeof name, "ctx_%08X", unsigned(hw::hashOf(context)));
    return name;
}

void WriteSet(const support::TempDir& dir) {
    std::filesystem::create_directories(dir.file("set"));
    std::filesystem::create_directories(dir.file("more"));
    // Scratch files go to the root of dir, not into set/ or more/, and are gone before the next
    // book reuses their names.
    for (const Book& b : Books()) support::WriteFile(dir.file(b.path), Written(b, dir));
    support::WriteFile(dir.file("set/torn.hlp"), docxfx::Damaged());
    support::WriteFile(dir.file("set/shelf.cnt"),
                       ":Base shelf.hlp>main\r\n:Title The Shelf\r\n"
                       ":Index Atlas=atlas.hlp\r\n:Index Billing and charges=billing.hlp\r\n"
                       ":Index Customs=customs.hlp\r\n:Index Dispatch=dispatch.hlp\r\n"
                       "1 Welcome=welcome\r\n2 Extra notes=extra\r\n"
                       ":Include atlas.cnt\r\n:Include billing.cnt\r\n"
                       "1 Customs\r\n2 Frequent questions=faq@customs.hlp\r\n"
                       ":Include dispatch.cnt\r\n:Include ../outside.cnt\r\n");
    // atlas2.cnt has no :Base line, yet the tests expect its "ch2" to lead into atlas, the file
    // that includes it.
    support::WriteFile(dir.file("set/atlas.cnt"), ":Base atlas.hlp\r\n1 Atlas\r\n2 Introduction=intro\r\n:Include atlas2.cnt\r\n");
    // Nested one further, and back to the bookshelf: a loop, not followed.
    support::WriteFile(dir.file("set/atlas2.cnt"), "3 Chapter two=ch2\r\n:Include SHELF.CNT\r\n");
    support::WriteFile(dir.file("set/billing.cnt"), ":Base billing.hlp\r\n1 Billing\r\n2 Start=start\r\n2 R\xE9sum\xE9 of charges=resume\r\n");
    support::WriteFile(dir.file("more/dispatch.cnt"), ":Base dispatch.hlp\r\n1 Dispatch\r\n2 Depot=depot\r\n");
    // This file exists and names a real context, so its line missing from the contents shows that
    // the path was refused, not that the file was absent.
    support::WriteFile(dir.file("outside.cnt"), "1 Outside=welcome\r\n");
}

}  // namespace shelffx
