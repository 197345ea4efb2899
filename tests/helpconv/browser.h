// The tests' headless browser: one session of tests/browser/sitedriver.py
// (Chromium through its WebDriver, and an HTML5 parser) runs a list of
// commands over pages on file:// and answers each with its result lines.
#pragma once

#include <string>
#include <vector>

namespace browser {

// What one command answered: lines of "kind\tvalue".
struct Answer {
    std::vector<std::string> lines;
    // The values of the lines of this kind ("problem", "url", "text", ...).
    std::vector<std::string> Values(const std::string& kind) const;
    std::string Value(const std::string& kind) const;  // the first, or ""
};

struct Session {
    bool ok = false;      // the driver ran and answered every command
    std::string failure;  // why not: its status and standard error
    std::vector<Answer> answers;  // one per command, in order
};

// Runs the commands (fields separated by tabs) in one browser session.
Session Drive(const std::vector<std::string>& commands, int timeoutSeconds = 300);

// Joins fields into a command line.
std::string Cmd(std::initializer_list<std::string> fields);

// Everything wrong with the site in dir: console errors, links to missing
// pages or ids, images not shown, HTML5 parse errors; the pages it checked.
struct SiteReport {
    std::vector<std::string> problems;
    int pages = 0;
};
SiteReport CheckSite(const std::string& dir);

}  // namespace browser
