// Macro strings of hotspots and buttons read as calls: names, quoted and
// unquoted arguments, lists, and what is not a call; the kinds of the
// linking macros by their full and short names; button windows. What they
// resolve to in a help file is checked where the writers use them
// (html_links_test, docx_nav_test).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/macros.h"

namespace {

using Calls = std::vector<model::MacroCall>;

std::string Show(const Calls& calls) {
    std::string out;
    for (const model::MacroCall& c : calls) {
        out += c.name + "(";
        for (size_t k = 0; k < c.args.size(); ++k) out += (k ? "|" : "") + c.args[k];
        out += ")";
    }
    return out;
}

TEST(Macros, ParsesCallsArgumentsAndLists) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        // Quotes of both kinds are taken off; blanks around unquoted text go.
        {"JumpId(`tools.hlp', `chuck')", "JumpId(tools.hlp|chuck)"},
        {"JI(\"\", \"a b\")", "JI(|a b)"},
        {"  ji ( other.hlp>main ,  chuck  )", "ji(other.hlp>main|chuck)"},
        {"JI(`', ` spaced ')", "JI(| spaced )"},
        {"Back()", "Back()"},
        {"JI(`')", "JI()"},
        // Separators inside quotes belong to the argument.
        {"KL(`alpha;gamma, delta', 1)", "KL(alpha;gamma, delta|1)"},
        {"AL(\"a:b\")", "AL(a:b)"},
        // Back quotes nest; a nested call keeps its own quotes.
        {"IfThen(IsMark(`m'), `JI(`', `x')')", "IfThen(IsMark(`m')|JI(`', `x'))"},
        // A list, by ';' or ':' between calls; a colon inside parentheses is text.
        {"SetContents(`', 5);JI(`', `chuck')", "SetContents(|5)JI(|chuck)"},
        {"CW(`main'):PI(`', `note')", "CW(main)PI(|note)"},
        {"JI(c:\\help\\x.hlp, here)", "JI(c:\\help\\x.hlp|here)"},
        // Pieces that read as no call are left out, the rest kept.
        {"not a call;JI(`',`a')", "JI(|a)"},
        {"JI(`', `open", ""},
        {"(`x')", ""},
        {"9Lives(1)", ""},
        {"", ""},
        {";;::", ""},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(Show(model::ParseMacros(text)), want) << text;
    // A zero byte ends the string even in the middle.
    EXPECT_EQ(Show(model::ParseMacros(std::string_view("JI(`', `x')\0JK(`', `y')", 22))), "JI(|x)");
}

TEST(Macros, StaysWithinItsBounds) {
    // Many calls, many arguments, a long string, unbalanced quotes and
    // parentheses: bounded results, no call past the byte limit.
    std::string many;
    for (int k = 0; k < 200; ++k) many += "JI(`', `c" + std::to_string(k) + "');";
    EXPECT_EQ(model::ParseMacros(many).size(), model::kMaxMacroCalls);
    std::string args = "F(";
    for (int k = 0; k < 100; ++k) args += "a,";
    args += "z)";
    const Calls wide = model::ParseMacros(args);
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(wide[0].args.size(), model::kMaxMacroArgs);
    const std::string late = std::string(model::kMaxMacroBytes, ' ') + "JI(`', `x')";
    EXPECT_TRUE(model::ParseMacros(late).empty());
    for (const std::string& odd : {std::string(5000, '('), std::string(5000, '`'), std::string(5000, '"'),
                                   "JI(" + std::string(5000, ')'), std::string("F(`'''''')")})
        EXPECT_LE(model::ParseMacros(odd).size(), 1u);
}

TEST(Macros, KindsByFullAndShortNamesInAnyCase) {
    using K = model::MacroKind;
    const std::vector<std::pair<std::string, K>> cases = {
        {"JumpId", K::Jump},       {"ji", K::Jump},          {"JUMPCONTEXT", K::Jump},  {"Jc", K::Jump},
        {"JumpHash", K::Jump},     {"JH", K::Jump},          {"PopupId", K::Popup},     {"PI", K::Popup},
        {"popupcontext", K::Popup}, {"PC", K::Popup},        {"PopupHash", K::Popup},   {"ALink", K::ALink},
        {"al", K::ALink},          {"KLink", K::KLink},      {"KL", K::KLink},          {"JumpKeyword", K::JumpKeyword},
        {"jk", K::JumpKeyword},    {"Back", K::Other},       {"ExecFile", K::Other},    {"JumpIds", K::Other},
        {"", K::Other},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(model::MacroKindOf(name), kind) << name;
}

TEST(Macros, ButtonWindowsGiveTheirLabelAndMacro) {
    struct Case {
        const char* window;
        bool button;
        const char* label;
        const char* macro;
    };
    for (const Case& c : std::vector<Case>{
             {"!Open,JI(`',`chuck')", true, "Open", "JI(`',`chuck')"},
             {"! Open file , JI(`',`chuck')", true, "Open file", "JI(`',`chuck')"},
             {"!,AL(`parts',0,`',`')", true, "", "AL(`parts',0,`',`')"},
             {"!Label only", true, "Label only", ""},
             {"!", true, "", ""},
             {"mydll.dll,Clock,1", false, "", ""},
             {"", false, "", ""},
         }) {
        const model::ButtonWindow b = model::ReadButton(c.window);
        EXPECT_EQ(b.button, c.button) << c.window;
        EXPECT_EQ(b.label, c.label) << c.window;
        EXPECT_EQ(b.macro, c.macro) << c.window;
    }
}

// Without an index every macro reads, and none leads anywhere.
TEST(Macros, AFileWithoutAnIndexLinksNothing) {
    model::NavigationPlan plan;
    model::NavigationCursor cursor(plan);
    model::MacroReader reader(cursor);
    for (const char* macro : {"JI(`',`chuck')", "JC(`', 42)", "JH(`', 0x1234)", "PI(`', `x')", "AL(`a;b')",
                              "KL(`a')", "JK(`', `a')", "Back()", "JI(`'", ""}) {
        const model::MacroTarget t = reader.Read(macro);
        EXPECT_FALSE(t.linked()) << macro;
        EXPECT_TRUE(t.places.empty()) << macro;
    }
    // Another help file is linked by name even so.
    const model::MacroTarget far = reader.Read("Back();JumpId(`other.hlp>win', `spindle')");
    EXPECT_EQ(far.kind, model::MacroKind::Jump);
    EXPECT_EQ(far.target.kind, model::Target::Kind::OtherFile);
    EXPECT_EQ(far.target.file, "other.hlp");
    EXPECT_TRUE(far.linked());
    EXPECT_EQ(reader.Read("Back()").kind, model::MacroKind::Other);
    EXPECT_EQ(reader.Read("no call").kind, model::MacroKind::None);
}

}  // namespace
