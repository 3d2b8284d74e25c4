#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A file operation failed; what() is the text the user sees.
class InOutError : public std::runtime_error {
public:
    InOutError(const std::string &message, int errorNumber)
        : std::runtime_error(message), errorNumber_(errorNumber)
    {
    }
    // The system's error number (errno on POSIX, GetLastError on Windows); 0 when none applies.
    int errorNumber() const noexcept { return errorNumber_; }

private:
    int errorNumber_;
};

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

// A fast 64-bit hash of a file's bytes, to tell one content from another.
std::uint64_t ContentHash(const std::uint8_t *data, std::size_t size);
