/*
 * Loads an image from disk, saves it back, and merges its edits with file content that has moved
 * on. LoadRom keeps a second copy of the bytes in opened and SaveRom keeps the last written ones
 * in saved; MergeBase picks from these the content that edits are measured against. MergeChanges
 * works on memory alone, while SaveInPlace overwrites an open file and tries to put the old bytes
 * back when a write fails.
 */
#include "rom_image.h"

#include "file_system.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

std::vector<std::uint8_t> AllocateBytes(std::int64_t size, int outOfMemoryError)
{
    // A refused size and a failed allocation both leave the buffer empty, and the length
    // comparison after the handlers turns either into one InOutError. A size of 0 passes and
    // returns an empty buffer.
    std::vector<std::uint8_t> buffer;
    try {
        if (size < 0 || static_cast<std::uint64_t>(size) > buffer.max_size())
            throw std::length_error("file size");
        buffer.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc &) {
        buffer.clear();
    } catch (const std::length_error &) {
        buffer.clear();
    }
    if (static_cast<std::int64_t>(buffer.size()) != size)
        throw InOutError("Not enough memory to load a file of " + std::to_string(size) + " bytes",
                         outOfMemoryError);
    return buffer;
}

std::uint64_t ContentHash(const std::uint8_t *data, std::size_t size)
{
    ContentHasher hasher;
    hasher.add(data, size);
    return hasher.finish();
}

TDiskIdentity ContentIdentity(const std::vector<std::uint8_t> &bytes)
{
    TDiskIdentity identity;
    identity.known = true;
    identity.size = static_cast<std::int64_t>(bytes.size());
    identity.hash = ContentHash(bytes.data(), bytes.size());
    return identity;
}

namespace {

// The first offset from `from` on where a differs from b, which is at least as long; a's size
// when there is none.
std::size_t nextDifference(const std::vector<std::uint8_t> &a, const std::vector<std::uint8_t> &b,
                           std::size_t from)
{
    // This form of std::mismatch does not check the end of b, hence the demand on its length.
    return static_cast<std::size_t>(std::mismatch(a.begin() + static_cast<std::ptrdiff_t>(from),
                                                  a.end(),
                                                  b.begin() + static_cast<std::ptrdiff_t>(from))
                                        .first -
                                    a.begin());
}

} // namespace

std::vector<ByteRange> ChangedRanges(const std::vector<std::uint8_t> &now,
                                     const std::vector<std::uint8_t> &old)
{
    constexpr std::size_t JoinGap = 512;
    std::vector<ByteRange> ranges;
    // The difference that closes one range starts the next, so nothing is scanned twice.
    // Differences at 10 and 100 have 89 equal bytes between them and share the range 10 to 101
    // (end exclusive); had the second been at 523, the gap of 512 would have split them.
    for (std::size_t at = nextDifference(now, old, 0); at < now.size();) {
        ByteRange range{at, at + 1};
        for (;;) {
            at = nextDifference(now, old, range.end);
            if (at >= now.size() || at - range.end >= JoinGap)
                break;
            range.end = at + 1;
        }
        ranges.push_back(range);
    }
    return ranges;
}

namespace {

// Writes the old bytes of the given ranges back; false when that fails too.
bool putBack(TInPlaceFile &file, const std::vector<std::uint8_t> &old,
             const std::vector<ByteRange> &ranges) noexcept
{
    try {
        for (const ByteRange &range : ranges)
            file.writeAt(old.data() + range.begin, range.end - range.begin, range.begin);
        // The failed save may have changed the length of the file, so that is restored too.
        file.truncate(old.size());
        file.flush();
        return true;
    } catch (const InOutError &) {
        return false;
    }
}

} // namespace

void SaveInPlace(TInPlaceFile &file, const std::vector<std::uint8_t> &bytes, SaveKind kind,
                 const char *why, const std::string &path)
{
    const std::int64_t size = file.size();
    const bool sameSize = static_cast<std::uint64_t>(size) == bytes.size();
    if (!sameSize && kind == SaveKind::Image)
        throw InOutError(std::string(why) + ", so the save must write into the file itself, but " +
                             "the image has " + std::to_string(bytes.size()) +
                             " bytes and the file " + std::to_string(size) + "; nothing was saved",
                         0);
    // The bytes the file holds now, whatever changed it since it was loaded: they are what the
    // new bytes are compared with, and what a failure puts back.
    std::vector<std::uint8_t> old = AllocateBytes(size, file.outOfMemoryError());
    file.readAt(old.data(), old.size(), 0);
    std::vector<ByteRange> ranges;
    if (sameSize)
        ranges = ChangedRanges(bytes, old);
    else if (!bytes.empty())
        ranges.push_back(ByteRange{0, bytes.size()});

    std::size_t started = 0;
    try {
        for (const ByteRange &range : ranges) {
            // Counted before the write, since a failing write may have stored part of its range.
            // If the second of three fails, started is 2, so with equal lengths the first two are
            // put back and the third is left alone.
            ++started;
            file.writeAt(bytes.data() + range.begin, range.end - range.begin, range.begin);
        }
        // Whatever was appended meanwhile is not part of the new content.
        file.truncate(bytes.size());
        file.flush();
    } catch (const InOutError &failure) {
        ranges.resize(started);
        // After a rewrite at another length the new ranges do not describe the old content, so all
        // of it goes back. An empty old file needs no write, only the truncation in putBack.
        if (!sameSize)
            ranges.assign(old.empty() ? 0 : 1, ByteRange{0, old.size()});
        if (putBack(file, old, ranges))
            throw;
        const std::string lost = kind == SaveKind::Image
                                     ? "the file may hold part of the new palettes"
                                     : path + " may hold part of its new content";
        throw InOutError(std::string(failure.what()) +
                             "; the old bytes could not be put back, so " + lost,
                         failure.errorNumber());
    }
}

TMergeResult MergeChanges(const std::vector<std::uint8_t> &base,
                          const std::vector<std::uint8_t> &image, std::vector<std::uint8_t> disk,
                          const std::vector<TByteRange> &wholes)
{
    if (base.size() != image.size())
        throw std::invalid_argument("MergeChanges: the image and its base differ in length");
    for (std::size_t i = 0; i < wholes.size(); ++i)
        if (wholes[i].end < wholes[i].begin || (i > 0 && wholes[i].begin < wholes[i - 1].end))
            throw std::invalid_argument("MergeChanges: wholes out of order or overlapping");

    auto nextChange = [&](std::size_t from) { return nextDifference(image, base, from); };
    auto same = [](const std::vector<std::uint8_t> &a, const std::vector<std::uint8_t> &b,
                   TByteRange unit) {
        return std::equal(a.begin() + static_cast<std::ptrdiff_t>(unit.begin),
                          a.begin() + static_cast<std::ptrdiff_t>(unit.end),
                          b.begin() + static_cast<std::ptrdiff_t>(unit.begin));
    };

    TMergeResult result;
    bool lastIsByte = false; // whether the last conflict is a run of single bytes, so may grow
    std::size_t whole = 0;
    // With 1 in the base and 2 in the image, a disk byte of 1 or 2 ends as 2, while a 3 is a
    // conflict. Bytes the image left alone keep what the disk holds, including a tail beyond the
    // image.
    for (std::size_t at = nextChange(0); at < image.size(); at = nextChange(at)) {
        while (whole < wholes.size() && wholes[whole].end <= at)
            ++whole;
        const bool inWhole = whole < wholes.size() && wholes[whole].begin <= at;
        // A change anywhere in a whole makes all of it the unit. For a whole from 4 to 6 (end
        // exclusive), an image change at 5 and a disk change at 4 conflict, though as single bytes
        // they would merge.
        const TByteRange unit =
            inWhole ? TByteRange{wholes[whole].begin, std::min(wholes[whole].end, image.size())}
                    : TByteRange{at, at + 1};
        at = unit.end;
        const bool cut = unit.end > disk.size();
        if (!cut && (same(disk, base, unit) || same(disk, image, unit))) {
            std::copy(image.begin() + static_cast<std::ptrdiff_t>(unit.begin),
                      image.begin() + static_cast<std::ptrdiff_t>(unit.end),
                      disk.begin() + static_cast<std::ptrdiff_t>(unit.begin));
            continue;
        }
        std::vector<TByteRange> &conflicts = result.conflicts;
        // Neighbouring single bytes grow into one conflict, except across the end of the disk
        // bytes: if those number 10, conflicts at 8, 9, 10 and 11 become 8 to 10 and 10 to 12.
        if (!inWhole && lastIsByte && conflicts.back().end == unit.begin &&
            (conflicts.back().end > disk.size()) == cut) {
            conflicts.back().end = unit.end;
        } else {
            conflicts.push_back(unit);
            lastIsByte = !inWhole;
        }
    }
    // After a conflict bytes stays empty, so a half-merged result is not handed out.
    if (result.conflicts.empty())
        result.bytes.swap(disk);
    return result;
}

const std::vector<std::uint8_t> &MergeBase(const TRomImage &image)
{
    // Until a save completes after a load, saved is empty and the opened bytes are the base. The
    // result refers into the image, so the next load or save can change it.
    return image.saved.empty() ? image.opened : image.saved;
}

void LoadRom(TRomImage &image, const std::string &path)
{
    // Read into a buffer of its own, so a failed load leaves the image as it was.
    TLoadedFile file = ReadImageFile(path);
    // Copied before anything changes, so running out of memory here still changes nothing.
    std::vector<std::uint8_t> opened(file.bytes);
    image.bytes.swap(file.bytes);
    image.opened.swap(opened);
    image.length = file.length;
    image.loaded = true;
    image.onDisk = file.identity;
    // Swapping with a temporary releases the memory, which clear() would not, and makes MergeBase
    // fall back to the newly opened bytes.
    std::vector<std::uint8_t>().swap(image.saved);
}

void SaveRom(TRomImage &image, const std::string &path)
{
    image.length = static_cast<std::int64_t>(image.bytes.size());
    // Room first, so that keeping the bytes as the new base cannot fail once they are written.
    image.saved.reserve(image.bytes.size());
    WriteSafely(path, image.bytes, SaveKind::Image, image.onDisk);
    // Reached only when WriteSafely did not throw, so after a failed save MergeBase still gives
    // the earlier base.
    image.saved.assign(image.bytes.begin(), image.bytes.end());
}
