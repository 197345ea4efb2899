// The browser harness the tests of the HTML site rely on finds what it is
// there to find: each fault planted in a small site is reported, a sound
// site gives no problem, and clicks, keys and typing reach the page.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "browser.h"
#include "testsupport.h"

namespace {

// Each test writes a tiny site into a temporary folder, sends a list of commands to one browser
// session and compares the answers with known content. Answers come back in command order, so the
// number in s.answers[n] is the position of its command, counting from zero and including loads
// and clicks. Adding or removing a command therefore shifts the later indexes. Each page begins
// with the markup below and supplies its own body and closing tags, so the head itself adds no
// problem to a report.
const char* const kHead = "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>T</title></head><body>";

TEST(HtmlHarness, ReportsEachPlantedFault) {
    // The problem field is a fragment searched for inside the reported messages, so it holds only
    // the stable part of the wording.
    struct Case {
        const char* name;
        std::string body;  // of index.html; other.html holds id "there"
        const char* problem;
    } const cases[] = {
        {"script error", "<script>noSuchFunction();</script>", "console: "},
        {"missing page", "<a href=\"gone.html\">x</a>", "link to a missing page"},
        {"missing id", "<a href=\"other.html#nowhere\">x</a>", "link to a missing id"},
        {"missing id on the same page", "<a href=\"#self\">x</a>", "link to a missing id"},
        {"image-map area", "<img src=\"p.png\" usemap=\"#m\" alt=\"p\"><map name=\"m\"><area href=\"gone.html\" "
                           "alt=\"a\" shape=\"rect\" coords=\"0,0,1,1\"></map>", "link to a missing page"},
        {"broken image", "<img src=\"nothing.png\" alt=\"n\">", "image not shown: nothing.png"},
        {"outside link", "<a href=\"https://example.com/\">x</a>", "link leaves the folder"},
        {"parse error", "<p>a</b>", "unexpected-end-tag"},
    };
    // The length is given because the data holds zero bytes, at the first of which a plain C
    // string would end. The literal is split after \x9c because the following c is a hex digit and
    // would otherwise be read as part of that escape.
    const std::string png =
        std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\0\0\0\0\x3a\x7e\x9b\x55\0\0\0\nIDAT\x78\x9c"
                    "c\x60\0\0\0\x02\0\x01\xe2\x21\xbc\x33\0\0\0\0IEND\xae\x42\x60\x82", 67);
    // The sound site comes first: without it, a checker that complained about everything would
    // pass the fault cases too.
    support::TempDir good;
    support::WriteFile(good.file("index.html"), std::string(kHead) +
                       "<p id=\"self\"><a href=\"other.html#there\">x</a> <a href=\"#self\">y</a>"
                       "<img src=\"p.png\" alt=\"p\"></body></html>");
    support::WriteFile(good.file("other.html"), std::string(kHead) + "<p id=\"there\">t</body></html>");
    support::WriteFile(good.file("p.png"), png);
    const browser::SiteReport sound = browser::CheckSite(good.path);
    EXPECT_EQ(sound.pages, 2);
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(sound.problems.empty()) << sound.problems.front();

    // One session checks every faulty site.
    std::vector<std::unique_ptr<support::TempDir>> dirs;
    std::vector<std::string> commands;
    for (const Case& c : cases) {
        // The folders are kept in the vector because the browser visits them only after this loop
        // has ended.
        dirs.push_back(std::make_unique<support::TempDir>());
        const support::TempDir& dir = *dirs.back();
        support::WriteFile(dir.file("index.html"), std::string(kHead) + c.body + "</body></html>");
        support::WriteFile(dir.file("other.html"), std::string(kHead) + "<p id=\"there\">t</body></html>");
        // Every site gets the image and the second page, so the image-map case fails for its
        // area's link and not for a missing picture.
        support::WriteFile(dir.file("p.png"), png);
        commands.push_back(browser::Cmd({"site", dir.path}));
    }
    const browser::Session s = browser::Drive(commands);
    ASSERT_TRUE(s.ok) << s.failure;
    // One command was pushed per case, so answer i belongs to case i. Further problems in the same
    // answer are tolerated, since one fault may cause several messages.
    for (size_t i = 0; i < std::size(cases); ++i) {
        bool found = false;
        for (const std::string& p : s.answers[i].Values("problem"))
            found = found || p.find(cases[i].problem) != std::string::npos;
        EXPECT_TRUE(found) << cases[i].name << ": no problem with " << cases[i].problem;
    }
}

TEST(HtmlHarness, ClicksTypesAndSendsKeys) {
    support::TempDir dir;
    // The script stands after the elements because it looks up the field as soon as it runs.
    support::WriteFile(dir.file("index.html"), std::string(kHead) +
        "<input id=\"f\"><p id=\"echo\"></p><a id=\"go\" href=\"other.html#there\">go</a>"
        "<script src=\"echo.js\"></script></body></html>");
    support::WriteFile(dir.file("echo.js"),
        "const f = document.getElementById('f');\n"
        "f.addEventListener('input', () => { document.getElementById('echo').textContent = 'got ' + f.value; });\n"
        "f.addEventListener('keydown', e => { if (e.key === 'Escape') f.value = 'escaped'; });\n");
    support::WriteFile(dir.file("other.html"), std::string(kHead) + "<p id=\"there\">Landed</body></html>");
    using browser::Cmd;
    const browser::Session s = browser::Drive({
        Cmd({"load", dir.file("index.html")}),
        Cmd({"type", "#f", "lathe"}),
        Cmd({"text", "#echo"}),
        Cmd({"focused"}),
        Cmd({"key", "escape"}),
        Cmd({"shown", "#nothing"}),
        Cmd({"click", "#go"}),
    });
    ASSERT_TRUE(s.ok) << s.failure;
    EXPECT_TRUE(s.answers[0].Values("problem").empty());
    EXPECT_EQ(s.answers[2].Value("text"), "got lathe");
    // Typing leaves the focus in the field; the answer joins the tag name and the id with a hash
    // sign.
    EXPECT_EQ(s.answers[3].Value("focused"), "input#f");
    // A selector that matches no element answers 0 and does not fail the session.
    EXPECT_EQ(s.answers[5].Value("shown"), "0");
    // The click's own answer already carries the address, fragment included, and the text.
    EXPECT_EQ(s.answers[6].Value("url"), "file://" + dir.file("other.html") + "#there");
    EXPECT_EQ(s.answers[6].Value("text"), "Landed");
}

// The colour the page shows at a point of an image, read from a screenshot:
// each quarter of an SVG of four colours at its own place, at twice its size.
TEST(HtmlHarness, ReadsThePixelsAnImageShows) {
    support::TempDir dir;
    support::WriteFile(dir.file("q.svg"), std::string(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\" viewBox=\"0 0 20 10\">"
        "<rect width=\"10\" height=\"5\" fill=\"#ff0000\"/><rect x=\"10\" width=\"10\" height=\"5\" fill=\"#00ff00\"/>"
        "<rect y=\"5\" width=\"10\" height=\"5\" fill=\"#0000ff\"/><rect x=\"10\" y=\"5\" width=\"10\" height=\"5\" "
        "fill=\"#123456\"/></svg>"));
    // The words before the image move it away from the left edge, so the points below match only
    // if they are measured from the image and not from the page.
    support::WriteFile(dir.file("index.html"), std::string(kHead) +
        "<p>Quarters: <img id=\"q\" src=\"q.svg\" alt=\"quarters\" width=\"40\" height=\"20\"></p></body></html>");
    using browser::Cmd;
    // Shown at 40 by 20, each quarter covers 20 by 10 pixels. The point 35,15 is 17.5,7.5 in the
    // drawing, inside the fourth rectangle, and every point lies at least 5 pixels from a border,
    // clear of blended edges.
    const browser::Session s = browser::Drive({
        Cmd({"load", dir.file("index.html")}),
        Cmd({"pixel", "#q", "5", "5"}), Cmd({"pixel", "#q", "35", "5"}),
        Cmd({"pixel", "#q", "5", "15"}), Cmd({"pixel", "#q", "35", "15"}),
    });
    ASSERT_TRUE(s.ok) << s.failure;
    EXPECT_EQ(s.answers[1].Value("pixel"), "#ff0000");
    EXPECT_EQ(s.answers[2].Value("pixel"), "#00ff00");
    EXPECT_EQ(s.answers[3].Value("pixel"), "#0000ff");
    EXPECT_EQ(s.answers[4].Value("pixel"), "#123456");
}

}  // namespace
