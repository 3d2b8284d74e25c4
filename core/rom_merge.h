#pragma once

#include "rom_image.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// The offsets from begin up to, not including, end.
struct TByteRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};

struct TMergeResult {
    // The merged bytes; empty when there is a conflict.
    std::vector<std::uint8_t> bytes;
    // Where this program's changes cannot go onto the disk's bytes, in offset order; empty when
    // the merge succeeded.
    std::vector<TByteRange> conflicts;
};

// Puts this program's changes onto a file that another program changed too. base is the file
// as this program last read or wrote it, image the same bytes with this program's changes (of
// base's length), disk the file as it is now, of any length.
//
// The offsets are taken in units: each of `wholes` (sorted, not overlapping, parts beyond the
// image's end ignored) is one unit, every other offset is a unit of one byte. A unit where image
// differs from base is this program's change. It is put onto disk when disk still holds base's
// bytes there, or already image's; it is a conflict when disk holds other bytes there, or ends
// before the unit does. Every other byte is the disk's, also beyond base's end, so the result
// has disk's length.
//
// Each conflicting whole is one range; conflicting single bytes next to each other are joined
// into one range, except across the disk's end, so that a range either lies within the disk
// (changed by both) or reaches past its end (the file is now too short for it).
//
// Throws std::invalid_argument when image and base differ in length or wholes are out of order.
TMergeResult MergeChanges(const std::vector<std::uint8_t> &base,
                          const std::vector<std::uint8_t> &image, std::vector<std::uint8_t> disk,
                          const std::vector<TByteRange> &wholes = {});

// The bytes a merge starts from: the file as it was last saved, or as opened before any save.
const std::vector<std::uint8_t> &MergeBase(const TRomImage &image);

// MergeChanges of image against its base, with each palette slot a whole: two writers' colours
// mixed in one palette would give a palette that neither of them chose.
TMergeResult MergeWithDisk(const TRomImage &image, std::vector<std::uint8_t> disk);

// The text that names what could not be merged: the palettes both programs changed, those the
// file is now too short for, and any other bytes by their offsets. fileName is the name shown.
std::string MergeConflictMessage(const std::string &fileName,
                                 const std::vector<TByteRange> &conflicts, std::size_t diskSize);

// A merge found conflicts; what() is MergeConflictMessage's text.
class MergeConflict : public std::runtime_error {
public:
    MergeConflict(const std::string &message, std::vector<TByteRange> conflicts)
        : std::runtime_error(message), conflicts_(std::move(conflicts))
    {
    }
    const std::vector<TByteRange> &conflicts() const noexcept { return conflicts_; }

private:
    std::vector<TByteRange> conflicts_;
};

// Saves image's changes onto the file at path as it is now, through SaveRom: the file is read,
// merged with MergeWithDisk and the result saved, which then is the image and its new base.
// Throws MergeConflict (fileName is the name its message shows), writing nothing, or
// InOutError from the read or the save; the image is then as it was.
void SaveRomMerged(TRomImage &image, const std::string &path, const std::string &fileName);
