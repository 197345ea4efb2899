// Macros of hotspots and buttons read as what they lead to. A macro string
// is a list of calls (`Name(arg, "arg", `arg')`, separated by ';' or ':'
// outside quotes); the first call that goes somewhere names the kind and
// its targets, resolved from the navigation plan: a topic or a context of
// another help file for the jumps and popups, the keywords and their
// topics for ALink, KLink and JumpKeyword. Every writer reads its macros
// here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/navigation.h"

namespace model {

// One macro call: its name as written and its arguments without their
// quotes.
struct MacroCall {
    std::string name;
    std::vector<std::string> args;
};

// Bounds no real macro comes near: bytes of a macro string read, calls of
// a list, arguments of a call.
inline constexpr size_t kMaxMacroBytes = 4096;
inline constexpr size_t kMaxMacroCalls = 32;
inline constexpr size_t kMaxMacroArgs = 16;
// Keywords of a list read, places a list leads to, and the places a
// reader gathers in all (past them keyword macros lead nowhere), at most.
inline constexpr size_t kMaxMacroKeywords = 64;
inline constexpr size_t kMaxMacroPlaces = 65536;
inline constexpr size_t kMacroPlaceVisits = size_t(1) << 21;

// The calls of a macro string, in order; a piece that reads as no call
// (no name, no parenthesis, unclosed) is left out. Nothing past a zero byte
// or kMaxMacroBytes is read.
std::vector<MacroCall> ParseMacros(std::string_view text);

// The macros a writer links, by the kind of what they open.
enum class MacroKind : uint8_t {
    None,         // no macro call at all
    Jump,         // JumpId, JumpContext, JumpHash: a topic
    Popup,        // PopupId, PopupContext, PopupHash: a topic as a popup
    ALink,        // the topics of A keywords
    KLink,        // the topics of K keywords
    JumpKeyword,  // the topics of a K keyword
    Other,        // any other macro: nothing to link
};
// The kind a macro's name (any case, full or short) stands for.
MacroKind MacroKindOf(std::string_view name);

// What a macro string leads to.
struct MacroTarget {
    MacroKind kind = MacroKind::None;
    std::string name;  // of the call read (the first of the list when none leads anywhere)
    // Jump, Popup: the place (Kind::None when the file lacks it).
    Target target;
    // ALink, KLink, JumpKeyword: the keywords named that the file has (in
    // the plan's A list for ALink, its K list otherwise), in the order
    // named, and the places they lead to, each once, in that order. Empty
    // for keywords of another help file.
    std::vector<size_t> keywords;
    std::vector<uint32_t> places;

    // It leads somewhere this document can link to.
    bool linked() const {
        return kind == MacroKind::Jump || kind == MacroKind::Popup ? target.kind == Target::Kind::Place ||
                                                                          target.kind == Target::Kind::OtherFile
                                                                    : !places.empty();
    }
};

// A `{button label, macro}` window, as the help file stores it
// ("!label,macro"); button false for any other window.
struct ButtonWindow {
    bool button = false;
    std::string label;  // in the help file's code page
    std::string macro;
};
ButtonWindow ReadButton(std::string_view window);

// Reads macros against one plan, following it with the writer's cursor
// (which counts the links it finds). Keeps the lookups it builds: one per
// run of a writer.
class MacroReader {
public:
    explicit MacroReader(NavigationCursor& cursor) : cursor_(cursor) {}
    MacroTarget Read(std::string_view macro);

private:
    // The keyword named, among the A keywords (a true) or the K keywords,
    // compared as Folded does; npos when the file lacks it.
    size_t FindKeyword(bool a, std::string_view keyword);
    MacroTarget Resolve(MacroKind kind, const MacroCall& call);
    Target ByMap(std::string_view file, std::string_view id);

    NavigationCursor& cursor_;
    std::unordered_map<std::string, size_t> kByName_, aByName_;
    std::unordered_map<uint32_t, size_t> mapPlaces_;  // |CTXOMAP numbers to their places
    bool mapsRead_ = false;
    // The places of each set of keywords read (their numbers, then 1 for A
    // keywords, 0 for K), and the visits the budget has left.
    std::map<std::vector<size_t>, std::vector<uint32_t>> placesOf_;
    size_t visitsLeft_ = kMacroPlaceVisits;
};

}  // namespace model
