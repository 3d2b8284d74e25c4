#pragma once

// The file layer inside the core. rom_image.cpp holds what every system shares (the image, the
// content hash, the changed ranges, the in-place save over them and the merge rule);
// file_posix.cpp and file_windows.cpp, one of which CMake builds, hold each system's opening,
// reading, writing and replacing.

#include "rom_image.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Bounded transfers: some systems refuse one read or write above 2 GiB, and short calls let a
// full disk or a signal show up without waiting behind one huge transfer.
constexpr std::size_t ChunkSize = std::size_t{1} << 20;

// A buffer of size bytes, or InOutError("Not enough memory to load a file of N bytes").
std::vector<std::uint8_t> AllocateBytes(std::int64_t size, int outOfMemoryError);

// xxHash64's scheme: four independent lanes of 8-byte words, so a hash of 8 MiB costs about a
// millisecond instead of the eight that a byte-at-a-time hash would take. Fed in pieces of any
// size, it gives the hash of all of them in a row.
class ContentHasher {
public:
    void add(const std::uint8_t *data, std::size_t size)
    {
        total_ += size;
        if (pendingSize_ > 0) {
            const std::size_t take = std::min(size, StripeSize - pendingSize_);
            std::copy(data, data + take, pending_ + pendingSize_);
            pendingSize_ += take;
            data += take;
            size -= take;
            if (pendingSize_ < StripeSize)
                return;
            stripe(pending_);
            pendingSize_ = 0;
        }
        for (; size >= StripeSize; data += StripeSize, size -= StripeSize)
            stripe(data);
        std::copy(data, data + size, pending_);
        pendingSize_ = size;
    }

    std::uint64_t finish() const
    {
        std::uint64_t hash;
        if (total_ >= StripeSize) {
            hash = rotate(lanes_[0], 1) + rotate(lanes_[1], 7) + rotate(lanes_[2], 12) +
                   rotate(lanes_[3], 18);
            for (std::uint64_t lane : lanes_)
                hash = (hash ^ round(0, lane)) * Prime1 + Prime4;
        } else {
            hash = Prime5;
        }
        hash += total_;
        std::size_t i = 0;
        for (; i + 8 <= pendingSize_; i += 8)
            hash = rotate(hash ^ round(0, word64(pending_ + i)), 27) * Prime1 + Prime4;
        if (i + 4 <= pendingSize_) {
            hash = rotate(hash ^ (word32(pending_ + i) * Prime1), 23) * Prime2 + Prime3;
            i += 4;
        }
        for (; i < pendingSize_; ++i)
            hash = rotate(hash ^ (pending_[i] * Prime5), 11) * Prime1;
        hash = (hash ^ (hash >> 33)) * Prime2;
        hash = (hash ^ (hash >> 29)) * Prime3;
        return hash ^ (hash >> 32);
    }

private:
    static constexpr std::size_t StripeSize = 32;
    static constexpr std::uint64_t Prime1 = 0x9E3779B185EBCA87u;
    static constexpr std::uint64_t Prime2 = 0xC2B2AE3D27D4EB4Fu;
    static constexpr std::uint64_t Prime3 = 0x165667B19E3779F9u;
    static constexpr std::uint64_t Prime4 = 0x85EBCA77C2B2AE63u;
    static constexpr std::uint64_t Prime5 = 0x27D4EB2F165667C5u;

    static std::uint64_t rotate(std::uint64_t value, int bits)
    {
        return (value << bits) | (value >> (64 - bits));
    }
    static std::uint64_t round(std::uint64_t lane, std::uint64_t word)
    {
        return rotate(lane + word * Prime2, 31) * Prime1;
    }
    // Little-endian whatever the machine, so a hash means the same everywhere.
    static std::uint64_t word64(const std::uint8_t *p)
    {
        std::uint64_t value;
        std::memcpy(&value, p, sizeof value); // one load; assembling bytes costs 8x here
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        value = __builtin_bswap64(value);
#endif
        return value;
    }
    static std::uint64_t word32(const std::uint8_t *p)
    {
        return std::uint64_t{p[0]} | std::uint64_t{p[1]} << 8 | std::uint64_t{p[2]} << 16 |
               std::uint64_t{p[3]} << 24;
    }
    void stripe(const std::uint8_t *p)
    {
        for (int lane = 0; lane < 4; ++lane)
            lanes_[lane] = round(lanes_[lane], word64(p + 8 * lane));
    }

    std::uint64_t lanes_[4] = {Prime1 + Prime2, Prime2, 0, 0 - Prime1};
    std::uint8_t pending_[StripeSize] = {};
    std::size_t pendingSize_ = 0;
    std::uint64_t total_ = 0;
};

// Size and hash alone, for a system whose file identity is its bytes.
TDiskIdentity ContentIdentity(const std::vector<std::uint8_t> &bytes);

using ByteRange = TByteRange;

// The stretches where the new bytes differ from the old (both of one size). Stretches less
// than a sector apart become one, so that a palette edit (twelve slots within 96 bytes) is a
// single write.
std::vector<ByteRange> ChangedRanges(const std::vector<std::uint8_t> &now,
                                     const std::vector<std::uint8_t> &old);

// An open file as the in-place save uses it; each system's half implements it over its handle.
// Every call throws InOutError on failure.
class TInPlaceFile {
public:
    virtual std::int64_t size() = 0;
    // Refused with the system's "File access denied" when the file was opened for writing only.
    virtual void readAt(std::uint8_t *data, std::size_t size, std::size_t offset) = 0;
    virtual void writeAt(const std::uint8_t *data, std::size_t size, std::size_t offset) = 0;
    virtual void truncate(std::size_t size) = 0;
    virtual void flush() = 0;
    virtual int outOfMemoryError() const = 0;

protected:
    ~TInPlaceFile() = default;
};

// What a save writes: the image, or another file Tintora makes (a patch, a palette file),
// which may change its size and whose messages name it.
enum class SaveKind { Image, OtherFile };

// The in-place save, for a file that must keep its identity: its other names (hard links),
// owner, group and attributes stay as they are. Only the bytes that differ from what the file
// holds now are written, a palette edit being one short write, so a failure can be undone by
// writing the old bytes back. An image of another size is refused (it would have to be
// written whole), why saying what rules out a new file; another file is then written whole,
// and put back whole on a failure.
void SaveInPlace(TInPlaceFile &file, const std::vector<std::uint8_t> &bytes, SaveKind kind,
                 const char *why, const std::string &path);

// Each system's half.

struct TLoadedFile {
    std::vector<std::uint8_t> bytes;
    std::int64_t length = 0;
    TDiskIdentity identity;
};

// The whole file at path, opened for writing too; see LoadRom.
TLoadedFile ReadImageFile(const std::string &path);

// Writes bytes to path as SaveRom describes, or for another file as WriteFileBytes does; onDisk
// is set as soon as the file holds them (a failed flush of the folder may still follow).
void WriteSafely(const std::string &path, const std::vector<std::uint8_t> &bytes, SaveKind kind,
                 TDiskIdentity &onDisk);
