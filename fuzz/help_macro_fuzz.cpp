// Macro strings on any bytes: the calls of a list stay within their bounds
// and within the input, a button window's label and macro are pieces of
// it, and reading against a plan without an index links nothing of this
// file. The input is taken whole as a hotspot's macro, as a button window,
// and (after its first byte) as a button's macro.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/macros.h"
#include "model/navigation.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void Read(model::MacroReader& reader, std::string_view text) {
    const std::vector<model::MacroCall> calls = model::ParseMacros(text);
    Check(calls.size() <= model::kMaxMacroCalls);
    const size_t limit = std::min(text.size(), model::kMaxMacroBytes);
    size_t total = 0;
    for (const model::MacroCall& c : calls) {
        Check(!c.name.empty() && c.args.size() <= model::kMaxMacroArgs);
        total += c.name.size();
        for (const std::string& a : c.args) total += a.size();
    }
    Check(total <= limit);
    const model::MacroTarget t = reader.Read(text);
    Check(t.keywords.empty() && t.places.empty());
    Check(t.target.kind != model::Target::Kind::Place);
    Check((t.kind == model::MacroKind::None) == calls.empty());
    if (t.linked()) Check(t.target.kind == model::Target::Kind::OtherFile && !t.target.file.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const model::NavigationPlan plan;
    model::NavigationCursor cursor(plan);
    model::MacroReader reader(cursor);
    Read(reader, text);
    const model::ButtonWindow b = model::ReadButton(text);
    Check(b.label.size() + b.macro.size() <= size);
    Check(b.button == (!text.empty() && text[0] == '!'));
    if (b.button) Read(reader, b.macro);
    if (size > 1) Read(reader, text.substr(1));
    return 0;
}
