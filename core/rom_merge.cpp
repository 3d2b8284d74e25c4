/*
 * Saves an edited image onto a file that another program may have changed meanwhile. SaveRomMerged
 * reads the file, has MergeWithDisk combine the two sets of changes, and then either hands the
 * result to SaveRom or throws with a text built from the conflicting ranges. That text sorts the
 * ranges by palette slot, so the user reads palette names where there are some and hex offsets
 * elsewhere.
 */
#include "rom_merge.h"

#include "file_bytes.h"
#include "palette.h"

#include <algorithm>

TMergeResult MergeWithDisk(const TRomImage &image, std::vector<std::uint8_t> disk)
{
    std::vector<TByteRange> colours;
    // MergeChanges needs sorted, separate wholes, so PaletteSlots must stay in ascending offset
    // order without overlaps; otherwise it throws std::invalid_argument.
    for (const TPaletteSlot &slot : PaletteSlots)
        for (std::size_t word = 0; word < PaletteSlotSize; word += 2)
            colours.push_back({slot.offset + word, slot.offset + word + 2});
    return MergeChanges(MergeBase(image), image.bytes, std::move(disk), colours);
}

namespace {

std::string hexOffset(std::size_t offset)
{
    std::string digits;
    // Runs at least once so that 0 gives "0x0". Digits come lowest first and go in front: 300
    // gives C, then 2, then 1, so "0x12C".
    do {
        digits.insert(digits.begin(), "0123456789ABCDEF"[offset % 16]);
        offset /= 16;
    } while (offset > 0);
    return "0x" + digits;
}

// "A", "A and B", "A, B and C".
std::string listed(const std::vector<std::string> &items)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += i + 1 == items.size() ? " and " : ", ";
        text += items[i];
    }
    return text;
}

// The palettes that the ranges touch, by name, and the bytes outside any palette by offset.
std::string namedPlaces(const std::vector<TByteRange> &ranges)
{
    std::vector<std::string> palettes;
    std::vector<TByteRange> outside;
    for (const TByteRange &range : ranges) {
        // The first offset of the range not yet covered by a slot; it moves forward only, which
        // relies on the slots' order.
        std::size_t at = range.begin;
        for (const TPaletteSlot &slot : PaletteSlots) {
            const std::size_t begin = slot.offset, end = begin + PaletteSlotSize;
            // Ends are exclusive, so a range that stops where a slot begins does not touch it.
            if (end <= range.begin || begin >= range.end)
                continue;
            std::string caption = slot.caption;
            caption.erase(0, caption.find_first_not_of(' '));
            palettes.push_back('"' + caption + '"');
            if (at < begin)
                outside.push_back({at, begin});
            at = std::max(at, end);
        }
        if (at < range.end)
            outside.push_back({at, range.end});
    }
    // Each conflicting colour is its own range, so two in one palette push its name twice in a
    // row.
    palettes.erase(std::unique(palettes.begin(), palettes.end()), palettes.end());

    std::vector<std::string> parts;
    if (!palettes.empty())
        parts.push_back((palettes.size() == 1 ? "the palette " : "the palettes ") +
                        listed(palettes));
    // The text shows the last offset itself: a range from 0x10 to end 0x14 reads "0x10 to 0x13".
    if (outside.size() == 1 && outside[0].end - outside[0].begin == 1)
        parts.push_back("the byte at " + hexOffset(outside[0].begin));
    else if (outside.size() == 1)
        parts.push_back("the bytes " + hexOffset(outside[0].begin) + " to " +
                        hexOffset(outside[0].end - 1));
    else if (!outside.empty())
        parts.push_back("bytes at " + std::to_string(outside.size()) +
                        " places outside the palettes, the first at " +
                        hexOffset(outside[0].begin));
    return listed(parts);
}

} // namespace

std::string MergeConflictMessage(const std::string &fileName,
                                 const std::vector<TByteRange> &conflicts, std::size_t diskSize)
{
    std::vector<TByteRange> changed, cut;
    // A range ending exactly at diskSize still lies within the file.
    for (const TByteRange &range : conflicts)
        (range.end > diskSize ? cut : changed).push_back(range);
    const std::string tooShort = "too short (" + std::to_string(diskSize) + " bytes) for " +
                                 namedPlaces(cut) + " written here";
    std::string text;
    if (!changed.empty()) {
        text = "Both this program and another changed " + namedPlaces(changed) + " in " + fileName;
        if (!cut.empty())
            text += ", and it is now " + tooShort;
    } else {
        text = fileName + " is now " + tooShort;
    }
    return text + "; nothing was saved. Save again and choose Overwrite to keep the palettes "
                  "here, or Cancel.";
}

void SaveRomMerged(TRomImage &image, const std::string &path, const std::string &fileName)
{
    std::vector<std::uint8_t> disk = ReadFileBytes(path);
    // Taken now because the move below gives the bytes away.
    const std::size_t diskSize = disk.size();
    TMergeResult merged = MergeWithDisk(image, std::move(disk));
    if (!merged.conflicts.empty()) {
        const std::string message = MergeConflictMessage(fileName, merged.conflicts, diskSize);
        throw MergeConflict(message, std::move(merged.conflicts));
    }
    // merged.bytes now holds the old image, so the handler can swap it back without allocating.
    merged.bytes.swap(image.bytes);
    try {
        SaveRom(image, path);
    } catch (...) {
        merged.bytes.swap(image.bytes);
        throw;
    }
}
