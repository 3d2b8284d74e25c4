#pragma once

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

// The cartridge image being edited: the whole file, byte for byte.
struct TRomImage {
    std::vector<std::uint8_t> bytes;
    // Refreshed from bytes at each load and save; 64-bit so no file size can wrap.
    std::int64_t length = 0;
    // The bytes as the file held them when it was last opened; saves do not move this point
    // (reverting a palette, a patch against the original).
    std::vector<std::uint8_t> opened;
};

// Replaces the image with the whole content of the existing file at path, which is opened for
// writing too (a read-only file is refused). Throws InOutError; a failed load, also one that
// runs out of memory, leaves the image as it was.
void LoadRom(TRomImage &image, const std::string &path);

// Writes the whole image to path. A regular file (or a new one) is replaced atomically, never
// left half written, keeping its mode and, where the process may, its owner; a link is
// followed; a device or FIFO is written in place. A file the process may not write is refused;
// where only the folder refuses a new file, the file is written in place. Throws InOutError; a
// failure before the rename leaves the old file intact and no temporary file (only a failed
// flush of the folder comes after it). length is refreshed from bytes, which a save never
// changes.
void SaveRom(TRomImage &image, const std::string &path);
