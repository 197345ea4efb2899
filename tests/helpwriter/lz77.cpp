// LZ77 form of compressed help files: a greedy hash-chain compressor, a
// reference expander and a builder of hand-made token streams.
#include <algorithm>
#include <stdexcept>

#include "helpwriter.h"

namespace hw {
namespace {

// Compresses bytes into groups of eight tokens and expands such groups again. The lzCompress
// overloads funnel into lzCompressPrefix, which looks up earlier positions by a hash of three
// bytes and passes each literal or match to GroupWriter. lzExpand reads the same token layout
// back, while LzTokens writes it from tokens chosen by the caller, without any matching. Each call
// builds its own tables and output, so nothing carries over between calls.
constexpr int kWindow = 4096;
constexpr int kMinLen = 3;
constexpr int kMaxLen = 18;
constexpr int kHashBits = 15;

// Appends tokens in groups of eight behind a control byte, within a budget.
class GroupWriter {
public:
    GroupWriter(Bytes& out, size_t maxOut) : out_(out), maxOut_(maxOut) {}

    // Must be asked before literal() or ref(), which do not check the budget themselves. The first
    // token of a group also pays for its control byte, so a reference costs 3 bytes there and 2
    // elsewhere.
    bool fits(int tokenBytes) const { return out_.size() + (count_ == 0 ? 1 : 0) + tokenBytes <= maxOut_; }

    void literal(uint8_t c) {
        open();
        out_.push_back(c);
        close();
    }

    void ref(int distance, int length) {
        open();
        out_[ctrl_] |= static_cast<uint8_t>(1 << count_);
        int d = distance - 1;
        out_.push_back(static_cast<uint8_t>(d & 0xFF));
        // Distance 300 with length 5 gives d = 299 = 0x12B, stored as 0x2B and then 0x21: length -
        // 3 in the high nibble, the top four distance bits in the low one.
        out_.push_back(static_cast<uint8_t>((length - kMinLen) << 4 | d >> 8));
        close();
    }

private:
    void open() {
        if (count_ == 0) {
            // Kept as an index because growth of out_ may move its storage.
            ctrl_ = out_.size();
            out_.push_back(0);
        }
    }
    void close() { count_ = (count_ + 1) % 8; }

    Bytes& out_;
    size_t maxOut_;
    size_t ctrl_ = 0;
    int count_ = 0;
};

uint32_t hash3(const uint8_t* p) {
    uint32_t v = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    // The top 15 bits of the product index head. Different triples may share a slot, which costs
    // only time, since the search compares the real bytes.
    return (v * 2654435761u) >> (32 - kHashBits);
}

}  // namespace

Bytes lzCompressPrefix(const uint8_t* data, size_t n, size_t maxIn, size_t maxOut, size_t* consumed,
                       const LzOptions& o) {
    size_t end = std::min(n, maxIn);
    Bytes out;
    out.reserve(std::min(end + end / 8 + 2, maxOut));
    GroupWriter w(out, maxOut);
    std::vector<int32_t> head(size_t(1) << kHashBits, -1);
    // A ring indexed by position modulo the window: each slot links a position to the previous one
    // with the same hash.
    std::vector<int32_t> prev(kWindow, -1);
    // Bytes up to the next one that must stay a literal, from each position.
    std::vector<uint32_t> run;
    if (o.keepLiteral) {
        run.resize(end + 1);
        run[end] = 0;
        // Filled from the back: keepLiteral 0, 0, 1, 0 gives run 2, 1, 0, 1, 0.
        for (size_t k = end; k-- > 0;) run[k] = o.keepLiteral[k] ? 0 : run[k + 1] + 1;
    }
    auto room = [&](size_t pos) -> size_t { return o.keepLiteral ? run[pos] : end - pos; };
    auto insert = [&](size_t pos) {
        // hash3 reads three bytes, so the last two positions are never entered; nor are those too
        // close to a kept literal to supply a minimum match.
        if (pos + 2 >= end || room(pos) < kMinLen) return;
        uint32_t h = hash3(data + pos);
        prev[pos % kWindow] = head[h];
        head[h] = static_cast<int32_t>(pos);
    };

    size_t i = 0;
    while (i < end) {
        int bestLen = 0;
        size_t bestDist = 0;
        size_t maxLen = std::min<size_t>(kMaxLen, room(i));
        if (maxLen >= kMinLen) {
            int32_t cand = head[hash3(data + i)];
            int chain = o.maxChain;
            while (cand >= 0 && chain-- > 0) {
                size_t c = static_cast<size_t>(cand);
                if (i - c > kWindow) break;
                // With overlap the source may run into the bytes being matched: "aaaa" becomes a
                // literal and a reference of distance 1, length 3.
                size_t limit = o.overlap ? maxLen : std::min(maxLen, i - c);
                // The source must not cover a kept literal either, as its value may change after
                // compression.
                limit = std::min(limit, room(c));
                size_t len = 0;
                while (len < limit && data[c + len] == data[i + len]) len++;
                // Candidates come newest first, so the strict comparison keeps the shortest
                // distance among equal lengths.
                if (static_cast<int>(len) > bestLen) {
                    bestLen = static_cast<int>(len);
                    bestDist = i - c;
                    if (len == maxLen) break;
                }
                int32_t next = prev[c % kWindow];
                if (next >= cand) break;  // slot reused by a newer position
                cand = next;
            }
        }
        // When a reference no longer fits, a single literal still may, so the last byte of the
        // budget can be used.
        if (bestLen >= kMinLen && w.fits(2)) {
            w.ref(static_cast<int>(bestDist), bestLen);
            // Positions inside the match are entered too, so later matches can start there. This
            // follows the search, so a position never finds itself.
            for (int k = 0; k < bestLen; k++) insert(i + k);
            i += bestLen;
        } else if (w.fits(1)) {
            w.literal(data[i]);
            insert(i);
            i++;
        } else {
            break;
        }
    }
    if (consumed) *consumed = i;
    return out;
}

Bytes lzCompress(const uint8_t* data, size_t n, const LzOptions& o) {
    return lzCompressPrefix(data, n, n, SIZE_MAX, nullptr, o);
}

Bytes lzCompress(const Bytes& data, const LzOptions& o) { return lzCompress(data.data(), data.size(), o); }

std::string scrambledWords(size_t n, uint32_t seed) {
    // Neighbouring seeds start far apart; xorshift needs a state other than 0.
    uint32_t x = (seed ^ 0x5BD1E995u) * 0x9E3779B1u;
    x = (x ^ (x >> 15)) | 1;
    auto next = [&x] {  // xorshift32
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    std::string s;
    // The last word is not cut, so the result can exceed n by up to 9 characters; n = 0 gives an
    // empty string.
    while (s.size() < n) {
        const uint32_t len = 3 + next() % 7;
        for (uint32_t k = 0; k < len; ++k) s += char('a' + next() % 26);
        s += ' ';
    }
    return s;
}

Bytes lzCompress(std::string_view data, const LzOptions& o) {
    return lzCompress(reinterpret_cast<const uint8_t*>(data.data()), data.size(), o);
}

Bytes lzExpand(const Bytes& comp, const Bytes& history) {
    // Starting with the history lets distances reach into it directly; both returns strip it
    // again.
    Bytes out = history;
    size_t i = 0;
    while (i < comp.size()) {
        uint8_t ctrl = comp[i++];
        for (int k = 0; k < 8 && i < comp.size(); k++) {
            if (!(ctrl & (1 << k))) {
                out.push_back(comp[i++]);
                continue;
            }
            if (i + 1 >= comp.size()) return Bytes(out.begin() + long(history.size()), out.end());
            uint8_t b0 = comp[i], b1 = comp[i + 1];
            i += 2;
            size_t len = (b1 >> 4) + kMinLen;
            size_t dist = (static_cast<size_t>(b1 & 0x0F) << 8 | b0) + 1;
            // Copying one byte at a time lets a reference read what it has just written: after
            // "a", distance 1 and length 5 append five more.
            for (size_t m = 0; m < len; m++) out.push_back(dist <= out.size() ? out[out.size() - dist] : 0);
        }
    }
    return Bytes(out.begin() + long(history.size()), out.end());
}

LzTokens& LzTokens::lit(uint8_t c) {
    toks_.push_back({false, c, 0, false});
    return *this;
}

LzTokens& LzTokens::lits(std::string_view s) {
    for (char c : s) lit(static_cast<uint8_t>(c));
    return *this;
}

LzTokens& LzTokens::lits(const Bytes& s) {
    for (uint8_t c : s) lit(c);
    return *this;
}

LzTokens& LzTokens::ref(int distance, int length) {
    if (distance < 1 || distance > kWindow || length < kMinLen || length > kMaxLen)
        throw std::invalid_argument("LzTokens::ref out of range");
    int d = distance - 1;
    return refRaw(static_cast<uint8_t>(d & 0xFF), static_cast<uint8_t>((length - kMinLen) << 4 | d >> 8));
}

LzTokens& LzTokens::refRaw(uint8_t b0, uint8_t b1) {
    toks_.push_back({true, b0, b1, false});
    return *this;
}

LzTokens& LzTokens::flush() {
    // Marks the last token, so a flush before the first token, or a repeated one, changes nothing.
    if (!toks_.empty()) toks_.back().flushAfter = true;
    return *this;
}

Bytes LzTokens::bytes() const {
    Bytes out;
    size_t ctrl = 0;
    int count = 0;
    for (const Tok& t : toks_) {
        if (count == 0) {
            ctrl = out.size();
            out.push_back(0);
        }
        if (t.isRef) {
            out[ctrl] |= static_cast<uint8_t>(1 << count);
            out.push_back(t.a);
            out.push_back(t.b);
        } else {
            out.push_back(t.a);
        }
        // After a flush the next token opens a new control byte. lzExpand knows no short groups in
        // mid-stream and would read that control byte as a literal.
        count = t.flushAfter ? 0 : (count + 1) % 8;
    }
    return out;
}

}  // namespace hw
