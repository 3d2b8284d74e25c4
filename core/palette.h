#pragma once

#include "rom_image.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

// A text could not be read as a byte; what() is the text the user sees.
class ConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A palette write that cannot fit the image (no image open, or one too short).
class PaletteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TPaletteSlot {
    const char *caption;  // exactly as the page's tab shows it
    std::uint32_t offset; // image offset of the slot's first byte
};

constexpr std::size_t PaletteSlotCount = 12;
constexpr std::size_t PaletteSlotSize = 8;

// In page order, which is also the order of the slots in the image.
extern const std::array<TPaletteSlot, PaletteSlotCount> PaletteSlots;

// The value of one hex digit (either case), or -1 for any other character.
int HexDigitValue(char c);

// Reads a text of one or more hex digits ("1F", "ab", "00000FF") as a byte.
// Throws ConvertError: "'$<text>' is not a valid integer value" for anything that is not
// hex digits fitting 32 bits, "'$<text>' is not a valid byte value" for a value above FF.
std::uint8_t ParseByteText(const std::string &text);

using PaletteTexts = std::array<std::string, PaletteSlotSize>;
using PaletteBytes = std::array<std::uint8_t, PaletteSlotSize>;

// Stores the eight bytes that texts give at the slot, all or nothing: every text is parsed
// before any byte changes. Throws ConvertError for the first refused text, or PaletteError
// when no file was loaded ("No cartridge image is open") or the image (also an empty file) is
// too short for the slot.
void WritePalette(TRomImage &image, const TPaletteSlot &slot, const PaletteTexts &texts);

// The eight texts as bytes, in order; throws ConvertError for the first refused one.
PaletteBytes ParsePaletteTexts(const PaletteTexts &texts);

// The same write from bytes already parsed (undo, palette files, the command-line tool).
// Throws PaletteError as WritePalette does; changes nothing then.
void WritePaletteBytes(TRomImage &image, const TPaletteSlot &slot, const PaletteBytes &bytes);

// The slot's eight bytes in image order. Throws PaletteError as a write would.
PaletteBytes ReadPalette(const TRomImage &image, const TPaletteSlot &slot);
