/*
 * Runs a Python script as a child process and turns its output into answers the tests can query by
 * kind. Drive sends the whole command list as input up front and splits the output into one Answer
 * per command. CheckSite builds its single command with Cmd, passes it to Drive and picks the
 * results out with Values and Value. No state outlives a call, so each Drive starts a new process.
 */
#include "browser.h"

#include <sstream>

#include "testsupport.h"

namespace browser {

std::vector<std::string> Answer::Values(const std::string& kind) const {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        const size_t tab = line.find('\t');
        // The whole text before the tab must equal kind: "problems" does not match "problem".
        if (tab == std::string::npos || line.compare(0, tab, kind) != 0) continue;
        std::string v;  // undo the driver's \n and \\ escapes
        for (size_t i = tab + 1; i < line.size(); ++i) {
            // A backslash that ends the line has nothing to escape and is kept.
            if (line[i] == '\\' && i + 1 < line.size()) {
                ++i;
                v += line[i] == 'n' ? '\n' : line[i];
            } else {
                v += line[i];
            }
        }
        out.push_back(v);
    }
    return out;
}

std::string Answer::Value(const std::string& kind) const {
    std::vector<std::string> v = Values(kind);
    return v.empty() ? std::string() : v.front();
}

std::string Cmd(std::initializer_list<std::string> fields) {
    std::string out;
    for (const std::string& f : fields) out += (out.empty() ? "" : "\t") + f;
    return out;
}

Session Drive(const std::vector<std::string>& commands, int timeoutSeconds) {
    support::Command c;
    c.argv = {"/usr/bin/python3", std::string(SOURCE_DIR) + "/tests/browser/sitedriver.py"};
    for (const std::string& line : commands) c.input += line + "\n";
    c.timeoutSeconds = timeoutSeconds;
    const support::RunResult r = support::Run(c);
    Session s;
    std::istringstream in(r.out);
    Answer current;
    for (std::string line; std::getline(in, line);) {
        // A lone dot closes an answer; lines after the last dot are discarded, so an answer broken
        // off midway is not counted.
        if (line == ".") {
            s.answers.push_back(std::move(current));
            current = Answer();
        } else {
            current.lines.push_back(line);
        }
    }
    s.ok = r.status == 0 && s.answers.size() == commands.size();
    if (!s.ok)
        s.failure = "sitedriver ended with status " + std::to_string(r.status) + " signal " +
                    std::to_string(r.signal) + " after " + std::to_string(s.answers.size()) + " of " +
                    std::to_string(commands.size()) + " commands: " + r.err;
    return s;
}

SiteReport CheckSite(const std::string& dir) {
    const Session s = Drive({Cmd({"site", dir})});
    SiteReport report;
    if (!s.ok) {
        report.problems.push_back(s.failure);
        return report;
    }
    report.problems = s.answers[0].Values("problem");
    // The leading "0" turns a missing value into 0 where stoi would throw; "12" becomes "012",
    // still 12 in base ten.
    report.pages = std::stoi("0" + s.answers[0].Value("pages"));
    return report;
}

}  // namespace browser
