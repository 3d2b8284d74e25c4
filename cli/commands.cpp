#include "commands.h"

#include "file_bytes.h"
#include "palette.h"
#include "palette_file.h"
#include "patch.h"
#include "rom_header.h"
#include "rom_image.h"
#include "values.h"

namespace {

std::string trimmed(const std::string &text)
{
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? ""
                                      : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// An image to change: loaded for writing when it is changed in place (so a file that cannot
// be written is refused before any work), only read when the result goes elsewhere.
TRomImage imageToChange(const CliRequest &request)
{
    TRomImage image;
    if (request.output.empty()) {
        LoadRom(image, request.arguments[0]);
    } else {
        image.bytes = ReadFileBytes(request.arguments[0]);
        image.length = static_cast<std::int64_t>(image.bytes.size());
    }
    return image;
}

void saveChanged(const CliRequest &request, TRomImage &image)
{
    if (request.fixChecksum)
        FixGlobalChecksum(image.bytes);
    SaveRom(image, request.output.empty() ? request.arguments[0] : request.output);
}

TRomImage imageToRead(const std::string &path)
{
    TRomImage image;
    image.bytes = ReadFileBytes(path);
    image.length = static_cast<std::int64_t>(image.bytes.size());
    return image;
}

void list(const CliRequest &request, std::FILE *out)
{
    const PaletteWords words = ReadPaletteWords(imageToRead(request.arguments[0]));
    if (request.json) {
        const std::string text = PaletteFormatFor(".json").write(words);
        std::fputs(text.c_str(), out);
        return;
    }
    for (std::size_t slot = 0; slot < PaletteSlots.size(); ++slot) {
        const std::uint16_t *w = &words[slot * PaletteColorsPerSlot];
        std::fprintf(out, "%2u  %-13s 0x%05X  %04X %04X %04X %04X\n",
                     static_cast<unsigned>(slot + 1), trimmed(PaletteSlots[slot].caption).c_str(),
                     static_cast<unsigned>(PaletteSlots[slot].offset), w[0], w[1], w[2], w[3]);
    }
}

void set(const CliRequest &request)
{
    // Every value is checked before any file is touched.
    const TPaletteSlot &slot = ParseSlot(request.arguments[1]);
    PaletteBytes bytes;
    for (std::size_t i = 0; i < PaletteColorsPerSlot; ++i) {
        const std::uint16_t word = ParseColor(request.arguments[2 + i]);
        bytes[2 * i] = static_cast<std::uint8_t>(word & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(word >> 8);
    }
    TRomImage image = imageToChange(request);
    WritePaletteBytes(image, slot, bytes);
    saveChanged(request, image);
}

void exportPalettes(const CliRequest &request)
{
    PaletteFormatFor(request.arguments[1]);
    SavePaletteFile(request.arguments[1], ReadPaletteWords(imageToRead(request.arguments[0])));
}

void importPalettes(const CliRequest &request)
{
    const std::string &file = request.arguments[1];
    const auto slots = PaletteSlotBytes(LoadPaletteFile(file), file);
    TRomImage image = imageToChange(request);
    // All or nothing: an image too short for the last slot is refused before the first write.
    for (const auto &[index, bytes] : slots)
        ReadPalette(image, PaletteSlots[index]);
    for (const auto &[index, bytes] : slots)
        WritePaletteBytes(image, PaletteSlots[index], bytes);
    saveChanged(request, image);
}

void patch(const CliRequest &request)
{
    const std::string &out = request.arguments[2];
    // The type first, so a wrong name is reported before two images are read.
    PatchTypeFor(out);
    const std::vector<std::uint8_t> original = ReadFileBytes(request.arguments[0]);
    const std::vector<std::uint8_t> edited = ReadFileBytes(request.arguments[1]);
    WriteFileBytes(out, MakePatch(out, original, edited));
}

void info(const CliRequest &request, std::FILE *out)
{
    const TRomHeader header = ReadRomHeader(ReadFileBytes(request.arguments[0]));
    for (const std::string &line : RomHeaderLines(header))
        std::fprintf(out, "%s\n", line.c_str());
}

} // namespace

void RunCliCommand(const CliRequest &request, std::FILE *out)
{
    const std::string &c = request.command;
    if (c == "list")
        list(request, out);
    else if (c == "set")
        set(request);
    else if (c == "export")
        exportPalettes(request);
    else if (c == "import")
        importPalettes(request);
    else if (c == "patch")
        patch(request);
    else if (c == "info")
        info(request, out);
}
