// Reading macro strings: the calls of a list, and what the linking ones
// lead to in the navigation plan.
#include "model/macros.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <unordered_set>

namespace model {

namespace {

// Turns a macro string into what it leads to. MacroReader::Read has ParseMacros cut the string
// with PieceEnd and parse each piece with ParseCall, then sorts the calls by name and resolves the
// linking ones in turn until one leads somewhere. PieceEnd and ParseCall track quotes with the
// same Quoting, so a separator inside a quoted argument, such as a nested macro, splits neither.
// The reader fills its keyword, map number and place lookups at first need and keeps them, so the
// plan must not change while a reader is in use.
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool NameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool NameChar(char c) { return NameStart(c) || (c >= '0' && c <= '9'); }

// Quotes as macros nest them: "..." does not nest, `...' does.
struct Quoting {
    // At most one of the two is in force: a quote opens only while neither is, so a backquote
    // inside "..." and a double quote inside `...' are plain text.
    bool dq = false;
    int bq = 0;
    bool quoted() const { return dq || bq > 0; }
    // Takes c; true when it opened or closed a quote (or sits in one).
    bool Take(char c) {
        if (dq) {
            if (c == '"') dq = false;
            return true;
        }
        // Only the quote that brings the count back to zero ends the quoting: over `a `b' c' it
        // runs 1, 2, 1, 0.
        if (bq > 0) {
            if (c == '`') ++bq;
            else if (c == '\'') --bq;
            return true;
        }
        if (c == '"') dq = true;
        else if (c == '`') bq = 1;
        else return false;
        return true;
    }
};

// The end of the call that starts at i: the first ';' or ':' outside
// quotes and parentheses.
size_t PieceEnd(std::string_view text, size_t i) {
    Quoting q;
    int depth = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (q.Take(c)) continue;
        // A ')' with nothing open is passed over, so depth never goes below zero. An unclosed
        // quote or parenthesis hides later separators, and the piece then runs to the end of the
        // text.
        if (c == '(') ++depth;
        else if (c == ')' && depth > 0) --depth;
        else if ((c == ';' || c == ':') && depth == 0) break;
    }
    return i;
}

// One call, `Name(args)`: arguments split at commas outside quotes and
// inner parentheses, their outer quotes taken off, blanks around unquoted
// text dropped. None when it reads as no call.
std::optional<MacroCall> ParseCall(std::string_view piece) {
    size_t i = 0;
    while (i < piece.size() && Blank(piece[i])) ++i;
    if (i >= piece.size() || !NameStart(piece[i])) return std::nullopt;
    MacroCall call;
    while (i < piece.size() && NameChar(piece[i])) call.name += piece[i++];
    while (i < piece.size() && Blank(piece[i])) ++i;
    if (i >= piece.size() || piece[i] != '(') return std::nullopt;
    ++i;
    Quoting q;
    int depth = 1;
    std::string arg;
    size_t keep = 0;  // arg's length up to its last quoted character: blanks after it stay
    bool quotedArg = false;
    const auto endArg = [&] {
        while (arg.size() > keep && Blank(arg.back())) arg.pop_back();
        // Arguments past the bound are dropped, but the scan goes on, so the call is still
        // returned with its first kMaxMacroArgs.
        if (call.args.size() < kMaxMacroArgs) call.args.push_back(std::move(arg));
        arg.clear();
        keep = 0;
    };
    for (; i < piece.size(); ++i) {
        const char c = piece[i];
        const bool wasQuoted = q.quoted();
        // Comparing the state before and after c tells outer quotes from the rest: only the
        // outermost pair switches quoted() on or off. At depth 1 that pair is dropped, while
        // nested quotes, quoted text and quotes inside inner parentheses are kept. So F(a, "b c ")
        // yields a and b c with its trailing blank, since keep then covers all four characters.
        if (q.Take(c)) {
            // The outer quotes of an argument are not part of it.
            if (depth > 1 || wasQuoted == q.quoted()) arg += c;
            quotedArg = true;
            keep = arg.size();
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            // Parsing stops at the matching parenthesis; whatever the piece holds after it is
            // ignored.
            if (--depth == 0) {
                endArg();
                // F() has no arguments, but F("") has one empty argument; quotedArg tells them
                // apart.
                if (call.args.size() == 1 && call.args[0].empty() && !quotedArg) call.args.clear();
                return call;
            }
        } else if (c == ',' && depth == 1) {
            endArg();
            continue;
        }
        // Skips the blanks before an argument; those after it go in endArg.
        if (arg.empty() && Blank(c)) continue;
        arg += c;
    }
    return std::nullopt;  // never closed
}

// Reads the whole text as a number or fails, leaving v as it was. Base 0 takes decimal, 0x
// hexadecimal and leading-zero octal, so 010 is 8. The low 32 bits are kept, so -1 becomes
// 0xFFFFFFFF and matches a negative value stored as uint32_t.
bool NumberOf(std::string_view s, uint32_t& v) {
    const std::string text(s);
    if (text.empty() || text.size() > 24) return false;
    char* end = nullptr;
    const long long n = std::strtoll(text.c_str(), &end, 0);
    if (!end || *end != '\0') return false;
    v = uint32_t(n);
    return true;
}

// A missing argument reads as empty. The view points into call, which must outlive it.
std::string_view Arg(const MacroCall& call, size_t k) {
    return k < call.args.size() ? std::string_view(call.args[k]) : std::string_view();
}

// The help file of a jump's first argument, without the window after '>'.
std::string_view FileArg(std::string_view file) { return file.substr(0, file.find('>')); }

}  // namespace

std::vector<MacroCall> ParseMacros(std::string_view text) {
    text = text.substr(0, std::min(text.find('\0'), kMaxMacroBytes));
    std::vector<MacroCall> calls;
    // The bound counts calls that parsed, not pieces, so empty or unreadable pieces use none of
    // it.
    for (size_t i = 0; i < text.size() && calls.size() < kMaxMacroCalls;) {
        const size_t end = PieceEnd(text, i);
        if (std::optional<MacroCall> call = ParseCall(text.substr(i, end - i))) calls.push_back(std::move(*call));
        // Steps over the separator, so even an empty piece moves the scan on. After the last piece
        // i passes text.size(), which ends the loop.
        i = end + 1;
    }
    return calls;
}

MacroKind MacroKindOf(std::string_view name) {
    // The cut bounds the copy and cannot create a false match, as the table's names are all far
    // shorter than 32.
    std::string n(name.substr(0, 32));
    for (char& c : n)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    static const struct {
        const char *full, *brief;
        MacroKind kind;
    } kNames[] = {
        {"jumpid", "ji", MacroKind::Jump},         {"jumpcontext", "jc", MacroKind::Jump},
        {"jumphash", "jh", MacroKind::Jump},       {"popupid", "pi", MacroKind::Popup},
        {"popupcontext", "pc", MacroKind::Popup},  {"popuphash", "ph", MacroKind::Popup},
        {"alink", "al", MacroKind::ALink},         {"klink", "kl", MacroKind::KLink},
        {"jumpkeyword", "jk", MacroKind::JumpKeyword},
    };
    for (const auto& k : kNames)
        if (n == k.full || n == k.brief) return k.kind;
    return MacroKind::Other;
}

ButtonWindow ReadButton(std::string_view window) {
    ButtonWindow b;
    window = window.substr(0, window.find('\0'));
    if (window.empty() || window[0] != '!') return b;
    b.button = true;
    window.remove_prefix(1);
    // The first comma divides the two, so a label cannot hold one but the macro can: "!Go,
    // JI(a,b)" gives Go and JI(a,b). Without a comma the whole text is the label and the macro is
    // empty.
    const size_t comma = std::min(window.find(','), window.size());
    std::string_view label = window.substr(0, comma), macro = window.substr(std::min(comma + 1, window.size()));
    while (!label.empty() && Blank(label.front())) label.remove_prefix(1);
    while (!label.empty() && Blank(label.back())) label.remove_suffix(1);
    while (!macro.empty() && Blank(macro.front())) macro.remove_prefix(1);
    b.label = std::string(label);
    b.macro = std::string(macro);
    return b;
}

MacroTarget MacroReader::Read(std::string_view macro) {
    const std::vector<MacroCall> calls = ParseMacros(macro);
    MacroTarget first;
    for (const MacroCall& call : calls) {
        const MacroKind kind = MacroKindOf(call.name);
        if (kind == MacroKind::Other) {
            // Kept only as a fallback: a later call of a linking kind replaces it even when that
            // call leads nowhere.
            if (first.kind == MacroKind::None) first.kind = kind, first.name = call.name;
            continue;
        }
        MacroTarget t = Resolve(kind, call);
        // Later calls are left unresolved, so the cursor does not follow them.
        if (t.linked()) return t;
        if (first.kind == MacroKind::None || first.kind == MacroKind::Other) first = std::move(t);
    }
    return first;
}

size_t MacroReader::FindKeyword(bool a, std::string_view keyword) {
    std::unordered_map<std::string, size_t>& byName = a ? aByName_ : kByName_;
    const NavigationPlan& plan = cursor_.plan();
    // Walks the list backwards so that, of keywords that fold alike, the first in the list is the
    // one that stays.
    if (byName.empty())
        for (size_t k = a ? plan.aIndexSize() : plan.indexSize(); k-- > 0;)
            byName[Folded((a ? plan.aIndexEntry(k) : plan.indexEntry(k)).keyword)] = k;
    const auto it = byName.find(Folded(keyword));
    return it == byName.end() ? std::string::npos : it->second;
}

MacroTarget MacroReader::Resolve(MacroKind kind, const MacroCall& call) {
    MacroTarget t;
    t.kind = kind;
    t.name = call.name;
    const NavigationPlan& plan = cursor_.plan();
    // The plan tells another help file from this one as it resolves a context there.
    const auto other = [&](std::string_view file) {
        // The context must not be empty, or ResolveContext returns before it looks at the file.
        // Asking the plan instead of the cursor keeps this test out of the link counts.
        return plan.ResolveContext(file, "0", {}).kind == Target::Kind::OtherFile;
    };
    if (kind == MacroKind::Jump || kind == MacroKind::Popup) {
        std::string n = call.name;
        for (char& c : n)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        // With one argument it is the place in this file.
        const std::string_view file = call.args.size() >= 2 ? FileArg(Arg(call, 0)) : std::string_view();
        // For JI(`book.hlp>main', `intro') file is book.hlp and place is intro; for JI(`intro')
        // file is empty, which means this help file.
        const std::string_view place = call.args.size() >= 2 ? Arg(call, 1) : Arg(call, 0);
        if (n == "jumpid" || n == "ji" || n == "popupid" || n == "pi") {
            t.target = cursor_.FollowContext(file, place);
        } else if (n == "jumphash" || n == "jh" || n == "popuphash" || n == "ph") {
            uint32_t hash = 0;
            if (!NumberOf(place, hash)) return t;
            if (other(file)) {
                t.target = cursor_.FollowOtherFile(file, int32_t(hash));
            } else {
                // The hash goes in low byte first, so 0x12345678 becomes 78 56 34 12, and is then
                // followed like the operand of an ordinary hotspot.
                const uint8_t op[4] = {uint8_t(hash), uint8_t(hash >> 8), uint8_t(hash >> 16), uint8_t(hash >> 24)};
                t.target = cursor_.Follow(Hotspot{uint8_t(kind == MacroKind::Popup ? 0xE2 : 0xE3), ByteSpan(op, 4)});
            }
        } else {
            // A map number names a place of its own file only.
            if (!other(file)) t.target = ByMap(file, place);
        }
        return t;
    }
    const bool a = kind == MacroKind::ALink;
    std::string_view list = Arg(call, 0);
    if (kind == MacroKind::JumpKeyword) {
        if (call.args.size() >= 2) {
            // The plan lists only this file's keywords, so those of another file are not looked
            // up.
            if (other(FileArg(Arg(call, 0)))) return t;
            list = Arg(call, 1);
        }
    }
    while (!list.empty() && t.keywords.size() < kMaxMacroKeywords) {
        const size_t semi = std::min(list.find(';'), list.size());
        const size_t k = FindKeyword(a, list.substr(0, semi));
        // Must come before the continue below, or a keyword that is unknown or repeated would be
        // read forever. The min keeps the last keyword, which has no ';' after it, from removing
        // more than is there.
        list.remove_prefix(std::min(semi + 1, list.size()));
        if (k == std::string::npos || std::find(t.keywords.begin(), t.keywords.end(), k) != t.keywords.end()) continue;
        t.keywords.push_back(k);
    }
    if (t.keywords.empty()) return t;
    // The places of a set of keywords are gathered once; all sets together
    // visit at most kMacroPlaceVisits places, so that many macros naming
    // keywords of many places cost no more than the index holds.
    std::vector<size_t> key = t.keywords;
    // A and K keywords are numbered separately, so keyword 3 of each needs its own key: {3, 1} and
    // {3, 0}. The order named is part of the key too, because the places follow it.
    key.push_back(a ? 1 : 0);
    auto cached = placesOf_.find(key);
    if (cached == placesOf_.end()) {
        size_t visits = 0;
        for (const size_t k : t.keywords) visits += (a ? plan.aIndexEntry(k) : plan.indexEntry(k)).targets.size();
        std::vector<uint32_t> places;
        // A set too large for what is left takes nothing from the budget, so a smaller one may
        // still fit later. Its empty list is cached like any other, and the set goes on leading
        // nowhere.
        if (visits <= visitsLeft_) {
            visitsLeft_ -= visits;
            std::unordered_set<uint32_t> seen;
            for (const size_t k : t.keywords)
                for (const uint32_t at : (a ? plan.aIndexEntry(k) : plan.indexEntry(k)).targets)
                    if (places.size() < kMaxMacroPlaces && seen.insert(at).second) places.push_back(at);
        }
        cached = placesOf_.emplace(std::move(key), std::move(places)).first;
    }
    t.places = cached->second;
    return t;
}

Target MacroReader::ByMap(std::string_view, std::string_view id) {
    Target t;
    uint32_t number = 0;
    if (!NumberOf(id, number)) return t;
    const std::vector<NavigationPlan::Place>& places = cursor_.plan().places();
    // A flag rather than a test for an empty map, so that a plan without map entries is scanned
    // once and not at every call.
    if (!mapsRead_) {
        for (size_t i = 0; i < places.size(); ++i)
            if (places[i].kind == NavigationPlan::Place::kMap) mapPlaces_.emplace(places[i].value, i);
        mapsRead_ = true;
    }
    const auto it = mapPlaces_.find(number);
    if (it == mapPlaces_.end()) return t;
    t.kind = Target::Kind::Place;
    t.bookmark = NavigationPlan::Name(places[it->second]);
    return t;
}

}  // namespace model
