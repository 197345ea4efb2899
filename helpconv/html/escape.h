// Text of the help file (UTF-8) as it goes into the site: HTML character
// data, attribute values (always written in double quotes), and string
// literals of the site's script files. Markup, entities and script in the
// text stay text; bytes that are no UTF-8 become U+FFFD, and characters an
// HTML5 parser takes as an error (controls, noncharacters) are dropped.
#pragma once

#include <string>
#include <string_view>

namespace html {

void AppendText(std::string& out, std::string_view utf8);
void AppendAttr(std::string& out, std::string_view utf8);
// A JavaScript string literal in double quotes: only letters, digits,
// blanks, punctuation other than ", \, <, > and &, and UTF-8 other than
// the line and paragraph separators stand as they are; the rest is escaped,
// so the literal is safe in a script file and inside a script element. It
// holds the characters the pages hold.
void AppendScriptString(std::string& out, std::string_view utf8);

inline std::string Text(std::string_view utf8) {
    std::string s;
    AppendText(s, utf8);
    return s;
}
inline std::string Attr(std::string_view utf8) {
    std::string s;
    AppendAttr(s, utf8);
    return s;
}
inline std::string ScriptString(std::string_view utf8) {
    std::string s;
    AppendScriptString(s, utf8);
    return s;
}

}  // namespace html
