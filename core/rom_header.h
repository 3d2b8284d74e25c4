#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// An image too small to hold a cartridge header; what() is the text the user sees.
class RomHeaderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr std::size_t RomHeaderEnd = 0x150; // one past the global checksum

// The facts of a cartridge header, as stored and as computed from the image.
struct TRomHeader {
    std::string title;        // 0x0134 up to the first NUL, without a colour flag at 0x0143
    std::uint8_t colorFlag;   // 0x0143: 0x80 colour and original, 0xC0 colour only
    std::uint8_t romSizeCode; // 0x0148
    std::uint64_t romSize;    // the size it gives (32 KiB << code), 0 for an unknown code
    std::uint64_t fileSize;
    std::uint8_t storedHeaderChecksum; // 0x014D
    std::uint8_t headerChecksum;
    std::uint16_t storedGlobalChecksum; // 0x014E-0x014F, big-endian
    std::uint16_t globalChecksum;
};

// Throws RomHeaderError when the image ends before 0x150.
TRomHeader ReadRomHeader(const std::vector<std::uint8_t> &image);

// The header checksum over 0x0134-0x014C, as the boot program computes it.
std::uint8_t HeaderChecksum(const std::vector<std::uint8_t> &image);

// The 16-bit sum of every byte except the two that hold it.
std::uint16_t GlobalChecksum(const std::vector<std::uint8_t> &image);

// Stores the global checksum at 0x014E-0x014F. Throws RomHeaderError as ReadRomHeader does.
void FixGlobalChecksum(std::vector<std::uint8_t> &image);

// The lines `info` prints: "title: ...", "colour flag: ...", "rom size: ...",
// "header checksum: ok" or "bad (stored XX, computed YY)", "global checksum: ...".
std::vector<std::string> RomHeaderLines(const TRomHeader &header);
