#include "palette.h"

const std::array<TPaletteSlot, PaletteSlotCount> PaletteSlots = {{
    {"Routes", 0x72660},
    {"Pallet", 0x72668},
    {"Viridian", 0x72670},
    {"Pewter", 0x72678},
    {"Cerulean", 0x72680},
    {"Lavender", 0x72688},
    {"Vermillion", 0x72690},
    {"Celadon", 0x72698},
    {"Fuschia", 0x726A0},
    {"Cinnibar", 0x726A8},
    {"Indigo", 0x726B0},
    {" Saffron City", 0x726B8},
}};

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::uint8_t ParseByteText(const std::string &text)
{
    // The user sees the text as the hex conversion read it, with its "$" in front.
    const std::string shown = "'$" + text + "'";
    if (text.empty())
        throw ConvertError(shown + " is not a valid integer value");
    std::uint32_t value = 0;
    for (char c : text) {
        const int digit = HexDigitValue(c);
        if (digit < 0 || value > 0x0FFFFFFFu)
            throw ConvertError(shown + " is not a valid integer value");
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    // Keeping only the low byte would write something the user never typed.
    if (value > 0xFF)
        throw ConvertError(shown + " is not a valid byte value");
    return static_cast<std::uint8_t>(value);
}

namespace {

// Refuses an image that cannot hold the slot, with the message a write or a read shows.
void checkFits(const TRomImage &image, const TPaletteSlot &slot)
{
    // An empty file that was opened is a short image like any other, not a missing one.
    if (image.bytes.empty() && !image.loaded)
        throw PaletteError("No cartridge image is open");
    const std::uint64_t needed = std::uint64_t{slot.offset} + PaletteSlotSize;
    if (image.bytes.size() < needed)
        throw PaletteError(std::string(image.bytes.empty() ? "The cartridge image is empty and "
                                                           : "The cartridge image is ") +
                           "too small for the palette \"" + std::string(slot.caption) +
                           "\": it has " + std::to_string(image.bytes.size()) +
                           " bytes, the palette needs " + std::to_string(needed));
}

} // namespace

PaletteBytes ParsePaletteTexts(const PaletteTexts &texts)
{
    PaletteBytes bytes;
    for (std::size_t i = 0; i < PaletteSlotSize; ++i)
        bytes[i] = ParseByteText(texts[i]);
    return bytes;
}

void WritePalette(TRomImage &image, const TPaletteSlot &slot, const PaletteTexts &texts)
{
    WritePaletteBytes(image, slot, ParsePaletteTexts(texts));
}

void WritePaletteBytes(TRomImage &image, const TPaletteSlot &slot, const PaletteBytes &bytes)
{
    checkFits(image, slot);
    for (std::size_t i = 0; i < PaletteSlotSize; ++i)
        image.bytes[slot.offset + i] = bytes[i];
}

PaletteBytes ReadPalette(const TRomImage &image, const TPaletteSlot &slot)
{
    checkFits(image, slot);
    PaletteBytes bytes;
    for (std::size_t i = 0; i < PaletteSlotSize; ++i)
        bytes[i] = image.bytes[slot.offset + i];
    return bytes;
}
