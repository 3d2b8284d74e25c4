// Kept so the benchmark shows the sizes and times of both encoders side by side on the same
// pairs.
#include "patch_reference.h"

#include "patch.h"

#include <algorithm>
#include <array>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t IpsLimit = std::size_t{1} << 24; // 24-bit offsets
constexpr std::size_t IpsEofOffset = 0x454F46;         // "EOF" read as an offset
constexpr std::size_t IpsMaxRecord = 0xFFFF;
// A run record costs 8 bytes against the 5 of a plain record's header; shorter runs stay
// inside the plain record around them.
constexpr std::size_t IpsMinRun = 16;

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

bool differs(const Bytes &original, const Bytes &edited, std::size_t at)
{
    return at >= original.size() || original[at] != edited[at];
}

// The length of the run of edited[at]'s value from at, up to `cap` and to `to`.
std::size_t runAt(const Bytes &edited, std::size_t at, std::size_t to, std::size_t cap)
{
    std::size_t run = 1;
    while (at + run < to && run < cap && edited[at + run] == edited[at])
        ++run;
    return run;
}

// The records for edited[from, to), at most IpsMaxRecord bytes each, long runs of one value as
// run records. A record that would start at IpsEofOffset starts one byte earlier (rewriting
// that byte's edited value) and then reaches past the marker's offset.
void ipsRecords(Bytes &out, const Bytes &edited, std::size_t from, std::size_t to)
{
    while (from < to) {
        const bool moved = from == IpsEofOffset;
        if (moved)
            --from;
        const std::size_t run = runAt(edited, from, to, IpsMaxRecord);
        put24(out, from);
        if (run >= IpsMinRun) {
            put16(out, 0);
            put16(out, run);
            out.push_back(edited[from]);
            from += run;
            continue;
        }
        // A plain record up to the next long run, the end or the size limit.
        const std::size_t limit = std::min(to, from + IpsMaxRecord);
        const std::size_t least = from + (moved ? 2 : 1);
        std::size_t end = from;
        while (end < limit) {
            const std::size_t r = runAt(edited, end, limit, IpsMinRun);
            if (r >= IpsMinRun && end >= least)
                break;
            end += r;
        }
        put16(out, end - from);
        out.insert(out.end(), edited.begin() + static_cast<std::ptrdiff_t>(from),
                   edited.begin() + static_cast<std::ptrdiff_t>(end));
        from = end;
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

} // namespace

std::vector<std::uint8_t> ReferenceIpsPatch(const Bytes &original, const Bytes &edited)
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
    for (std::size_t at = 0; at < edited.size();) {
        if (!differs(original, edited, at)) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < edited.size() && differs(original, edited, end))
            ++end;
        ipsRecords(out, edited, at, end);
        at = end;
    }
    out.insert(out.end(), {'E', 'O', 'F'});
    if (truncates)
        put24(out, edited.size());
    return out;
}

std::vector<std::uint8_t> ReferenceBpsPatch(const Bytes &original, const Bytes &edited)
{
    checkDiffers(original, edited);
    Bytes out = {'B', 'P', 'S', '1'};
    putNumber(out, original.size());
    putNumber(out, edited.size());
    putNumber(out, 0); // no metadata
    constexpr std::uint64_t SourceRead = 0, TargetRead = 1;
    for (std::size_t at = 0; at < edited.size();) {
        const bool same = !differs(original, edited, at);
        std::size_t end = at + 1;
        while (end < edited.size() && !differs(original, edited, end) == same)
            ++end;
        putNumber(out, (std::uint64_t{end - at} - 1) << 2 | (same ? SourceRead : TargetRead));
        if (!same)
            out.insert(out.end(), edited.begin() + static_cast<std::ptrdiff_t>(at),
                       edited.begin() + static_cast<std::ptrdiff_t>(end));
        at = end;
    }
    put32le(out, Crc32(original.data(), original.size()));
    put32le(out, Crc32(edited.data(), edited.size()));
    put32le(out, Crc32(out.data(), out.size()));
    return out;
}
