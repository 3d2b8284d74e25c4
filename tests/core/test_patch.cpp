/*
 * Checks the patches from MakeIpsPatch and MakeBpsPatch by applying them with two small decoders,
 * applyIps and applyBps, and comparing the result with the edited file. Both decoders throw
 * std::runtime_error on a malformed patch, and applyBps checks its checksums with slowCrc rather
 * than with the tested Crc32. The cases of patchCases go through both formats, with plainIpsSize
 * and plainBpsSize as upper bounds on the patch size. Further tests look at which records and
 * actions were chosen, through the optional records and kinds outputs, then at the refusals and at
 * the choice of format by extension.
 */
#include "patch.h"

#include "PatchPairs.h"

#include <gtest/gtest.h>

#include <array>

#include <functional>
#include <set>
#include <stdexcept>

using Bytes = std::vector<std::uint8_t>;

namespace {

// Appliers written from the format descriptions, sharing nothing with the writer.

struct IpsRecord {
    // The size counts target bytes written, not patch bytes: a run of 60000 has size 60000
    // although its record takes 8 bytes.
    std::size_t offset, size;
    bool run;
};

// Replays the records in patch order, so a later record wins where two overlap. The shortest
// accepted patch is 8 bytes, the header and the end marker. Records are appended to the caller's
// vector, which is not cleared first.
Bytes applyIps(const Bytes &source, const Bytes &patch, std::vector<IpsRecord> *records = nullptr)
{
    if (patch.size() < 8 || std::string(patch.begin(), patch.begin() + 5) != "PATCH")
        throw std::runtime_error("no PATCH header");
    // Starting from a copy of the source leaves every byte that no record writes as it was.
    Bytes out = source;
    std::size_t at = 5;
    // Reads n bytes with the highest first, so 00 04 D2 gives 1234. The bounds check precedes the
    // reading, so a cut-off patch throws instead of running past its end.
    auto get = [&](std::size_t n) {
        if (at + n > patch.size())
            throw std::runtime_error("patch ends inside a record");
        std::size_t v = 0;
        for (std::size_t i = 0; i < n; ++i)
            v = v << 8 | patch[at++];
        return v;
    };
    for (;;) {
        const std::size_t offset = get(3);
        // These are the letters EOF read as an offset. A record starting there could not be told
        // from the end of the patch, which is why several cases below place changes around this
        // offset.
        if (offset == 0x454F46) {
            if (at == patch.size())
                return out;
            // After the marker there is either nothing or exactly one three-byte length, to which
            // the output is resized.
            if (at + 3 != patch.size())
                throw std::runtime_error("stray bytes after EOF");
            out.resize(get(3));
            return out;
        }
        std::size_t size = get(2);
        // A size of zero announces a run, with a two-byte length and one value after it. A run
        // record therefore takes 3 + 2 + 2 + 1 = 8 bytes, a plain one 5 bytes and its data.
        const bool run = size == 0;
        if (run) {
            size = get(2);
            if (size == 0)
                throw std::runtime_error("run of length 0");
        }
        if (records)
            records->push_back({offset, size, run});
        // A record may reach past the source's end. The output grows before the writes below index
        // it, and any gap is filled with zeros.
        if (out.size() < offset + size)
            out.resize(offset + size);
        if (run) {
            const std::uint8_t value = static_cast<std::uint8_t>(get(1));
            for (std::size_t i = 0; i < size; ++i)
                out[offset + i] = value;
        } else {
            for (std::size_t i = 0; i < size; ++i)
                out[offset + i] = static_cast<std::uint8_t>(get(1));
        }
    }
}

// Bit by bit, unlike the writer's table.
std::uint32_t slowCrc(const std::uint8_t *data, std::size_t size)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is mixed in only when the bit shifted out is 1.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    // With no input this inverts the start value and gives 0, the value also expected of Crc32 on
    // empty data.
    return ~crc;
}

// The target bytes each kind of action made: SourceRead, TargetRead, SourceCopy, TargetCopy.
using BpsKinds = std::array<std::size_t, 4>;

// Checks sizes, source CRC and patch CRC before any action is replayed, and the target's size and
// CRC after the last one, so a patch for another source fails early. When kinds is given it is
// reset and then filled with byte counts, not with numbers of actions.
Bytes applyBps(const Bytes &source, const Bytes &patch, BpsKinds *kinds = nullptr)
{
    if (patch.size() < 16 || std::string(patch.begin(), patch.begin() + 4) != "BPS1")
        throw std::runtime_error("no BPS1 header");
    std::size_t at = 4;
    // The last 12 bytes are the source, target and patch CRCs. Actions must stop here, and the
    // byte reader throws rather than take footer bytes as data.
    const std::size_t end = patch.size() - 12;
    auto byte = [&] {
        if (at >= end)
            throw std::runtime_error("patch ends inside an action");
        return patch[at++];
    };
    // Seven bits per byte, lowest first, with the high bit marking the last byte. Adding the shift
    // after each continued byte gives every number one encoding only. For 08 A6: 8, then 8 + 128 =
    // 136, then 136 + 38 * 128 = 5000.
    auto number = [&] {
        std::uint64_t v = 0, shift = 1;
        for (;;) {
            const std::uint8_t x = byte();
            v += (x & 0x7F) * shift;
            if (x & 0x80)
                return v;
            shift <<= 7;
            v += shift;
        }
    };
    auto le32 = [&](std::size_t from) {
        return std::uint32_t(patch[from]) | std::uint32_t(patch[from + 1]) << 8 |
               std::uint32_t(patch[from + 2]) << 16 | std::uint32_t(patch[from + 3]) << 24;
    };
    const std::uint64_t sourceSize = number();
    const std::uint64_t targetSize = number();
    const std::uint64_t metadata = number();
    if (sourceSize != source.size())
        throw std::runtime_error("source size");
    if (metadata != 0)
        throw std::runtime_error("metadata present");
    if (le32(end) != slowCrc(source.data(), source.size()))
        throw std::runtime_error("source CRC");
    // The patch CRC covers everything before itself, the other two checksums included, hence all
    // but the last 4 bytes.
    if (le32(end + 8) != slowCrc(patch.data(), patch.size() - 4))
        throw std::runtime_error("patch CRC");
    Bytes out;
    // Both cursors live across actions: each copy moves its cursor relative to where the previous
    // copy of that kind ended. Resetting them per action would decode every later copy wrongly.
    std::size_t sourceCursor = 0, targetCursor = 0;
    if (kinds)
        kinds->fill(0);
    while (at < end) {
        const std::uint64_t action = number();
        // The low two bits are the kind and the rest is the length less one, so an action makes at
        // least one byte. Action 5 is kind 1 with length 2.
        const std::size_t length = static_cast<std::size_t>((action >> 2) + 1);
        // The lowest bit is the sign and the others are the distance: 6 moves forward by 3, 7 back
        // by 3.
        auto relative = [&] {
            const std::uint64_t n = number();
            return static_cast<std::ptrdiff_t>(n >> 1) * ((n & 1) ? -1 : 1);
        };
        switch (action & 3) {
        case 0:
            // Reads the source at the position being written, so no offset is stored. The checked
            // access throws when the target has grown past the source.
            for (std::size_t i = 0; i < length; ++i)
                out.push_back(source.at(out.size()));
            break;
        case 1:
            for (std::size_t i = 0; i < length; ++i)
                out.push_back(byte());
            break;
        case 2:
            sourceCursor += relative();
            // A cursor moved below zero wraps to a huge value, which the checked access then
            // refuses.
            for (std::size_t i = 0; i < length; ++i)
                out.push_back(source.at(sourceCursor++));
            break;
        case 3:
            targetCursor += relative();
            // Copied byte by byte because the range may overlap what it is writing: from one byte
            // back, a single byte repeats for the whole length. A block copy would read bytes that
            // do not exist yet.
            for (std::size_t i = 0; i < length; ++i) {
                if (targetCursor >= out.size())
                    throw std::runtime_error("target copy from bytes not yet written");
                out.push_back(out[targetCursor++]);
            }
            break;
        }
        if (kinds)
            (*kinds)[action & 3] += length;
    }
    if (out.size() != targetSize)
        throw std::runtime_error("target size");
    if (le32(end + 4) != slowCrc(out.data(), out.size()))
        throw std::runtime_error("target CRC");
    return out;
}

// Neighbouring bytes differ by 131, or by 132 where i passes a multiple of 512, so the data holds
// no runs of its own. The shifted term keeps it from simply repeating every 256 bytes. Two seeds
// one apart differ by 7 in every byte.
Bytes pattern(std::size_t size, unsigned seed)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 131 + seed * 7 + (i >> 9)) & 0xFF);
    return bytes;
}

std::size_t differingBytes(const Bytes &original, const Bytes &edited)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < edited.size(); ++i)
        n += i >= original.size() || original[i] != edited[i];
    return n;
}

// The patches of one record or action per stretch of differing bytes, as a bound: merging and
// copying may only make them smaller.
std::size_t plainIpsSize(const Bytes &original, const Bytes &edited)
{
    // Header and end marker, then three bytes for the length when the target is shorter.
    std::size_t size = 5 + 3 + (edited.size() < original.size() ? 3 : 0);
    for (std::size_t at = 0; at < edited.size();) {
        std::size_t end = at;
        while (end < edited.size() && (end >= original.size() || original[end] != edited[end]))
            ++end;
        // Rounds up to whole records of at most 0xFFFF bytes. A stretch of 70000 needs two, so it
        // costs 10 bytes of headers, its data and the 2 spare bytes.
        if (end > at)
            size += (end - at + 0xFFFE) / 0xFFFF * 5 + end - at + 2; // + 2: the marker's offset
        // The byte at end is known to be equal, or lies past the target, so it can be skipped.
        at = end + 1;
    }
    return size;
}

// The length of a number as applyBps reads it. The subtraction mirrors the amount added per
// continued byte there: 127 takes one byte, 128 becomes 0 after one step and takes two, and 5000
// becomes 38 and also takes two.
std::size_t numberBytes(std::uint64_t n)
{
    std::size_t size = 1;
    for (; n >= 0x80; n = (n >> 7) - 1)
        ++size;
    return size;
}

std::size_t plainBpsSize(const Bytes &original, const Bytes &edited)
{
    // The single 1 is the zero metadata length, the 12 the three CRCs.
    std::size_t size = 4 + numberBytes(original.size()) + numberBytes(edited.size()) + 1 + 12;
    for (std::size_t at = 0; at < edited.size();) {
        // False past the end of the original, so added bytes count as carried data.
        auto same = [&](std::size_t i) { return i < original.size() && original[i] == edited[i]; };
        std::size_t end = at;
        while (end < edited.size() && same(end) == same(at))
            ++end;
        // The kind bits are left out because they never change how many bytes the number takes.
        // For one changed byte at 1234 of 5000 the stretches cost 2, 2 and 2 bytes, which with 21
        // fixed bytes makes 27.
        size += numberBytes((end - at - 1) << 2) + (same(at) ? 0 : end - at);
        at = end;
    }
    return size;
}

// The name labels failures. The data is made on demand, so the multi-megabyte cases are not all
// held in memory at once.
struct PatchCase {
    const char *name;
    std::function<void(Bytes &original, Bytes &edited)> make;
};

const std::vector<PatchCase> &patchCases()
{
    static const std::vector<PatchCase> cases = {
        {"one byte", [](Bytes &o, Bytes &e) { o = pattern(4096, 1), e = o, e[100] ^= 0xFF; }},
        {"first and last byte",
         [](Bytes &o, Bytes &e) { o = pattern(4096, 2), e = o, e[0] ^= 1, e[4095] ^= 1; }},
        {"a palette slot",
         [](Bytes &o, Bytes &e) {
             o = pattern(0x80000, 3), e = o;
             for (int i = 0; i < 8; ++i)
                 e[0x72660 + i] = static_cast<std::uint8_t>(0xF0 + i);
         }},
        {"a long run of one value",
         [](Bytes &o, Bytes &e) {
             o = pattern(70000, 4), e = o;
             for (std::size_t i = 1000; i < 9000; ++i)
                 e[i] = 0xAA;
         }},
        {"a run longer than a record",
         [](Bytes &o, Bytes &e) { o = Bytes(300000, 0), e = Bytes(300000, 0x55); }},
        {"varied bytes longer than a record",
         [](Bytes &o, Bytes &e) { o = pattern(200000, 5), e = pattern(200000, 6); }},
        {"runs and single bytes mixed",
         [](Bytes &o, Bytes &e) {
             o = pattern(20000, 7), e = o;
             for (std::size_t i = 0; i < 20000; i += 97)
                 e[i] ^= 0x5A;
             // A short run directly followed by inverted bytes, which differ from the original for
             // certain, so a run and a plain stretch meet without a gap.
             for (std::size_t i = 5000; i < 5040; ++i)
                 e[i] = 3;
             for (std::size_t i = 5040; i < 5060; ++i)
                 e[i] = static_cast<std::uint8_t>(~o[i]);
         }},
        {"a change at 0x454F46",
         [](Bytes &o, Bytes &e) { o = pattern(0x460000, 8), e = o, e[0x454F46] ^= 0xFF; }},
        {"a change from 0x454F45 on",
         [](Bytes &o, Bytes &e) {
             o = pattern(0x460000, 9), e = o;
             // Begins one byte before the marker's offset, where a record may still start, and
             // continues across it.
             for (std::size_t i = 0x454F45; i < 0x454F50; ++i)
                 e[i] ^= 0x0F;
         }},
        {"a run over 0x454F46",
         [](Bytes &o, Bytes &e) {
             o = pattern(0x460000, 10), e = o;
             // The first changed byte sits exactly on the marker's offset, so a run record cannot
             // simply begin with it.
             for (std::size_t i = 0x454F46; i < 0x455000; ++i)
                 e[i] = 0xCC;
         }},
        {"a record ending just before 0x454F46",
         [](Bytes &o, Bytes &e) {
             o = Bytes(0x460000, 0), e = o;
             // The stretch has 0xFFFF + 10 bytes, none of them zero, so all differ from the
             // original. Filling the first record to its limit would make the next one start at
             // 0x454F46, so the cut has to fall elsewhere.
             for (std::size_t i = 0x454F46 - 0xFFFF; i < 0x454F46 + 10; ++i)
                 e[i] = static_cast<std::uint8_t>(i % 251 + 1);
         }},
        {"a shorter target",
         [](Bytes &o, Bytes &e) { o = pattern(10000, 11), e = o, e.resize(6000), e[10] ^= 1; }},
        {"a shorter target, otherwise equal",
         [](Bytes &o, Bytes &e) { o = pattern(10000, 12), e = o, e.resize(9999); }},
        {"an empty target", [](Bytes &o, Bytes &e) { o = pattern(100, 13), e.clear(); }},
        {"a longer target",
         [](Bytes &o, Bytes &e) { o = pattern(6000, 14), e = o, e.resize(10000, 0), e[3] ^= 1; }},
        {"from an empty file", [](Bytes &o, Bytes &e) { o.clear(), e = pattern(5000, 15); }},
        {"a block moved",
         [](Bytes &o, Bytes &e) {
             o = PatchPairs::Random(16).bytes(300000), e = o;
             std::copy(o.begin() + 1000, o.begin() + 21000, e.begin() + 150003);
         }},
        {"a block repeated",
         [](Bytes &o, Bytes &e) {
             o = Bytes(100000, 0), e = o;
             const Bytes block = PatchPairs::Random(17).bytes(5000);
             // Places five copies, at 7, 20018, 40029, 60040 and 80051, with zeros between them.
             for (std::size_t at = 7; at + block.size() <= e.size(); at += 20011)
                 std::copy(block.begin(), block.end(), e.begin() + at);
         }},
        {"runs over bytes that already hold them",
         [](Bytes &o, Bytes &e) {
             o = pattern(70000, 18), e = o;
             // The two source bytes differ, so this fill alternates with a period of two and has
             // no run of a single value.
             for (std::size_t i = 100; i < 60000; ++i)
                 e[i] = o[i % 2 ? 30001 : 30000];
         }},
        {"few equal bytes between changes",
         [](Bytes &o, Bytes &e) {
             o = pattern(20000, 19), e = o;
             // The gap of equal bytes goes through 1 to 9 and starts again, so changes lie on both
             // sides of the point where one merged record costs as much as two.
             for (std::size_t at = 50, gap = 1; at < 19000; at += gap + 1, gap = gap % 9 + 1)
                 e[at] ^= 0x81;
         }},
    };
    return cases;
}

} // namespace

TEST(Patch, Crc32IsTheUsualOne)
{
    const std::string check = "123456789";
    const auto *data = reinterpret_cast<const std::uint8_t *>(check.data());
    EXPECT_EQ(Crc32(data, check.size()), 0xCBF43926u);
    EXPECT_EQ(Crc32(nullptr, 0), 0u);
    // Continued over two pieces it is the same.
    EXPECT_EQ(Crc32(data + 4, 5, Crc32(data, 4)), 0xCBF43926u);
    const Bytes bytes = pattern(10000, 3);
    EXPECT_EQ(Crc32(bytes.data(), bytes.size()), slowCrc(bytes.data(), bytes.size()));
}

TEST(Patch, IpsTurnsTheOriginalIntoTheEditedFile)
{
    for (const PatchCase &c : patchCases()) {
        Bytes original, edited;
        c.make(original, edited);
        const Bytes patch = MakeIpsPatch(original, edited);
        std::vector<IpsRecord> records;
        // An assertion that ends the test on failure, since the checks below use the decoded
        // offsets as indexes.
        ASSERT_EQ(applyIps(original, patch, &records), edited) << c.name;
        // Each record within the size limit, none read as the end marker, none overlapping
        // another but for the byte before the marker's offset; equal bytes inside a plain
        // record only where fewer of them stand together than a new header would cost.
        std::vector<bool> covered(edited.size() + 1);
        for (const IpsRecord &r : records) {
            EXPECT_NE(r.offset, 0x454F46u) << c.name;
            EXPECT_LE(r.size, 0xFFFFu) << c.name;
            EXPECT_GE(r.size, 1u) << c.name;
            std::size_t equalTogether = 0;
            for (std::size_t i = r.offset; i < r.offset + r.size; ++i) {
                EXPECT_TRUE(!covered[i] || i == 0x454F45) << c.name << " at " << i;
                covered[i] = true;
                const bool same = i < original.size() && original[i] == edited[i];
                equalTogether = same ? equalTogether + 1 : 0;
                // Merging across equal bytes pays only up to the 5 bytes of a new header. The byte
                // at 0x454F45 is exempt because a record may have to carry it, though unchanged,
                // to avoid starting on the marker.
                if (!r.run && i != 0x454F45)
                    EXPECT_LE(equalTogether, 5u) << c.name << " at " << i;
            }
        }
        EXPECT_LE(patch.size(), plainIpsSize(original, edited)) << c.name;
        // The length after EOF only when the target is shorter.
        const bool truncates = edited.size() < original.size();
        // When a length follows, the marker stands 6 bytes from the end instead of 3.
        EXPECT_EQ(std::string(patch.end() - (truncates ? 6 : 3), patch.end() - (truncates ? 3 : 0)),
                  "EOF")
            << c.name;
    }
}

TEST(Patch, IpsWritesLongRunsAsRunRecords)
{
    Bytes original(70000, 0), edited(70000, 0);
    // 60000 bytes fit in one run record, which costs 8 bytes whatever its length.
    for (std::size_t i = 10; i < 60010; ++i)
        edited[i] = 0x77;
    const Bytes patch = MakeIpsPatch(original, edited);
    std::vector<IpsRecord> records;
    ASSERT_EQ(applyIps(original, patch, &records), edited);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].run);
    EXPECT_EQ(patch.size(), 5u + 8u + 3u);
}

TEST(Patch, BpsTurnsTheOriginalIntoTheEditedFile)
{
    for (const PatchCase &c : patchCases()) {
        Bytes original, edited;
        c.make(original, edited);
        const Bytes patch = MakeBpsPatch(original, edited);
        ASSERT_EQ(applyBps(original, patch), edited) << c.name;
        EXPECT_LE(patch.size(), plainBpsSize(original, edited)) << c.name;
    }
}

TEST(Patch, IpsMergesRecordsOverFewEqualBytesAndKeepsRunsWhole)
{
    // Two changed bytes with `gap` equal ones between: one record while the gap costs less than
    // a second record's header (5 bytes), two beyond.
    for (std::size_t gap = 1; gap <= 8; ++gap) {
        const Bytes original = pattern(1000, 3);
        Bytes edited = original;
        edited[100] ^= 0xFF;
        edited[101 + gap] ^= 0xFF;
        std::vector<IpsRecord> records;
        const Bytes patch = MakeIpsPatch(original, edited);
        ASSERT_EQ(applyIps(original, patch, &records), edited) << gap;
        // With a gap of 3, one record gives 5 + 5 + 5 + 3 = 18 bytes against 20 for two. A gap of
        // 5 costs 20 either way, so neither outcome is demanded there.
        if (gap < 5)
            EXPECT_EQ(patch.size(), 5u + 5u + gap + 2u + 3u) << gap;
        if (gap > 5)
            EXPECT_EQ(records.size(), 2u) << gap;
    }
    // A run written over bytes of which some, even long stretches, hold its value already:
    // one run record for each 65535 bytes, never split where the source agrees.
    Bytes original = pattern(200000, 4);
    for (std::size_t i = 20000; i < 20100; ++i)
        original[i] = 0x33;
    for (std::size_t i = 300; i < 150000; i += 97)
        original[i] = 0x33;
    Bytes edited = original;
    // The 140000 bytes need three run records: 65535, 65535 and 8930.
    for (std::size_t i = 10; i < 140010; ++i)
        edited[i] = 0x33;
    std::vector<IpsRecord> records;
    const Bytes patch = MakeIpsPatch(original, edited);
    ASSERT_EQ(applyIps(original, patch, &records), edited);
    ASSERT_EQ(records.size(), 3u);
    for (const IpsRecord &r : records)
        EXPECT_TRUE(r.run);
    EXPECT_EQ(patch.size(), 5u + 3 * 8u + 3u);
}

TEST(Patch, BpsCopiesRunsRepeatsAndMovedBlocks)
{
    // A run: one byte carried, the rest copied from one byte back.
    {
        const Bytes original = PatchPairs::Random(20).bytes(50000);
        Bytes edited = original;
        std::fill(edited.begin() + 1000, edited.begin() + 41000, std::uint8_t{0xA5});
        BpsKinds kinds{};
        ASSERT_EQ(applyBps(original, MakeBpsPatch(original, edited), &kinds), edited);
        // The limits here and below leave a little room, as random data can match by chance and
        // shift where an action begins or ends.
        EXPECT_LE(kinds[1], 2u);
        EXPECT_GE(kinds[3], 39990u);
    }
    // A block written four times: carried once, then copied from the target.
    {
        const Bytes original(60000, 0);
        Bytes edited = original;
        const Bytes block = PatchPairs::Random(21).bytes(4000);
        for (std::size_t at : {100u, 10000u, 20003u, 50001u})
            std::copy(block.begin(), block.end(), edited.begin() + at);
        BpsKinds kinds{};
        ASSERT_EQ(applyBps(original, MakeBpsPatch(original, edited), &kinds), edited);
        EXPECT_LE(kinds[1], block.size() + 64);
        EXPECT_GE(kinds[3], 3 * block.size() - 64);
    }
    // Blocks swapped: copied from where they stood in the source.
    {
        const Bytes original = PatchPairs::Random(22).bytes(100000);
        Bytes edited = original;
        std::copy(original.begin() + 10000, original.begin() + 30000, edited.begin() + 60000);
        std::copy(original.begin() + 60000, original.begin() + 80000, edited.begin() + 10000);
        BpsKinds kinds{};
        const Bytes patch = MakeBpsPatch(original, edited);
        ASSERT_EQ(applyBps(original, patch, &kinds), edited);
        EXPECT_LE(kinds[1], 64u);
        // Neither block can come from the target: the first is needed before its bytes are written
        // there, and the second has been overwritten by then. All 40000 bytes must therefore be
        // source copies.
        EXPECT_GE(kinds[2], 40000u - 64);
        EXPECT_LE(patch.size(), 64u);
    }
}

TEST(Patch, EditsOfEveryKindMixedAreAppliedBack)
{
    // Small files edited by chance with what the encoders look for, also near the ends: fills,
    // scattered bytes, copies from elsewhere in the file, short patterns, growing and cutting.
    PatchPairs::Random random(23);
    for (int round = 0; round < 400; ++round) {
        const std::size_t size = random.next() % 3000;
        Bytes original = random.next() % 3 ? random.bytes(size) : Bytes(size, 0);
        Bytes edited = original;
        for (std::uint64_t edits = random.next() % 6; edits-- > 0;) {
            // The file may have been cut to nothing by an earlier edit, and a remainder by zero
            // must be avoided. Position and length are then both 0, and only the growing edit has
            // an effect.
            const std::size_t at = edited.empty() ? 0 : random.next() % edited.size();
            const std::size_t length =
                std::min<std::size_t>(random.next() % 600, edited.size() - at);
            switch (random.next() % 6) {
            case 0:
                std::fill_n(edited.begin() + at, length, static_cast<std::uint8_t>(random.next()));
                break;
            case 1:
                // The value mixed in is 1 to 255, never 0, so each byte visited really changes.
                for (std::size_t i = 0; i < length; i += 1 + random.next() % 7)
                    edited[at + i] ^= static_cast<std::uint8_t>(1 + random.next() % 255);
                break;
            case 2:
                // The edited file may have grown beyond the original. Without this check the
                // subtraction below could wrap around.
                if (length <= original.size()) {
                    const std::size_t from = random.next() % (original.size() - length + 1);
                    std::copy_n(original.begin() + from, length, edited.begin() + at);
                }
                break;
            case 3:
                // Each byte takes the value three before it, itself already rewritten, so the
                // first three bytes repeat over the whole length.
                for (std::size_t i = 3; i < length; ++i)
                    edited[at + i] = edited[at + i - 3];
                break;
            case 4:
                edited.resize(edited.size() + random.next() % 500,
                              static_cast<std::uint8_t>(random.next() % 2 ? 0 : random.next()));
                break;
            default:
                edited.resize(at);
                break;
            }
        }
        // A round may have no edits, or edits that change nothing, and both encoders refuse
        // identical files by throwing.
        if (edited == original)
            continue;
        const Bytes ips = MakeIpsPatch(original, edited);
        ASSERT_EQ(applyIps(original, ips), edited) << round;
        EXPECT_LE(ips.size(), plainIpsSize(original, edited)) << round;
        const Bytes bps = MakeBpsPatch(original, edited);
        ASSERT_EQ(applyBps(original, bps), edited) << round;
        EXPECT_LE(bps.size(), plainBpsSize(original, edited)) << round;
    }
}

// The reference sizes stored with each pair are upper limits, so equal or smaller passes. Each
// patch is applied first, so a small but wrong one cannot pass.
TEST(Patch, TheFivePairsAreAtMostFlipsSizes)
{
    // The pairs measured against Flips; their sizes beside the former encoder's are in
    // bench/patch_bench's table.
    for (const PatchPairs::Pair &pair : PatchPairs::pairs()) {
        const Bytes ips = MakeIpsPatch(pair.original, pair.edited);
        ASSERT_EQ(applyIps(pair.original, ips), pair.edited) << pair.name;
        EXPECT_LE(ips.size(), pair.flipsIps) << pair.name;
        const Bytes bps = MakeBpsPatch(pair.original, pair.edited);
        ASSERT_EQ(applyBps(pair.original, bps), pair.edited) << pair.name;
        EXPECT_LE(bps.size(), pair.flipsBps) << pair.name;
    }
}

TEST(Patch, BpsFooterHoldsTheThreeChecksums)
{
    const Bytes original = pattern(5000, 1);
    Bytes edited = original;
    // Only a value changes and not the length, so the edited file passes the size check in
    // applyBps and the refusal at the end comes from the CRC.
    edited[1234] ^= 0x80;
    Bytes patch = MakeBpsPatch(original, edited);
    auto le32 = [&patch](std::size_t from) {
        return std::uint32_t(patch[from]) | std::uint32_t(patch[from + 1]) << 8 |
               std::uint32_t(patch[from + 2]) << 16 | std::uint32_t(patch[from + 3]) << 24;
    };
    const std::size_t n = patch.size();
    EXPECT_EQ(le32(n - 12), slowCrc(original.data(), original.size()));
    EXPECT_EQ(le32(n - 8), slowCrc(edited.data(), edited.size()));
    EXPECT_EQ(le32(n - 4), slowCrc(patch.data(), n - 4));
    // Header: BPS1, sizes 5000 and 5000, no metadata.
    EXPECT_EQ(Bytes(patch.begin(), patch.begin() + 9),
              (Bytes{'B', 'P', 'S', '1', 0x08, 0xA6, 0x08, 0xA6, 0x80}));
    // A patch for another source is refused by its source CRC.
    EXPECT_THROW(applyBps(edited, patch), std::runtime_error);
}

TEST(Patch, IdenticalFilesAreRefused)
{
    // Equal contents are refused whatever their size, two empty files included.
    for (const Bytes &bytes : {Bytes{}, Bytes{1, 2, 3}, pattern(100000, 1)}) {
        for (auto make : {MakeIpsPatch, MakeBpsPatch}) {
            try {
                make(bytes, bytes);
                FAIL() << bytes.size();
            } catch (const PatchError &error) {
                EXPECT_STREQ(error.what(), "The original and the edited file are identical: "
                                           "there is nothing to patch");
            }
        }
    }
}

TEST(Patch, IpsRefusesATargetAbove16MiB)
{
    // Offsets have three bytes, so the last one that can be written is 0xFFFFFF, the final byte of
    // a 16 MiB file.
    const std::size_t limit = std::size_t{1} << 24;
    Bytes original(limit + 1, 0), edited(limit + 1, 0);
    edited[5] = 1;
    EXPECT_THROW(MakeIpsPatch(original, edited), PatchError);
    // BPS has no such limit.
    EXPECT_EQ(applyBps(original, MakeBpsPatch(original, edited)), edited);
    // 16 MiB itself fits, its last byte included.
    original.resize(limit);
    edited.resize(limit);
    edited[limit - 1] = 9;
    EXPECT_EQ(applyIps(original, MakeIpsPatch(original, edited)), edited);
    // But cutting a bigger file to 16 MiB needs a length that three bytes cannot hold.
    Bytes bigger(limit + 10, 0);
    EXPECT_THROW(MakeIpsPatch(bigger, edited), PatchError);
    try {
        MakeIpsPatch(Bytes(limit + 2, 0), Bytes(limit + 2, 1));
    } catch (const PatchError &error) {
        EXPECT_STREQ(error.what(), "An IPS patch cannot make a file above 16 MiB (the edited file "
                                   "has 16777218 bytes): make a BPS patch instead");
    }
}

// Letter case does not matter and only the last extension of the file name counts: a directory
// called dir.ips does not make the patch IPS, and a bare name without a dot has no type.
TEST(Patch, TypeGoesByExtension)
{
    const Bytes a{1, 2, 3}, b{1, 9, 3};
    EXPECT_EQ(MakePatch("x.IPS", a, b), MakeIpsPatch(a, b));
    EXPECT_EQ(MakePatch("dir.ips/x.bps", a, b), MakeBpsPatch(a, b));
    for (const char *path : {"x.ups", "x", "x.ips.txt", "ips"})
        EXPECT_THROW(PatchTypeFor(path), PatchError) << path;
}
