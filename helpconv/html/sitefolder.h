// The folder of an HTML site, written as a whole or not at all: it is built
// under a name of its own beside the site's name and takes that name only
// when complete, so a run that fails leaves an earlier site as it was. An
// earlier folder is replaced only when it holds the marker file a site
// written here holds; no symbolic link is followed, at the name or inside.
#pragma once

#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "dosfile.h"

namespace html {

// The file every site holds, and its content.
inline constexpr char kMarkerName[] = ".paludra-site";
inline constexpr char kMarkerText[] = "Written by paludra --html; the folder is replaced by the next run.\n";

class SiteFolder {
public:
    SiteFolder() = default;
    ~SiteFolder();  // discards a folder not committed
    SiteFolder(const SiteFolder&) = delete;
    SiteFolder& operator=(const SiteFolder&) = delete;

    // For tests: the n-th file created, or the commit, fails. Files may be
    // created on several threads at once.
    Countdown creates;

    // Starts the site that becomes the folder at the host path name. False,
    // why saying so, when something other than an earlier site stands at
    // the name, or the folder cannot be made beside it.
    bool Begin(const std::string& name, std::string& why);

    // Makes a subfolder (one name, see Create) of the site.
    bool MakeDir(std::string_view rel, std::string& why);
    // Creates a file of the site for writing: rel is a name, or a subfolder
    // and a name, of letters, digits, "-", "_" and "." not leading. Close
    // it with DosClose and check what it says.
    FILE* Create(std::string_view rel, std::string& why);
    // Creates rel holding bytes. Safe on several threads at once.
    bool Write(std::string_view rel, std::string_view bytes, std::string& why);

    // Creating a file costs the most of writing one: Reserve creates rel
    // (as Write would) empty, Refill fills it later through its name (no
    // link followed, only an empty regular file), Unreserve removes it.
    // Safe on several threads at once.
    bool Reserve(std::string_view rel, std::string& why);
    bool Refill(std::string_view rel, std::string_view bytes, std::string& why);
    void Unreserve(std::string_view rel);

    // Writes the marker and moves the site onto its name, removing the
    // earlier site. False when that fails: the new site is removed then and
    // the earlier one stays.
    bool Commit(std::string& why);
    // Removes the folder being built (the site stays when committed).
    void Discard();

    // Removes the folder being built, or an earlier site moved aside and not
    // yet removed. Safe in a signal handler: the run's handler of SIGINT,
    // SIGTERM and SIGHUP calls it beside DosFiles::RemoveTracked.
    void RemovePartial() const;

    // The host path of the folder being built ("" when none).
    std::string building() const { return building_; }

private:
    std::string name_, building_;  // host paths: the site, the folder built
    int parent_ = -1;              // the folder both stand in
    int root_ = -1;                // the folder built
    // The name in parent_ to remove on a signal, and whether it is set.
    static constexpr size_t kNameMax = 256;
    char partial_[kNameMax] = {};
    volatile sig_atomic_t partialSet_ = 0;
    std::mutex counting_;  // of creates
    bool Pass();
    bool Fail(std::string& why, const std::string& what);
    int Open(const std::string& path, std::string& why);  // any name in the folder; -1 when refused
    bool Fill(int fd, std::string_view rel, std::string_view bytes, std::string& why);
};

// Removes the folder name in the folder parent and everything in it, never
// following a symbolic link, to a depth of four folders. Safe in a signal
// handler. False when something stays.
bool RemoveTree(int parent, const char* name);

}  // namespace html
