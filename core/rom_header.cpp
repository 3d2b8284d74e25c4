/*
 * Decodes the cartridge header of an image held in memory, compares its two checksums with
 * computed ones and renders the result as text. ReadRomHeader gathers stored and computed values
 * into a TRomHeader, from which RomHeaderLines builds its lines without needing the image again.
 * The functions that take an image first make sure that it reaches the end of the header, so their
 * fixed offsets stay inside the vector.
 */
#include "rom_header.h"

#include <cstdio>

namespace {

void checkSize(const std::vector<std::uint8_t> &image)
{
    if (image.size() < RomHeaderEnd)
        throw RomHeaderError("The file is too small for a cartridge header: it has " +
                             std::to_string(image.size()) + " bytes, the header ends at 336");
}

std::string hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::string checksumText(unsigned stored, unsigned computed, int digits)
{
    if (stored == computed)
        return "ok";
    return "bad (stored " + hex(stored, digits) + ", computed " + hex(computed, digits) + ")";
}

std::string sizeText(std::uint64_t bytes)
{
    // Only exact multiples get the larger unit, so nothing is rounded: 1572864 bytes is not a
    // whole number of MiB and gives "1536 KiB".
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0)
        return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

} // namespace

std::uint8_t HeaderChecksum(const std::vector<std::uint8_t> &image)
{
    checkSize(image);
    std::uint8_t x = 0;
    // The 8-bit wrap-around is part of the sum: 25 zero bytes each take 1 away and give 0xE7.
    for (std::size_t a = 0x0134; a <= 0x014C; ++a)
        x = static_cast<std::uint8_t>(x - image[a] - 1);
    return x;
}

std::uint16_t GlobalChecksum(const std::vector<std::uint8_t> &image)
{
    checkSize(image);
    std::uint32_t sum = 0;
    for (std::size_t a = 0; a < image.size(); ++a)
        if (a != 0x014E && a != 0x014F)
            sum += image[a];
    return static_cast<std::uint16_t>(sum);
}

TRomHeader ReadRomHeader(const std::vector<std::uint8_t> &image)
{
    checkSize(image);
    TRomHeader header{};
    header.colorFlag = image[0x0143];
    const std::size_t titleEnd = (header.colorFlag & 0x80) ? 0x0143 : 0x0144;
    for (std::size_t a = 0x0134; a < titleEnd && image[a] != 0; ++a)
        header.title += (image[a] >= 0x20 && image[a] < 0x7F) ? static_cast<char>(image[a]) : '?';
    header.romSizeCode = image[0x0148];
    // Code 5 gives 0x8000 << 5, which is 1 MiB; the 0 for codes above 8 is what RomHeaderLines
    // shows as unknown.
    header.romSize = header.romSizeCode <= 8 ? std::uint64_t{0x8000} << header.romSizeCode : 0;
    header.fileSize = image.size();
    header.storedHeaderChecksum = image[0x014D];
    header.headerChecksum = HeaderChecksum(image);
    header.storedGlobalChecksum = static_cast<std::uint16_t>(image[0x014E] << 8 | image[0x014F]);
    header.globalChecksum = GlobalChecksum(image);
    return header;
}

void FixGlobalChecksum(std::vector<std::uint8_t> &image)
{
    // The sum skips the two bytes written below, so storing it leaves it valid and a second call
    // changes nothing. It does cover the header checksum at 0x014D, so a change there has to come
    // before this call.
    const std::uint16_t sum = GlobalChecksum(image);
    image[0x014E] = static_cast<std::uint8_t>(sum >> 8);
    image[0x014F] = static_cast<std::uint8_t>(sum & 0xFF);
}

std::vector<std::string> RomHeaderLines(const TRomHeader &h)
{
    const char *colour = h.colorFlag == 0xC0   ? "colour only"
                         : h.colorFlag == 0x80 ? "colour, also runs on the original"
                                               : "no colour";
    std::string size = "0x" + hex(h.romSizeCode, 2);
    if (h.romSize == 0)
        size += " (unknown), file " + sizeText(h.fileSize);
    else
        size += " (" + sizeText(h.romSize) + "), file " + sizeText(h.fileSize) +
                (h.romSize == h.fileSize ? " (matches)" : " (differs)");
    return {
        "title: " + h.title,
        "colour flag: 0x" + hex(h.colorFlag, 2) + " (" + colour + ")",
        "rom size: " + size,
        "header checksum: " + checksumText(h.storedHeaderChecksum, h.headerChecksum, 2),
        "global checksum: " + checksumText(h.storedGlobalChecksum, h.globalChecksum, 4),
    };
}
