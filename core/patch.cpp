#include "patch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t IpsLimit = std::size_t{1} << 24; // 24-bit offsets
constexpr std::size_t IpsEofOffset = 0x454F46;         // "EOF" read as an offset
constexpr std::size_t IpsMaxRecord = 0xFFFF;
constexpr std::int64_t IpsHeader = 5;    // offset and size
constexpr std::int64_t IpsRunRecord = 8; // offset, a size of 0, the count and the value

void checkDiffers(const Bytes &original, const Bytes &edited)
{
    if (original == edited)
        throw PatchError("The original and the edited file are identical: there is nothing to "
                         "patch");
}

void put24(Bytes &out, std::size_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void put16(Bytes &out, std::size_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

std::uint64_t load64(const std::uint8_t *at)
{
    std::uint64_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void store64(std::uint8_t *at, std::uint64_t value)
{
    std::memcpy(at, &value, sizeof value);
}

constexpr std::uint64_t EachByte = 0x0101010101010101u;

// Whether one of the eight bytes of x is zero, that is where two words xored agree.
bool hasZeroByte(std::uint64_t x)
{
    return ((x - EachByte) & ~x & 0x80 * EachByte) != 0;
}

// Room for `more` bytes, growing at least twofold as push_back does. A patch of megabytes would
// otherwise pass through several buffers, each copied and its pages touched afresh: more work
// than finding its bytes.
void reserveMore(Bytes &out, std::size_t more)
{
    if (out.capacity() - out.size() < more)
        out.reserve(std::max(out.size() + more, 2 * out.capacity()));
}

// How many bytes from a and b agree, up to `most`; eight at a time, as this runs over whole
// images.
std::size_t commonLength(const std::uint8_t *a, const std::uint8_t *b, std::size_t most)
{
    std::size_t n = 0;
    while (n + 8 <= most && load64(a + n) == load64(b + n))
        n += 8;
    while (n < most && a[n] == b[n])
        ++n;
    return n;
}

// How many bytes from `at` hold `value`, up to `most`.
std::size_t runLength(const std::uint8_t *at, std::uint8_t value, std::size_t most)
{
    const std::uint64_t all = value * 0x0101010101010101u;
    std::size_t n = 0;
    while (n + 8 <= most && load64(at + n) == all)
        n += 8;
    while (n < most && at[n] == value)
        ++n;
    return n;
}

// The first offset from `at` where edited differs from original (beyond original's end every
// byte differs), or edited.size().
std::size_t nextDiffering(const Bytes &original, const Bytes &edited, std::size_t at)
{
    const std::size_t both = std::min(original.size(), edited.size());
    if (at < both)
        at += commonLength(original.data() + at, edited.data() + at, both - at);
    return std::min(at, edited.size());
}

// The end of the run of differing bytes from `at`.
std::size_t nextEqual(const Bytes &original, const Bytes &edited, std::size_t at)
{
    const std::size_t both = std::min(original.size(), edited.size());
    while (at + 8 <= both &&
           !hasZeroByte(load64(original.data() + at) ^ load64(edited.data() + at)))
        at += 8;
    while (at < both && original[at] != edited[at])
        ++at;
    return at < original.size() ? at : edited.size();
}

// Plain records for edited[from, to), at most IpsMaxRecord bytes each. A record that would
// start at IpsEofOffset starts one byte earlier, rewriting that byte's edited value.
void ipsPlain(Bytes &out, const Bytes &edited, std::size_t from, std::size_t to)
{
    while (from < to) {
        if (from == IpsEofOffset)
            --from;
        const std::size_t end = std::min(to, from + IpsMaxRecord);
        put24(out, from);
        put16(out, end - from);
        out.insert(out.end(), edited.begin() + static_cast<std::ptrdiff_t>(from),
                   edited.begin() + static_cast<std::ptrdiff_t>(end));
        from = end;
    }
}

// Run records for edited[from, to), which holds one value throughout.
void ipsRun(Bytes &out, const Bytes &edited, std::size_t from, std::size_t to)
{
    while (from < to) {
        if (from == IpsEofOffset) {
            ipsPlain(out, edited, from, from + 1);
            ++from;
            continue;
        }
        const std::size_t count = std::min(to - from, IpsMaxRecord);
        put24(out, from);
        put16(out, 0);
        put16(out, count);
        out.push_back(edited[from]);
        from += count;
    }
}

// The cheapest records for edited[from, to), which starts and ends with a differing byte: each
// byte is outside any record (only if it is equal already), in a plain record or in a run
// record, and a shortest path over those three states picks, for every byte, the state of the
// least total size. So records merge over equal bytes that cost less than a new header, and a
// run goes on over bytes that already hold its value.
void ipsBlock(Bytes &out, const Bytes &original, const Bytes &edited, std::size_t from,
              std::size_t to)
{
    enum : std::uint8_t { Outside, Plain, Run };
    constexpr std::int64_t Never = std::int64_t{1} << 60;
    const std::size_t n = to - from;
    if (static_cast<std::int64_t>(n) + IpsHeader > IpsRunRecord &&
        runLength(edited.data() + from, edited[from], n) == n) {
        ipsRun(out, edited, from, to); // a fill, the commonest long change
        return;
    }
    // For each byte, the state before it on the cheapest way into each state, two bits each;
    // on a tie a record goes on rather than a new one starting. The backward pass then puts
    // the byte's own state in bits 6-7.
    std::vector<std::uint8_t> before(n);
    std::int64_t outside = 0, plain = Never, run = Never;
    const std::uint8_t *e = edited.data() + from;
    const std::uint8_t *o = original.data() + std::min(from, original.size());
    const std::size_t common = original.size() > from ? std::min(original.size() - from, n) : 0;
    // Where bytes differ throughout, once a plain record is cheapest, it goes on through each
    // byte that neither agrees nor repeats the one before, and every state comes from it: eight
    // such bytes at a time, in this pass and the next two.
    constexpr std::uint8_t FromPlain = Plain | Plain << 2 | Plain << 4;
    constexpr std::uint64_t InPlain = (FromPlain | Plain << 6) * EachByte;
    for (std::size_t k = 0; k < n; ++k) {
        if (outside == Never && run > plain && k > 0 && k + 8 <= n &&
            (k >= common || (k + 8 <= common && !hasZeroByte(load64(o + k) ^ load64(e + k)))) &&
            !hasZeroByte(load64(e + k - 1) ^ load64(e + k))) {
            store64(&before[k], FromPlain * EachByte);
            run = plain + 7 + IpsRunRecord;
            plain += 8;
            k += 7;
            continue;
        }
        const bool same = k > 0 && e[k] == e[k - 1];
        const bool differing = k >= common || o[k] != e[k];
        // Into Outside: the cheapest of the three.
        std::uint8_t toOutside = Outside;
        std::int64_t outsideCost = outside;
        if (plain < outsideCost)
            toOutside = Plain, outsideCost = plain;
        if (run < outsideCost)
            toOutside = Run, outsideCost = run;
        // Into Plain: go on, or open a record after being outside or in a run.
        std::uint8_t toPlain = Plain;
        std::int64_t plainCost = plain + 1;
        const std::int64_t opened = std::min(outside, run) + IpsHeader + 1;
        if (opened < plainCost)
            toPlain = outside <= run ? Outside : Run, plainCost = opened;
        // Into Run: go on over the same value, or open a run record.
        std::uint8_t toRun = Run;
        std::int64_t runCost = same ? run : run + IpsRunRecord;
        const std::int64_t started = std::min(outside, plain) + IpsRunRecord;
        if (started < runCost)
            toRun = outside <= plain ? Outside : Plain, runCost = started;
        before[k] = static_cast<std::uint8_t>(toOutside | toPlain << 2 | toRun << 4);
        outside = differing ? Never : outsideCost;
        plain = plainCost;
        run = runCost;
    }
    std::uint8_t state = run < plain ? Run : Plain;
    // The records' size, and a header for each split at the record limit.
    reserveMore(out, static_cast<std::size_t>(std::min(run, plain)) + n / IpsMaxRecord * IpsHeader +
                         IpsRunRecord);
    for (std::size_t k = n; k-- > 0;) {
        if (state == Plain && k >= 7 && load64(&before[k - 7]) == FromPlain * EachByte) {
            store64(&before[k - 7], InPlain);
            k -= 7;
            continue;
        }
        const std::uint8_t previous = (before[k] >> (2 * state)) & 3;
        before[k] = static_cast<std::uint8_t>((before[k] & 0x3F) | state << 6);
        state = previous;
    }
    auto stateOf = [&before](std::size_t k) { return before[k] >> 6; };
    for (std::size_t k = 0; k < n;) {
        std::size_t end = k + 1;
        if (stateOf(k) == Plain) {
            while (end < n && stateOf(end) == Plain)
                end += end + 8 <= n && load64(&before[end]) == InPlain ? 8 : 1;
            ipsPlain(out, edited, from + k, from + end);
        } else if (stateOf(k) == Run) {
            while (end < n && stateOf(end) == Run && edited[from + end] == edited[from + k] &&
                   ((before[end] >> 4) & 3) == Run)
                ++end;
            ipsRun(out, edited, from + k, from + end);
        }
        k = end;
    }
}

// BPS variable-length number.
void putNumber(Bytes &out, std::uint64_t n)
{
    for (;;) {
        const std::uint8_t x = n & 0x7F;
        n >>= 7;
        if (n == 0) {
            out.push_back(0x80 | x);
            return;
        }
        out.push_back(x);
        --n;
    }
}

void put32le(Bytes &out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The bytes putNumber writes for n.
std::size_t numberSize(std::uint64_t n)
{
    // Each further byte starts where the numbers of one byte fewer end: 0x80, 0x4080, ...
    std::size_t size = 1;
    for (std::uint64_t first = 0x80, step = 0x80; n >= first && size < 10; ++size) {
        step <<= 7;
        first += step;
    }
    return size;
}

// A BPS copy's relative offset as the format stores it.
std::uint64_t relativeNumber(std::size_t to, std::size_t cursor)
{
    return to >= cursor ? std::uint64_t{to - cursor} << 1 : std::uint64_t{cursor - to} << 1 | 1;
}

// Blocks of a file found by a hash of their bytes, for where a block of the target stood before,
// in the source or earlier in the target. Only blocks that are anchors (one in 16) are kept and
// looked up: which ones those are depends on the bytes alone, so a stretch that moved by any
// distance meets its anchors again (a few hundred bytes hold several), most offsets cost one
// multiplication and no memory access, and the table stays small enough for the cache.
class BlockIndex {
public:
    static constexpr std::size_t Size = 16;

    static std::uint64_t hash(const std::uint8_t *bytes)
    {
        std::uint64_t h =
            load64(bytes) * 0x9E3779B97F4A7C15u ^ load64(bytes + 8) * 0xC2B2AE3D27D4EB4Fu;
        h ^= h >> 29;
        return h * 0xBF58476D1CE4E5B9u;
    }
    // One block in 16, told by its first eight bytes, so only anchors are hashed in full.
    static bool anchor(const std::uint8_t *bytes) { return anchor(bytes, 4); }
    // One in 2^rarity, each also an anchor.
    static bool anchor(const std::uint8_t *bytes, unsigned rarity)
    {
        return mark(bytes) >> (64 - rarity) == 0;
    }

    explicit BlockIndex(std::size_t bytes)
    {
        while ((std::size_t{1} << bits_) < bytes / 16 && bits_ < 24)
            ++bits_;
        slots_.assign(std::size_t{1} << bits_, Empty);
    }

    // Adds the blocks that start in [from, to) of data (the last one seen winning where two
    // meet); returns to.
    std::size_t add(const std::uint8_t *data, std::size_t from, std::size_t to)
    {
        for (std::size_t at = from; at < to && at < Empty; ++at) {
            if (anchor(data + at)) {
                const std::uint64_t h = hash(data + at);
                slots_[slot(h)] = tag(h) | at;
            }
        }
        return to;
    }

    // Where a block of hash h was added, or npos. A slot keeps part of the hash beside the
    // offset, so a block that merely shares the slot is told apart without reading its bytes
    // (a cache miss anywhere in a large file).
    std::size_t find(std::uint64_t h) const
    {
        const std::uint64_t entry = slots_[slot(h)];
        if (entry == Empty || (entry & ~Empty) != tag(h))
            return std::string::npos;
        return static_cast<std::size_t>(entry & Empty);
    }

private:
    static constexpr std::uint64_t Empty = 0xFFFFFFFF; // also the mask of the offset

    static std::uint64_t mark(const std::uint8_t *bytes)
    {
        return load64(bytes) * 0xD6E8FEB86659FD93u;
    }

    std::size_t slot(std::uint64_t h) const { return static_cast<std::size_t>(h >> (64 - bits_)); }
    static std::uint64_t tag(std::uint64_t h) { return h << 32; }

    unsigned bits_ = 12; // room enough that the blocks of a small file seldom share a slot
    std::vector<std::uint64_t> slots_;
};

// The BPS actions for a target, chosen greedily from the left: at each offset the copy that
// saves most (a source read in place, a run or short pattern copied from a few bytes back, a
// block found in the source or earlier in the target) if it saves more than the bytes it would
// cost, else one more byte of target read.
class BpsActions {
public:
    BpsActions(const Bytes &source, const Bytes &target, Bytes &out)
        : source_(source), target_(target), out_(out)
    {
    }

    void write()
    {
        const std::size_t n = target_.size();
        while (at_ < n) {
            Copy best = bestCopy();
            // A copy in the middle of target bytes costs their read's header again afterwards.
            const std::size_t reopen = literal_ < at_ ? 1 : 0;
            if (best.length <= best.cost + reopen) {
                at_ = nextCandidate(at_ + 1);
                continue;
            }
            // Target bytes just before the copy that it covers as well.
            if (best.kind != SourceRead)
                while (at_ > literal_ && best.from > 0 &&
                       from(best.kind)[best.from - 1] == target_[at_ - 1]) {
                    --at_;
                    --best.from;
                    ++best.length;
                }
            flushLiteral();
            put(best);
            at_ += best.length;
            literal_ = at_;
        }
        flushLiteral();
    }

private:
    enum Kind : std::uint64_t { SourceRead = 0, TargetRead = 1, SourceCopy = 2, TargetCopy = 3 };
    struct Copy {
        Kind kind = SourceRead;
        std::size_t from = 0;
        std::size_t length = 0;
        std::size_t cost = 0;
    };

    const Bytes &from(Kind kind) const { return kind == TargetCopy ? target_ : source_; }

    std::size_t cursor(Kind kind) const
    {
        return kind == TargetCopy ? targetCursor_ : sourceCursor_;
    }

    void consider(Copy &best, Kind kind, std::size_t from, std::size_t length) const
    {
        if (length <= best.length - std::min(best.length, best.cost) + 1)
            return; // cannot save more than the best so far, whatever it costs
        std::size_t cost = numberSize(std::uint64_t{length - 1} << 2 | kind);
        if (kind != SourceRead)
            cost += numberSize(relativeNumber(from, cursor(kind)));
        if (length > cost && length - cost > best.length - std::min(best.length, best.cost))
            best = {kind, from, length, cost};
    }

    Copy bestCopy()
    {
        const std::size_t n = target_.size();
        const std::uint8_t *here = target_.data() + at_;
        Copy best;
        if (at_ < source_.size())
            consider(best, SourceRead, at_,
                     commonLength(source_.data() + at_, here, std::min(source_.size(), n) - at_));
        if (at_ > 0)
            consider(best, TargetCopy, at_ - 1, runLength(here, target_[at_ - 1], n - at_));
        // Short repeating patterns (two-byte words, three-byte colours, four-byte pairs).
        for (std::size_t period = 2; period <= 4 && period <= at_; ++period)
            consider(best, TargetCopy, at_ - period, commonLength(here - period, here, n - at_));
        if (best.length >= LongEnough || !looksUp(at_))
            return best;
        const std::uint64_t h = BlockIndex::hash(here);
        if (!sourceIndex_) {
            sourceIndex_ = std::make_unique<BlockIndex>(source_.size());
            if (source_.size() >= BlockIndex::Size)
                sourceIndex_->add(source_.data(), 0, source_.size() - BlockIndex::Size + 1);
            targetIndex_ = std::make_unique<BlockIndex>(n);
        }
        if (at_ >= BlockIndex::Size)
            targetIndexed_ =
                targetIndex_->add(target_.data(), targetIndexed_, at_ - BlockIndex::Size + 1);
        const std::size_t p = sourceIndex_->find(h);
        if (p != std::string::npos && p != at_)
            consider(best, SourceCopy, p,
                     commonLength(source_.data() + p, here, std::min(source_.size() - p, n - at_)));
        const std::size_t q = targetIndex_->find(h);
        if (q != std::string::npos && q < at_)
            consider(best, TargetCopy, q, commonLength(target_.data() + q, here, n - at_));
        return best;
    }

    // Blocks only where the simple copies found little and target bytes pile up: scattered
    // changes never pay for the index, and a block that moved is still found a few bytes in,
    // its start won back by extending the copy backwards.
    bool looksUp(std::size_t at) const
    {
        if (at - literal_ < BlockIndex::Size / 2 || at + BlockIndex::Size > target_.size())
            return false;
        const std::uint8_t *here = target_.data() + at;
        // Ever rarer lookups as a target read grows with nothing found: each misses the cache
        // in a large file, and a block found there is long anyway.
        const std::size_t read = at - literal_;
        return BlockIndex::anchor(here, read > LongRead ? 12 : read > RareLookupsAfter ? 8 : 4);
    }

    // The first offset from `at` where bestCopy may find a copy: a byte that agrees with the
    // source or with one of the four before it, or a block looked up. Elsewhere it finds none;
    // random bytes are mostly such, and are passed over eight at a time.
    std::size_t nextCandidate(std::size_t at) const
    {
        const std::uint8_t *t = target_.data();
        const std::size_t n = target_.size();
        const std::size_t inSource = source_.size();
        while (at < n) {
            // Eight bytes at once where they lie all within the source or all beyond it.
            if (at >= 4 && at + 8 <= n && (at + 8 <= inSource || at >= inSource)) {
                const std::uint64_t w = load64(t + at);
                bool agrees = at < inSource && hasZeroByte(w ^ load64(source_.data() + at));
                for (std::size_t period = 1; period <= 4; ++period)
                    agrees = agrees || hasZeroByte(w ^ load64(t + at - period));
                if (!agrees) {
                    for (const std::size_t end = at + 8; at < end; ++at)
                        if (looksUp(at))
                            return at;
                    continue;
                }
            }
            if (at < inSource && source_[at] == t[at])
                return at;
            for (std::size_t period = 1; period <= 4 && period <= at; ++period)
                if (t[at - period] == t[at])
                    return at;
            if (looksUp(at))
                return at;
            ++at;
        }
        return n;
    }

    void flushLiteral()
    {
        if (literal_ >= at_)
            return;
        putNumber(out_, std::uint64_t{at_ - literal_ - 1} << 2 | TargetRead);
        reserveMore(out_, at_ - literal_ + 32); // and the footer
        out_.insert(out_.end(), target_.begin() + static_cast<std::ptrdiff_t>(literal_),
                    target_.begin() + static_cast<std::ptrdiff_t>(at_));
        literal_ = at_;
    }

    void put(const Copy &copy)
    {
        putNumber(out_, std::uint64_t{copy.length - 1} << 2 | copy.kind);
        if (copy.kind == SourceCopy) {
            putNumber(out_, relativeNumber(copy.from, sourceCursor_));
            sourceCursor_ = copy.from + copy.length;
        } else if (copy.kind == TargetCopy) {
            putNumber(out_, relativeNumber(copy.from, targetCursor_));
            targetCursor_ = copy.from + copy.length;
        }
    }

    static constexpr std::size_t LongEnough = 64;
    static constexpr std::size_t RareLookupsAfter = 4096;
    static constexpr std::size_t LongRead = 65536;

    const Bytes &source_;
    const Bytes &target_;
    Bytes &out_;
    std::size_t at_ = 0;      // the target offset the next action describes
    std::size_t literal_ = 0; // where the pending target read starts (at_ when none)
    std::size_t sourceCursor_ = 0;
    std::size_t targetCursor_ = 0;
    std::unique_ptr<BlockIndex> sourceIndex_; // made at the first look for a block
    std::unique_ptr<BlockIndex> targetIndex_;
    std::size_t targetIndexed_ = 0; // target blocks before this are in targetIndex_
};

std::string lowerExtension(const std::string &path)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    for (char &c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

} // namespace

std::uint32_t Crc32(const std::uint8_t *data, std::size_t size, std::uint32_t crc)
{
    // Eight bytes a step ("slicing by 8"): a byte at a time costs more than the diff itself.
    using Tables = std::array<std::array<std::uint32_t, 256>, 8>;
    static const Tables t = [] {
        Tables tables{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            tables[0][i] = c;
        }
        for (std::size_t k = 1; k < 8; ++k)
            for (std::size_t i = 0; i < 256; ++i)
                tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF];
        return tables;
    }();
    crc = ~crc;
    for (; size >= 8; data += 8, size -= 8) {
        const std::uint32_t one =
            crc ^ (std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 |
                   std::uint32_t{data[2]} << 16 | std::uint32_t{data[3]} << 24);
        crc = t[7][one & 0xFF] ^ t[6][(one >> 8) & 0xFF] ^ t[5][(one >> 16) & 0xFF] ^
              t[4][one >> 24] ^ t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
    }
    for (; size > 0; ++data, --size)
        crc = t[0][(crc ^ *data) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::vector<std::uint8_t> MakeIpsPatch(const Bytes &original, const Bytes &edited)
{
    checkDiffers(original, edited);
    if (edited.size() > IpsLimit)
        throw PatchError("An IPS patch cannot make a file above 16 MiB (the edited file has " +
                         std::to_string(edited.size()) + " bytes): make a BPS patch instead");
    const bool truncates = edited.size() < original.size();
    if (truncates && edited.size() >= IpsLimit)
        throw PatchError("An IPS patch cannot cut a file to 16 MiB or more: make a BPS patch "
                         "instead");

    Bytes out = {'P', 'A', 'T', 'C', 'H'};
    // Blocks of differing bytes that records may join: split where the equal bytes between
    // cost more than a new header, unless a run goes on through them.
    std::size_t at = nextDiffering(original, edited, 0);
    while (at < edited.size()) {
        const std::size_t from = at;
        std::size_t end = nextEqual(original, edited, at);
        for (;;) {
            at = nextDiffering(original, edited, end);
            if (at >= edited.size())
                break;
            const std::size_t gap = at - end;
            const bool runGoesOn = edited[end - 1] == edited[at] &&
                                   runLength(edited.data() + end, edited[at], gap) == gap;
            if (static_cast<std::int64_t>(gap) > IpsHeader && !runGoesOn)
                break;
            end = nextEqual(original, edited, at);
        }
        ipsBlock(out, original, edited, from, end);
    }
    out.insert(out.end(), {'E', 'O', 'F'});
    if (truncates)
        put24(out, edited.size());
    return out;
}

std::vector<std::uint8_t> MakeBpsPatch(const Bytes &original, const Bytes &edited)
{
    checkDiffers(original, edited);
    Bytes out = {'B', 'P', 'S', '1'};
    putNumber(out, original.size());
    putNumber(out, edited.size());
    putNumber(out, 0); // no metadata
    BpsActions(original, edited, out).write();
    put32le(out, Crc32(original.data(), original.size()));
    put32le(out, Crc32(edited.data(), edited.size()));
    put32le(out, Crc32(out.data(), out.size()));
    return out;
}

PatchType PatchTypeFor(const std::string &path)
{
    const std::string extension = lowerExtension(path);
    if (extension == ".ips")
        return PatchType::Ips;
    if (extension == ".bps")
        return PatchType::Bps;
    throw PatchError(path + " is not a patch type Tintora makes: name it .ips or .bps");
}

std::vector<std::uint8_t> MakePatch(const std::string &path, const Bytes &original,
                                    const Bytes &edited)
{
    return PatchTypeFor(path) == PatchType::Ips ? MakeIpsPatch(original, edited)
                                                : MakeBpsPatch(original, edited);
}
