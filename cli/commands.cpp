#include "commands.h"

#include "file_bytes.h"
#include "palette.h"
#include "palette_file.h"
#include "patch.h"
#include "rom_header.h"
#include "rom_image.h"
#include "values.h"

#include <filesystem>
#include <system_error>

namespace {

bool isFolder(const std::string &path)
{
    std::error_code error;
    return std::filesystem::is_directory(std::filesystem::u8path(path), error);
}

// Runs one step on the file at path. A failure of that file is told with its name in front, as
// GNU tools do ("missing.gb: File not found"), and a folder as a folder whatever the system
// answered for it.
template <typename Step> auto onFile(const std::string &path, Step step) -> decltype(step())
{
    try {
        return step();
    } catch (const InOutError &error) {
        const std::string what = isFolder(path) ? "is a folder" : error.what();
        throw InOutError(path + ": " + what, error.errorNumber());
    } catch (const PaletteError &error) {
        throw PaletteError(path + ": " + error.what());
    } catch (const RomHeaderError &error) {
        throw RomHeaderError(path + ": " + error.what());
    }
}

// The whole file as an image that was opened, so that an empty file gets the window's message
// for an empty image, not the one for no image at all.
TRomImage imageOf(std::vector<std::uint8_t> bytes)
{
    TRomImage image;
    image.bytes = std::move(bytes);
    image.length = static_cast<std::int64_t>(image.bytes.size());
    image.loaded = true;
    return image;
}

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
    const std::string &path = request.arguments[0];
    if (!request.output.empty())
        return onFile(path, [&] { return imageOf(ReadFileBytes(path)); });
    TRomImage image;
    onFile(path, [&] { LoadRom(image, path); });
    return image;
}

void saveChanged(const CliRequest &request, TRomImage &image)
{
    if (request.fixChecksum)
        FixGlobalChecksum(image.bytes);
    const std::string &path = request.output.empty() ? request.arguments[0] : request.output;
    onFile(path, [&] { SaveRom(image, path); });
}

TRomImage imageToRead(const std::string &path)
{
    return onFile(path, [&] { return imageOf(ReadFileBytes(path)); });
}

// The twelve slots' words of the image at path; a short image is told with the file's name.
PaletteWords wordsOf(const std::string &path)
{
    const TRomImage image = imageToRead(path);
    return onFile(path, [&] { return ReadPaletteWords(image); });
}

void list(const CliRequest &request, std::FILE *out)
{
    const PaletteWords words = wordsOf(request.arguments[0]);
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
    onFile(request.arguments[0], [&] { WritePaletteBytes(image, slot, bytes); });
    saveChanged(request, image);
}

void exportPalettes(const CliRequest &request)
{
    const std::string &file = request.arguments[1];
    PaletteFormatFor(file);
    const PaletteWords words = wordsOf(request.arguments[0]);
    onFile(file, [&] { SavePaletteFile(file, words); });
}

void importPalettes(const CliRequest &request, std::FILE *notes)
{
    const std::string &file = request.arguments[1];
    const PaletteWords words = onFile(file, [&] { return LoadPaletteFile(file); });
    const auto slots = PaletteSlotBytes(words, file);
    TRomImage image = imageToChange(request);
    // All or nothing: an image too short for the last slot is refused before the first write.
    onFile(request.arguments[0], [&] {
        for (const auto &[index, bytes] : slots)
            ReadPalette(image, PaletteSlots[index]);
    });
    for (const auto &[index, bytes] : slots)
        WritePaletteBytes(image, PaletteSlots[index], bytes);
    saveChanged(request, image);
    const std::string note = UnusedColoursNote(words, file);
    if (!note.empty())
        std::fprintf(notes, "tintora-cli: note: %s\n", note.c_str());
}

void patch(const CliRequest &request)
{
    const std::string &out = request.arguments[2];
    // The type first, so a wrong name is reported before two images are read.
    PatchTypeFor(out);
    auto read = [](const std::string &path) {
        return onFile(path, [&] { return ReadFileBytes(path); });
    };
    const std::vector<std::uint8_t> original = read(request.arguments[0]);
    // An IPS patch makes files of at most 16 MiB: a larger edited file is refused unread.
    const TReadLimit ipsEdited{
        std::uint64_t{1} << 24, [](const std::string &path, std::uint64_t size) {
            throw PatchError("An IPS patch cannot make a file above 16 MiB (" + path + " has " +
                             std::to_string(size) + " bytes): make a BPS patch instead");
        }};
    const std::string &editedPath = request.arguments[1];
    const std::vector<std::uint8_t> edited =
        PatchTypeFor(out) == PatchType::Ips
            ? onFile(editedPath, [&] { return ReadFileBytes(editedPath, ipsEdited); })
            : read(editedPath);
    const std::vector<std::uint8_t> patch = MakePatch(out, original, edited);
    onFile(out, [&] { WriteFileBytes(out, patch); });
}

void info(const CliRequest &request, std::FILE *out)
{
    const std::string &path = request.arguments[0];
    const TRomHeader header = onFile(path, [&] { return ReadRomHeader(ReadFileBytes(path)); });
    for (const std::string &line : RomHeaderLines(header))
        std::fprintf(out, "%s\n", line.c_str());
}

} // namespace

void RunCliCommand(const CliRequest &request, std::FILE *out, std::FILE *notes)
{
    const std::string &c = request.command;
    if (c == "list")
        list(request, out);
    else if (c == "set")
        set(request);
    else if (c == "export")
        exportPalettes(request);
    else if (c == "import")
        importPalettes(request, notes);
    else if (c == "patch")
        patch(request);
    else if (c == "info")
        info(request, out);
}
