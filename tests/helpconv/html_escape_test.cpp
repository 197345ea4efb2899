// Text from the help file stays text in the site: in pages as character
// data and attribute values, and in script files as string literals, with
// markup, entities, quotes, "</script>", "<!--" and control characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser.h"
#include "html/escape.h"
#include "testsupport.h"

namespace {

TEST(HtmlEscape, EscapesEachContext) {
    // Literals such as "bel\x07" "del" are split because a hex escape takes in every hex digit
    // that follows it. The explicit length 16 keeps the bytes after the embedded NUL.
    struct Case {
        std::string in, text, attr, script;
    } const cases[] = {
        {"plain words", "plain words", "plain words", "\"plain words\""},
        {"a<b>&c", "a&lt;b&gt;&amp;c", "a&lt;b&gt;&amp;c", "\"a\\u003cb\\u003e\\u0026c\""},
        {"say \"hi\" 'x'", "say \"hi\" 'x'", "say &quot;hi&quot; 'x'", "\"say \\\"hi\\\" \\u0027x\\u0027\""},
        {"</script><!--", "&lt;/script&gt;&lt;!--", "&lt;/script&gt;&lt;!--", "\"\\u003c/script\\u003e\\u003c!--\""},
        {"&amp; stays", "&amp;amp; stays", "&amp;amp; stays", "\"\\u0026amp; stays\""},
        {"back\\slash", "back\\slash", "back\\slash", "\"back\\\\slash\""},
        {"tab\tline\nend\r", "tab\tline\nend\r", "tab&#9;line&#10;end&#13;", "\"tab\\tline\\nend\\r\""},
        {std::string("nul\0bel\x07" "del\x7f" "esc\x1b", 16), "nulbeldelesc", "nulbeldelesc",
         "\"nulbeldelesc\""},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x96", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x96",
         "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x96", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x96\""},
        // Not UTF-8: a lone byte, a cut-off sequence before a quote, an overlong "<".
        {"a\xff" "b\xe2\"c\xc0\xbc", "a\xef\xbf\xbd" "b\xef\xbf\xbd\"c\xef\xbf\xbd\xef\xbf\xbd",
         "a\xef\xbf\xbd" "b\xef\xbf\xbd&quot;c\xef\xbf\xbd\xef\xbf\xbd",
         "\"a\xef\xbf\xbd" "b\xef\xbf\xbd\\\"c\xef\xbf\xbd\xef\xbf\xbd\""},
        // Cut off by plain letters and by the end, between runs of them.
        {"ab\xe2\x82x\xc3", "ab\xef\xbf\xbd\xef\xbf\xbdx\xef\xbf\xbd", "ab\xef\xbf\xbd\xef\xbf\xbdx\xef\xbf\xbd",
         "\"ab\xef\xbf\xbd\xef\xbf\xbdx\xef\xbf\xbd\""},
        // C1 control, noncharacters of the first and of a later plane: dropped.
        {"x\xc2\x85y\xef\xb7\x90z\xef\xbf\xbe\xf0\x9f\xbf\xbfw", "xyzw", "xyzw", "\"xyzw\""},
        {"line\xe2\x80\xa8para\xe2\x80\xa9", "line\xe2\x80\xa8para\xe2\x80\xa9", "line\xe2\x80\xa8para\xe2\x80\xa9",
         "\"line\\u2028para\\u2029\""},
    };
    // The table expects one U+FFFD for each byte of a broken sequence: in "ab\xe2\x82x\xc3" the
    // bytes E2 and 82 give two, x survives, and the final C3 gives a third. A quote after a
    // cut-off sequence must still be escaped, not swallowed.
    for (const Case& c : cases) {
        EXPECT_EQ(html::Text(c.in), c.text) << c.in;
        EXPECT_EQ(html::Attr(c.in), c.attr) << c.in;
        EXPECT_EQ(html::ScriptString(c.in), c.script) << c.in;
    }
}

TEST(HtmlEscape, HostileTextStaysTextInTheBrowser) {
    // Each script payload sets window.injected to its own number, so the failure message tells
    // which text was run.
    const std::vector<std::string> texts = {
        "<script>window.injected=1</script>", "</script><script>window.injected=2</script>",
        "<!-- <img src=x onerror=\"window.injected=3\"> -->", "\" onmouseover=\"window.injected=4",
        "' autofocus onfocus='window.injected=5", "&lt;b&gt; &#x3c;i&#x3e; &amp;",
        "<![CDATA[ ]]> <?php ?> <!DOCTYPE html>", std::string("ctl\x01\x02\x7f\xc2\x9b[31m", 10),
        "\xe2\x80\xa8\"; window.injected=6; \"", "\\\"; window.injected=7; //", "tab\there\nand there",
        "\xff\xfe<b>\xe2", "</p></body></html><p>"};
    // data.js loads in the head so that window.texts exists before check.js reads it.
    std::string page = "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" +
                       html::Text(texts[0]) + "</title><script src=\"data.js\"></script></head><body>\n";
    std::string data = "window.texts = [";
    for (const std::string& t : texts) {
        page += "<p class=\"t\" title=\"" + html::Attr(t) + "\">" + html::Text(t) + "</p>\n";
        // The comma after the last string adds no element to a JavaScript array, so its length
        // still equals the paragraph count.
        data += html::ScriptString(t) + ",\n";
    }
    data += "];\n";
    // check.js comes last because the paragraphs and #result must already be parsed when it runs.
    // If it fails to run, #result stays empty and the comparison with "same" fails.
    page += "<p id=\"result\"></p><script src=\"check.js\"></script></body></html>\n";
    support::TempDir dir;
    support::WriteFile(dir.file("index.html"), page);
    support::WriteFile(dir.file("data.js"), data);
    // The browser's decoded textContent and title are compared with the decoded script string, so
    // all three escapers must agree on each text. A carriage return among the texts would break
    // this, as the HTML parser turns a raw one into a line feed.
    support::WriteFile(dir.file("check.js"),
        "const ps = document.querySelectorAll('p.t');\n"
        "const out = [];\n"
        "if (ps.length !== window.texts.length) out.push('paragraphs ' + ps.length);\n"
        "ps.forEach((p, i) => {\n"
        "  if (p.children.length) out.push('markup in ' + i);\n"
        "  if (p.textContent !== window.texts[i]) out.push('text ' + i);\n"
        "  if (p.title !== window.texts[i]) out.push('title ' + i);\n"
        "});\n"
        "if (window.injected) out.push('injected ' + window.injected);\n"
        "if (document.querySelectorAll('script').length !== 2) out.push('scripts');\n"
        "document.getElementById('result').textContent = out.length ? out.join(', ') : 'same';\n");
    using browser::Cmd;
    const browser::Session s = browser::Drive(
        {Cmd({"load", dir.file("index.html")}), Cmd({"text", "#result"}), Cmd({"html5", dir.file("index.html")})});
    // Fatal, because the answers indexed below, in the order of the commands, are needed from a
    // completed session.
    ASSERT_TRUE(s.ok) << s.failure;
    EXPECT_TRUE(s.answers[0].Values("problem").empty()) << s.answers[0].Value("problem");
    EXPECT_EQ(s.answers[1].Value("text"), "same");
    EXPECT_TRUE(s.answers[2].Values("problem").empty()) << s.answers[2].Value("problem");
}

}  // namespace
