#pragma once

#include "file_errors.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What identifies a file's content as the last load or save left it, so that a later change by
// another program can be told from a file that is still the same.
struct TDiskIdentity {
    bool known = false; // false before any load or save, and for a device or a pipe
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t hash = 0; // ContentHash of the bytes
};

// The cartridge image being edited: the whole file, byte for byte.
struct TRomImage {
    std::vector<std::uint8_t> bytes;
    // Refreshed from bytes at each load and save; 64-bit so no file size can wrap.
    std::int64_t length = 0;
    // The bytes as the file held them when it was last opened; saves do not move this point
    // (reverting a palette, a patch against the original).
    std::vector<std::uint8_t> opened;
    // The bytes as the last save wrote them, empty before the first save: with opened, the base
    // that a merge with another program's change starts from (MergeBase).
    std::vector<std::uint8_t> saved;
    // Set by a load, also of an empty file: an empty image is then a file that holds nothing,
    // not the absence of a file.
    bool loaded = false;
    // The file that the last successful load or save read or wrote, as it was left then.
    TDiskIdentity onDisk;
};

// Replaces the image with the whole content of the existing file at path, which is opened for
// writing too (a read-only file is refused). Throws InOutError; a failed load, also one that
// runs out of memory, leaves the image as it was. saved is emptied.
void LoadRom(TRomImage &image, const std::string &path);

// Writes the whole image to path, with no check for a change made by someone else (see
// CheckDiskCopy). A regular file (or a new one) is replaced atomically, never left half
// written, keeping its mode, its group and, where the process may, its owner, and its extended
// attributes (user.* and the POSIX ACLs); a link is followed; a device or FIFO is written in
// place. A file the process may not write is refused. A file with more than one name (hard
// links), or one whose folder refuses a new file, or whose group a new file could not get, is
// written in place instead: only the bytes that differ from the file's are written, and on a
// failure the old ones are put back; an image of another size than the file's is then refused.
// Throws InOutError; a failure before the rename leaves the old file intact and no temporary
// file (only a failed flush of the folder comes after it). length is refreshed from bytes,
// which a save never changes; onDisk then describes the file at path, and saved holds the bytes
// written (its room is taken before anything is written).
void SaveRom(TRomImage &image, const std::string &path);

// What became of the file at path since the load or save that image.onDisk describes.
enum class DiskChange {
    Unchanged, // the same bytes (also when only its time moved, or an identical copy replaced it)
    Changed,   // other bytes, another size, or something other than a regular file
    Missing,   // no file there, though its folder is (deleted, or moved away)
    NotAFile,  // a folder now stands at path
};

// Reads the file at path to tell whether it still holds the bytes image.onDisk describes; an
// image without a known file counts any existing file as unchanged. Throws InOutError when the
// path cannot be examined, "File not found" when its folder is gone too.
DiskChange CheckDiskCopy(const TRomImage &image, const std::string &path);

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

// A fast 64-bit hash of a file's bytes, to tell one content from another.
std::uint64_t ContentHash(const std::uint8_t *data, std::size_t size);
