#pragma once

#include "palette.h"
#include "rom_image.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A palette file that cannot be read or written; what() names the file and, for a malformed
// file, the line and what was wrong with it.
class PaletteFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Colour words in slot order: the four colours of the first slot, then the next slot's.
using PaletteWords = std::vector<std::uint16_t>;
constexpr std::size_t PaletteColorsPerSlot = PaletteSlotSize / 2;
constexpr std::size_t PaletteFileColors = PaletteSlotCount * PaletteColorsPerSlot;

// One palette file type: a reader and a writer over plain data. A reader returns the colours
// in file order, however many there are, and throws PaletteFileError "<fileName>, line N: ..."
// for a malformed file; the 8-bit formats give words without bit 15.
struct TPaletteFormat {
    const char *extension;   // ".gpl", lower case
    const char *description; // "GIMP Palette"
    PaletteWords (*read)(const std::string &text, const std::string &fileName);
    std::string (*write)(const PaletteWords &words);
};

extern const std::array<TPaletteFormat, 4> PaletteFormats;

// The format that the path's extension names (case ignored). Throws PaletteFileError.
const TPaletteFormat &PaletteFormatFor(const std::string &path);

// The 48 colour words of the twelve slots as the image holds them (low byte first). Throws
// PaletteError as ReadPalette does.
PaletteWords ReadPaletteWords(const TRomImage &image);

// The twelve slots' bytes for the first 48 words, by slot index into PaletteSlots. Throws
// PaletteFileError for fewer, naming fileName and how many colours it has.
std::vector<std::pair<std::size_t, PaletteBytes>> PaletteSlotBytes(const PaletteWords &words,
                                                                   const std::string &fileName);

// For a file with more colours than the slots take (pixel-art tools write 256), the sentence
// that tells which were used: "<fileName> has 256 colours; the first 48 were used."; else "".
std::string UnusedColoursNote(const PaletteWords &words, const std::string &fileName);

// The largest palette file read: 1 MiB.
constexpr std::uint64_t PaletteFileLimit = std::uint64_t{1} << 20;

// Reads and parses the palette file at path (any number of colours); a file above
// PaletteFileLimit is refused before it is read. Throws InOutError or PaletteFileError.
PaletteWords LoadPaletteFile(const std::string &path);

// Writes the words to path in the format its extension names, replacing a file in one step.
void SavePaletteFile(const std::string &path, const PaletteWords &words);
