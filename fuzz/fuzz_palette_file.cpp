// The palette file readers on any text: they refuse with PaletteFileError naming the file and
// a line, or read colours that a write and a second read give back unchanged.
#include "palette_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const TPaletteFormat &format = PaletteFormats[data[0] % PaletteFormats.size()];
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    PaletteWords words;
    try {
        words = format.read(text, "f");
    } catch (const PaletteFileError &error) {
        if (std::string(error.what()).compare(0, 8, "f, line ") != 0) {
            std::fprintf(stderr, "%s: message without its line: %s\n", format.extension,
                         error.what());
            std::abort();
        }
        return 0;
    }
    const bool eightBit = std::string(format.extension) != ".json";
    for (std::uint16_t word : words)
        if (eightBit && word > 0x7FFF) {
            std::fprintf(stderr, "%s: read a word with bit 15\n", format.extension);
            std::abort();
        }
    if (format.read(format.write(words), "f") != words) {
        std::fprintf(stderr, "%s: %zu colours do not survive a write and a read\n",
                     format.extension, words.size());
        std::abort();
    }
    return 0;
}
