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
};

// Replaces the image with the whole content of the existing file at path.
// Throws InOutError; on failure before the read the image is unchanged.
void LoadRom(TRomImage &image, const std::string &path);

// Writes the whole image to path without ever leaving a half-written file behind:
// a regular file (or a new one) is replaced atomically, keeping its mode and, where the
// process may, its owner; a link is followed; a device or FIFO is written in place.
// Throws InOutError; the image in memory is never changed.
void SaveRom(TRomImage &image, const std::string &path);
