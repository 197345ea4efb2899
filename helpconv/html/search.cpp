/*
 * Splits topic text into folded words, counts them topic by topic, and writes the result as a
 * script that the page's own search script reads. Topic opens a topic and counts its title, Text
 * adds to it piece by piece, and the next Topic or Script closes it, moving the counts to the
 * words' postings. Words and characters may be split between pieces, so the splitter keeps the
 * unfinished part. The browser script splits and folds a query by the same rules, and the two must
 * change together.
 */
#include "html/search.h"

#include <algorithm>
#include <bit>

#include "model/codepage.h"
#include "html/escape.h"

namespace html {

namespace {

constexpr uint32_t kMaxWeight = 26;  // a weight is one of the letters A to Z
// Half of the most a word can weigh: one that stands in the title and three times in the text
// weighs 13 + 3 = 16.
constexpr uint32_t kTitleWeight = 13;
// The script below cuts a query's words at the same 40, so a longer word still matches its cut
// form.
constexpr size_t kMaxWordChars = 40;

// The code point of the UTF-8 sequence at s[i] and its length; a byte that
// starts no sequence is a character of its own, U+FFFD. The length is 0
// when the sequence is cut off by the end of s.
size_t Next(std::string_view s, size_t i, uint32_t& cp) {
    const uint8_t c = uint8_t(s[i]);
    const size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
                                   : c >= 0xF0 && c <= 0xF4 ? 4 : 1;
    // The mask drops the length bits of the lead byte: for C3 89 it leaves 3, and 3 << 6 | 9 is
    // C9, the letter É.
    cp = n == 1 ? (c < 0x80 ? c : 0xFFFD) : c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        if (i + k >= s.size()) return 0;
        const uint8_t b = uint8_t(s[i + k]);
        // Only the k bytes before the bad one are used up, so in C3 41 the A is still read as a
        // letter.
        if ((b & 0xC0) != 0x80) {
            cp = 0xFFFD;
            return k;
        }
        cp = cp << 6 | (b & 0x3F);
    }
    return n;
}

bool IsWordChar(uint32_t cp) {
    if (cp < 0x80) return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
    // Above ASCII everything counts as a letter except what lies up to U+00BF, the signs × and ÷,
    // general punctuation and U+FFFD, so writing without spaces runs on as one word.
    return !(cp <= 0xBF || cp == 0xD7 || cp == 0xF7 || (cp >= 0x2000 && cp <= 0x206F) || cp == 0xFFFD);
}

// Where capitals and small letters alternate, cp | 1 suits capitals at even numbers (hex 100 to
// 101) and cp + (cp & 1) those at odd ones (139 to 13A); both leave the small letters alone.
uint32_t Fold(uint32_t cp) {
    if (cp >= 'A' && cp <= 'Z') return cp + 32;
    if (cp < 0xC0) return cp;
    if (cp <= 0xDE) return cp == 0xD7 ? cp : cp + 32;
    if (cp >= 0x100 && cp <= 0x137) return cp | 1;
    if (cp >= 0x139 && cp <= 0x148) return cp + (cp & 1);
    if (cp >= 0x14A && cp <= 0x177) return cp | 1;
    if (cp == 0x178) return 0xFF;
    if (cp >= 0x179 && cp <= 0x17E) return cp + (cp & 1);
    if (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2) return cp + 32;
    if (cp >= 0x400 && cp <= 0x40F) return cp + 80;
    if (cp >= 0x410 && cp <= 0x42F) return cp + 32;
    return cp;
}

// The letters and digits of ASCII, folded; 0 for any other byte.
struct AsciiWords {
    char lower[256] = {};
    constexpr AsciiWords() {
        for (int c = '0'; c <= '9'; ++c) lower[c] = char(c);
        for (int c = 'a'; c <= 'z'; ++c) lower[c] = char(c);
        for (int c = 'A'; c <= 'Z'; ++c) lower[c] = char(c + 32);
    }
};
constexpr AsciiWords kAscii;

// Digits come lowest first and are then reversed: 40 gives 4, then 1, written as 14. Zero still
// gives one digit, and 32 bits need at most seven.
void AppendBase36(std::string& out, uint32_t n) {
    char digits[8];
    int k = 0;
    do {
        digits[k++] = "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36];
        n /= 36;
    } while (n);
    while (k) out += digits[--k];
}

}  // namespace

template <class Emit>
void SearchIndex::Splitter::Feed(std::string_view utf8, Emit emit) {
    // Has to live as long as the loop, since utf8 becomes a view of it when the last piece ended
    // inside a character.
    std::string joined;
    if (!pending.empty()) {
        joined = pending;
        joined.append(utf8);
        utf8 = joined;
        pending.clear();
    }
    for (size_t i = 0; i < utf8.size();) {
        const uint8_t c = uint8_t(utf8[i]);
        if (c < 0x80) {  // the most of most text: a run of letters and digits at once
            if (!kAscii.lower[c]) {
                End(emit);
                ++i;
                continue;
            }
            size_t end = i + 1;
            while (end < utf8.size() && kAscii.lower[uint8_t(utf8[end])]) ++end;
            // chars goes on counting past the limit while word stops growing: a run of 50 adds 40
            // letters and leaves chars at 50, after which the check keeps the subtraction from
            // wrapping.
            const size_t take = std::min(end - i, chars < kMaxWordChars ? kMaxWordChars - chars : 0);
            const size_t at = word.size();
            word.resize(at + take);
            for (size_t k = 0; k < take; ++k) word[at + k] = kAscii.lower[uint8_t(utf8[i + k])];
            chars += end - i;
            i = end;
            continue;
        }
        uint32_t cp = 0;
        const size_t n = Next(utf8, i, cp);
        if (n == 0) {  // a character cut off: the next piece completes it
            // word and chars stay as they are, so the character completed by the next piece can
            // still go on with this word.
            pending.assign(utf8.substr(i));
            return;
        }
        i += n;
        if (!IsWordChar(cp)) {
            End(emit);
        } else if (chars++ < kMaxWordChars) {
            AppendUtf8(word, Fold(cp));
        }
    }
}

template <class Emit>
void SearchIndex::Splitter::End(Emit emit) {
    // A character cut off at the very end is no letter.
    pending.clear();
    // Characters are counted, not bytes, so a lone é is dropped though it takes two. The word is
    // cleared next, so emit has to copy what it keeps.
    if (chars >= 2) emit(word);
    word.clear();
    chars = 0;
}

std::vector<std::string> SearchIndex::Words(std::string_view utf8) {
    std::vector<std::string> out;
    Splitter split;
    const auto emit = [&](const std::string& w) { out.push_back(w); };
    split.Feed(utf8, emit);
    split.End(emit);
    return out;
}

uint32_t SearchIndex::Id(std::string_view word) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (const char c : word) h = (h ^ uint8_t(c)) * 16777619u;
    // Slots hold id + 1, with 0 for empty. The table is rebuilt before it would be more than half
    // full, so probing always reaches an empty slot: with 2048 names in 4096 slots it grows to
    // 8192.
    if (slots_.size() < 2 * (names_.size() + 1)) {
        slots_.assign(std::bit_ceil(std::max<size_t>(4096, 4 * names_.size())), 0);
        const size_t mask = slots_.size() - 1;
        for (uint32_t id = 0; id < names_.size(); ++id) {
            size_t at = hashes_[id] & mask;
            while (slots_[at]) at = (at + 1) & mask;
            slots_[at] = id + 1;
        }
    }
    const size_t mask = slots_.size() - 1;  // a power of two
    size_t at = h & mask;
    for (; slots_[at]; at = (at + 1) & mask) {
        const uint32_t id = slots_[at] - 1;
        if (hashes_[id] == h && names_[id] == word) return id;
    }
    const uint32_t id = uint32_t(names_.size());
    slots_[at] = id + 1;
    names_.emplace_back(word);
    hashes_.push_back(h);
    postings_.emplace_back();
    weight_.push_back(0);
    return id;
}

void SearchIndex::Count(const std::string& word, bool title) {
    const uint32_t id = Id(word);
    uint32_t& weight = weight_[id];
    // Zero means not yet met in this topic; the list spares EndTopic from going through every word
    // of the index.
    if (weight == 0) touched_.push_back(id);
    // A title's words weigh once however often they stand there.
    if (title && weight >= kTitleWeight) return;
    weight = std::min(weight + (title ? kTitleWeight : 1), kMaxWeight);
}

void SearchIndex::EndTopic() {
    if (docs_.empty()) return;
    // The text's last word may still be in the splitter and has to be counted before the weights
    // are moved.
    text_.End([&](const std::string& w) { Count(w, false); });
    const uint32_t doc = uint32_t(docs_.size() - 1);
    for (uint32_t id : touched_) {
        // Topic numbers only grow, so each word's postings stay in rising order, which the
        // distances written by Script depend on.
        postings_[id].push_back({doc, weight_[id]});
        weight_[id] = 0;
    }
    touched_.clear();
}

void SearchIndex::Topic(std::string_view file, std::string_view title) {
    // Has to come before the new entry in docs_, or the waiting counts would go to the new topic.
    EndTopic();
    docs_.push_back({std::string(file), std::string(title)});
    // A splitter of its own keeps the title's last word from joining the first word of the text.
    Splitter split;
    const auto emit = [&](const std::string& w) { Count(w, true); };
    split.Feed(title, emit);
    split.End(emit);
}

void SearchIndex::Text(std::string_view utf8) {
    if (docs_.empty()) return;
    // The last word may go on in the next piece: it waits in the splitter.
    text_.Feed(utf8, [&](const std::string& w) { Count(w, false); });
}

std::string SearchIndex::Script() {
    EndTopic();
    std::vector<uint32_t> sorted(names_.size());
    for (uint32_t i = 0; i < sorted.size(); ++i) sorted[i] = i;
    std::sort(sorted.begin(), sorted.end(), [&](uint32_t a, uint32_t b) { return names_[a] < names_[b]; });
    std::string out = "window.paludraSearchIndex = {\nd: [";
    // Two entries a topic: the script finds the file of topic 3 at 6 and its title at 7.
    for (const Doc& d : docs_) {
        AppendScriptString(out, d.file);
        out += ',';
        AppendScriptString(out, d.title);
        out += ",\n";
    }
    out += "],\nw: [";
    for (uint32_t w : sorted) {
        AppendScriptString(out, names_[w]);
        out += ',';
    }
    // Each word's topics: the distance from the one before in base 36 and
    // the weight there as a letter.
    out += "],\np: [";
    for (uint32_t w : sorted) {
        out += '"';
        uint32_t last = 0;
        for (const Posting& p : postings_[w]) {
            // Digits are in lower case and weights in upper case, so the weight's letter also ends
            // the number. Topics 3 and 40 with weights 1 and 13 give 3A11M, where 11 is the
            // distance 37.
            AppendBase36(out, p.doc - last);
            last = p.doc;
            out += char('A' + std::clamp<uint32_t>(p.weight, 1, kMaxWeight) - 1);
        }
        out += "\",";
    }
    out += "]};\n";
    return out;
}

// Hidden until the script shows it, as it does nothing without script. Its ids are among
// kFrameIds, so no context's id can stand in for the ones the script looks up.
const char kSearchForm[] =
    "<form id=\"search\" role=\"search\" hidden>"
    "<label for=\"search-field\">Search</label> "
    "<input type=\"search\" id=\"search-field\" autocomplete=\"off\">"
    "<p id=\"search-status\" role=\"status\"></p>"
    "<ul id=\"search-results\"></ul></form>\n";

// A query's words match as beginnings of index words, and a topic must match all of them. Each
// match adds its weight times log(1 + topics / topics with the word), doubled for the whole word,
// so rare words count for more. Input that comes while the indexes load starts no second load;
// show reads the field when they are there, so it uses the latest text. A book whose index fails
// to load is passed over, and at most 50 topics are listed.
const char kSearchScript[] = R"JS(
// Search: the index is read on the first search, by a script element, as
// pages on file:// may fetch nothing.
(function () {
  const form = document.getElementById('search');
  const field = document.getElementById('search-field');
  const list = document.getElementById('search-results');
  const status = document.getElementById('search-status');
  if (!form || !field || !list) return;
  form.hidden = false;
  // A bookshelf's page searches the sites of its books: their folders.
  const books = form.dataset.books ? form.dataset.books.split(' ') : null;
  let indexes = null, loading = false;

  function isWordChar(c) {
    if (c < 0x80) return (c >= 48 && c <= 57) || (c >= 97 && c <= 122) || (c >= 65 && c <= 90);
    return !(c <= 0xBF || c === 0xD7 || c === 0xF7 || (c >= 0x2000 && c <= 0x206F) || c === 0xFFFD);
  }
  function fold(c) {
    if (c >= 65 && c <= 90) return c + 32;
    if (c < 0xC0) return c;
    if (c <= 0xDE) return c === 0xD7 ? c : c + 32;
    if (c >= 0x100 && c <= 0x137) return c | 1;
    if (c >= 0x139 && c <= 0x148) return c + (c & 1);
    if (c >= 0x14A && c <= 0x177) return c | 1;
    if (c === 0x178) return 0xFF;
    if (c >= 0x179 && c <= 0x17E) return c + (c & 1);
    if (c >= 0x391 && c <= 0x3AB && c !== 0x3A2) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    return c;
  }
  function words(text) {
    const out = [];
    let word = [];
    let chars = 0;
    for (const ch of text + ' ') {
      const c = ch.codePointAt(0);
      if (isWordChar(c)) {
        if (chars++ < 40) word.push(fold(c));
        continue;
      }
      if (chars >= 2) out.push(String.fromCodePoint(...word));
      word = [];
      chars = 0;
    }
    return out;
  }
  function postings(s) {
    const out = [];
    let doc = 0, n = 0;
    for (let i = 0; i < s.length; i++) {
      const c = s.charCodeAt(i);
      if (c >= 65 && c <= 90) {
        doc += n;
        out.push([doc, c - 64]);
        n = 0;
      } else {
        n = n * 36 + (c <= 57 ? c - 48 : c - 87);
      }
    }
    return out;
  }
  function search(terms, index) {
    const count = index.d.length / 2;
    let total = null;
    for (const term of terms) {
      const scores = new Map();
      for (let i = 0; i < index.w.length; i++) {
        const w = index.w[i];
        if (!w.startsWith(term)) continue;
        const found = postings(index.p[i]);
        const idf = Math.log(1 + count / found.length) * (w === term ? 2 : 1);
        for (const [doc, weight] of found) scores.set(doc, (scores.get(doc) || 0) + weight * idf);
      }
      if (total === null) {
        total = scores;
      } else {
        for (const doc of total.keys()) {
          if (scores.has(doc)) total.set(doc, total.get(doc) + scores.get(doc));
          else total.delete(doc);
        }
      }
    }
    return Array.from(total.entries());
  }
  function show() {
    const terms = words(field.value);
    list.replaceChildren();
    if (!terms.length) {
      status.textContent = '';
      return;
    }
    // Best first; of equal scores, the books' order, then the topics'.
    const found = [];
    indexes.forEach(([folder, index], book) => {
      for (const [doc, score] of search(terms, index)) found.push([score, book, doc, folder, index]);
    });
    found.sort((a, b) => b[0] - a[0] || a[1] - b[1] || a[2] - b[2]);
    found.length = Math.min(found.length, 50);
    for (const [, , doc, folder, index] of found) {
      const li = document.createElement('li');
      const a = document.createElement('a');
      a.href = folder + index.d[2 * doc];
      a.textContent = index.d[2 * doc + 1];
      li.append(a);
      list.append(li);
    }
    status.textContent = found.length === 1 ? '1 topic found' : found.length + ' topics found';
  }
  function run() {
    if (indexes) return show();
    if (!books && window.paludraSearchIndex) {
      indexes = [['', window.paludraSearchIndex]];
      return show();
    }
    if (loading) return;
    loading = true;
    // Each index file sets the same name: read one after the other.
    const folders = books || [''], got = [];
    const next = k => {
      if (k === folders.length) {
        indexes = got;
        return show();
      }
      window.paludraSearchIndex = undefined;
      const s = document.createElement('script');
      s.src = folders[k] + 'search-index.js';
      s.onload = () => {
        if (window.paludraSearchIndex) got.push([folders[k], window.paludraSearchIndex]);
        next(k + 1);
      };
      s.onerror = () => next(k + 1);
      document.head.append(s);
    };
    next(0);
  }
  field.addEventListener('input', run);
  form.addEventListener('submit', e => {
    e.preventDefault();
    run();
  });
})();
)JS";

}  // namespace html
