// A file made from the input is loaded, one palette written into it and saved; read back, the
// file must be the original with exactly the slot's eight bytes replaced, or unchanged when the
// write was refused, with no temporary file left beside it.
//
// Input: mode, slot index, two length bytes, four offset bytes, then eight texts (a length byte,
// 0 to 4, and that many characters each); the rest is the file's content. Mode 0 uses a real slot
// with an image length near the slot's end; mode 1 a real slot with the rest as the whole file
// (too short, or empty); mode 2 a slot at a chosen offset with the rest as the whole file.
#include "byte_text_model.h"
#include "palette.h"
#include "rom_image.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class Reader {
public:
    Reader(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::string text(std::size_t n)
    {
        std::string out;
        while (n-- > 0 && pos_ < size_)
            out += static_cast<char>(data_[pos_++]);
        return out;
    }
    std::vector<std::uint8_t> rest() const { return {data_ + pos_, data_ + size_}; }

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

[[noreturn]] void fault(const std::string &what)
{
    std::fprintf(stderr, "round trip: %s\n", what.c_str());
    std::abort();
}

const std::string &folder()
{
    static const std::string path = [] {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/fuzz-rom.XXXXXX";
        if (::mkdtemp(&pattern[0]) == nullptr)
            fault("cannot make a temporary folder under " + pattern);
        return pattern;
    }();
    return path;
}

void writeFile(const std::string &path, const std::vector<std::uint8_t> &bytes)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0)
        fault("cannot write the fixture " + path);
}

std::vector<std::uint8_t> readFile(const std::string &path)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        fault("cannot read back " + path);
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[65536];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;)
        bytes.insert(bytes.end(), block, block + n);
    std::fclose(file);
    return bytes;
}

std::vector<std::string> entries(const std::string &path)
{
    std::vector<std::string> names;
    DIR *dir = ::opendir(path.c_str());
    if (!dir)
        fault("cannot list " + path);
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

std::string firstDifference(const std::vector<std::uint8_t> &got,
                            const std::vector<std::uint8_t> &want)
{
    if (got == want)
        return {};
    if (got.size() != want.size())
        return "length " + std::to_string(got.size()) + ", expected " + std::to_string(want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return "byte " + std::to_string(i) + " is " + std::to_string(got[i]) + ", expected " +
                   std::to_string(want[i]);
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Reader in(data, size);
    const int mode = in.byte() % 3;
    const std::size_t k = in.byte() % PaletteSlotCount;
    const unsigned lengthHigh = in.byte();
    const unsigned lengthPick = lengthHigh << 8 | in.byte();
    std::uint32_t offsetPick = 0;
    for (int i = 0; i < 4; ++i)
        offsetPick = offsetPick << 8 | in.byte();
    PaletteTexts texts;
    for (std::string &text : texts)
        text = in.text(in.byte() % 5);
    const std::vector<std::uint8_t> rest = in.rest();

    TPaletteSlot slot = PaletteSlots[k];
    std::vector<std::uint8_t> original;
    if (mode == 0) {
        // The rest, repeated by doubling, as the image is half a megabyte.
        const std::size_t length = slot.offset + PaletteSlotSize + lengthPick % 64 - 32;
        original = rest.empty() ? std::vector<std::uint8_t>{0x5A} : rest;
        std::size_t filled = std::min(original.size(), length);
        original.resize(length);
        while (filled < length) {
            const std::size_t n = std::min(filled, length - filled);
            std::copy_n(original.begin(), n,
                        original.begin() + static_cast<std::ptrdiff_t>(filled));
            filled += n;
        }
    } else {
        original = rest;
    }
    if (mode == 2) {
        slot.caption = "Test";
        // Mostly offsets near the image, sometimes anywhere up to the top of 32 bits.
        slot.offset = (lengthPick & 1) ? offsetPick % (original.size() + 16) : offsetPick;
    }

    const std::string path = folder() + "/image.gb";
    writeFile(path, original);
    TRomImage image;
    try {
        LoadRom(image, path);
    } catch (const InOutError &error) {
        fault(std::string("LoadRom failed: ") + error.what());
    }
    if (const std::string diff = firstDifference(image.bytes, original); !diff.empty())
        fault("loaded image differs from the file: " + diff);
    if (image.length != static_cast<std::int64_t>(original.size()))
        fault("loaded length " + std::to_string(image.length));

    // The expected outcome, from the plain rule for texts and the slot's bounds.
    std::vector<std::uint8_t> expected = original;
    std::string expectedError;
    bool convertError = false;
    for (const std::string &text : texts) {
        const ByteTextVerdict verdict = ExpectedByteText(text);
        if (!verdict.accepted) {
            expectedError = verdict.message;
            convertError = true;
            break;
        }
    }
    const bool fits = std::uint64_t{slot.offset} + PaletteSlotSize <= original.size();
    if (!convertError && fits)
        for (std::size_t i = 0; i < PaletteSlotSize; ++i)
            expected[slot.offset + i] = ExpectedByteText(texts[i]).value;

    try {
        WritePalette(image, slot, texts);
        if (convertError || !fits)
            fault(convertError ? "a refused text was written: " + expectedError
                               : "a palette was written past the image's end");
    } catch (const ConvertError &error) {
        if (!convertError)
            fault(std::string("unexpected ConvertError: ") + error.what());
        if (std::string(error.what()) != expectedError.c_str())
            fault(std::string("message \"") + error.what() + "\", expected \"" + expectedError +
                  "\"");
    } catch (const PaletteError &error) {
        if (convertError || fits)
            fault(std::string("unexpected PaletteError: ") + error.what());
    }
    if (const std::string diff = firstDifference(image.bytes, expected); !diff.empty())
        fault("image after the write: " + diff);

    try {
        SaveRom(image, path);
    } catch (const InOutError &error) {
        fault(std::string("SaveRom failed: ") + error.what());
    }
    if (const std::string diff = firstDifference(readFile(path), expected); !diff.empty())
        fault("file after the save: " + diff);
    if (const std::vector<std::string> names = entries(folder());
        names.size() != 1 || names[0] != "image.gb")
        fault("the save left " + std::to_string(names.size()) + " entries in its folder");
    return 0;
}
