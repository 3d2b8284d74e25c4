/*
 * Checks reading and writing palettes as .gpl, .pal, .hex and .json files, and their way into a
 * cartridge image. PaletteFormatFor picks a format by file extension; its read turns text into a
 * list of 16-bit colour words and its write does the reverse. PaletteSlotBytes then splits the
 * words into slots of four colours for WritePaletteBytes, and ReadPaletteWords collects them from
 * the image again. Most tests work on texts in memory; the last one goes through real files in a
 * temporary folder.
 */
#include "palette_file.h"

#include "color_encoding.h"
#include "rom_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Looks the format up by a made-up file name, the same way a real path is resolved, so an unknown
// extension throws instead of returning a format.
const TPaletteFormat &format(const std::string &extension)
{
    return PaletteFormatFor("palettes" + extension);
}

// The error message of reading text as the format, or "" when it reads.
std::string readError(const std::string &extension, const std::string &text)
{
    try {
        format(extension).read(text, "p" + extension);
    } catch (const PaletteFileError &error) {
        return error.what();
    }
    return "";
}

// Packs channels of 0 to 31, red lowest: word(1, 2, 3) is 1 + 2 * 32 + 3 * 1024 = 0x0C41. Nothing
// is masked, so a larger channel would spill into the next one.
std::uint16_t word(int r, int g, int b)
{
    return static_cast<std::uint16_t>(r | g << 5 | b << 10);
}

// Owns a new folder for the length of a test: the constructor creates it and the destructor
// deletes it with everything inside, also when a failed check leaves the test early. The /
// operator builds paths inside it.
class TempDir {
public:
    TempDir()
    {
        // A fresh name by trial, as no portable call makes a unique folder.
        std::random_device seed;
        std::mt19937_64 random(seed());
        // create_directory returns false when the folder already exists, so a name in use leads to
        // another try and a folder left by something else is never taken over. The loop ends as
        // soon as path_ is set.
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const fs::path candidate =
                fs::temp_directory_path() / ("tintora-palette-" + std::to_string(random()));
            if (fs::create_directory(candidate))
                path_ = candidate;
        }
        // Throwing here means the destructor does not run, so remove_all is not called with an
        // empty path.
        if (path_.empty())
            throw std::runtime_error("no temporary folder");
    }
    ~TempDir() { fs::remove_all(path_); }
    fs::path operator/(const std::string &name) const { return path_ / name; }

private:
    fs::path path_;
};

// Binary mode keeps line ends as they are on disk, which the byte-for-byte comparison needs. A
// file that cannot be opened gives an empty string.
std::string readText(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(PaletteFile, EveryChannelWrittenEitherWayReadsBackInEachFormat)
{
    // Every 5-bit value as the colour window shows it (8 * x) and as files carry it (bit
    // replication), read back through each format; blue and green run the other way, so each
    // channel is checked at each value. JSON carries the word itself.
    for (const bool replicated : {false, true}) {
        // The same 32 colours are collected as text for all four formats, each with the header its
        // reader expects.
        std::string gpl = "GIMP Palette\n", pal = "JASC-PAL\r\n0100\r\n32\r\n", hex;
        std::string json = "{\"slots\": [";
        PaletteWords expected;
        for (int x = 0; x < 32; ++x) {
            // Widens 5 bits to 8 in one of two ways: 20 becomes 160 by plain multiplication and
            // 165 by bit replication. Both must read back as 20.
            auto eight = [replicated](int c) { return replicated ? (c << 3 | c >> 2) : 8 * c; };
            // The channels differ within a colour, so swapped channels are noticed: x = 0 gives
            // red 0, green 31 and blue 7.
            const int r = eight(x), g = eight(31 - x), b = eight((x + 7) % 32);
            const std::string rgb =
                std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b);
            gpl += rgb + "\tc\n";
            pal += rgb + "\r\n";
            // Channels stay at or below 255, so a line is six digits, a line feed and the closing
            // zero: 8 of the 16 characters.
            char line[16];
            std::snprintf(line, sizeof line, "%02x%02x%02x\n", r, g, b);
            hex += line;
            expected.push_back(word(x, 31 - x, (x + 7) % 32));
        }
        // 32 colours fill eight slots of four. Slots count from 1 in the file, and slots 9 to 12
        // are left out, so a JSON file need not name all twelve.
        for (std::size_t slot = 0; slot < 8; ++slot) {
            json += (slot ? ", {\"slot\": " : "{\"slot\": ") + std::to_string(slot + 1) +
                    ", \"words\": [";
            for (std::size_t i = 0; i < 4; ++i)
                json += (i ? ", " : "") + std::to_string(expected[slot * 4 + i]);
            json += "]}";
        }
        json += "]}";
        EXPECT_EQ(format(".gpl").read(gpl, "p.gpl"), expected) << replicated;
        EXPECT_EQ(format(".pal").read(pal, "p.pal"), expected) << replicated;
        EXPECT_EQ(format(".hex").read(hex, "p.hex"), expected) << replicated;
        EXPECT_EQ(format(".json").read(json, "p.json"), expected) << replicated;
    }
    // Files are still written with bit replication: 31 is 255, 20 is 165.
    EXPECT_EQ(format(".hex").write({word(31, 20, 1)}), "ffa508\n");
    for (int x = 0; x < 32; ++x)
        EXPECT_EQ(ExpandChannel(x), (x << 3) | (x >> 2));
}

TEST(PaletteFile, EveryWordRoundTripsThroughEachFormat)
{
    for (const TPaletteFormat &f : PaletteFormats) {
        // Goes through the 15-bit words in blocks of 48. 32768 is no multiple of 48, so the last
        // block starts at 32736 and the mask wraps its final 16 words round to 0 to 15.
        for (std::uint32_t first = 0; first < 0x8000; first += PaletteFileColors) {
            PaletteWords words;
            for (std::uint32_t i = 0; i < PaletteFileColors; ++i)
                words.push_back(static_cast<std::uint16_t>((first + i) & 0x7FFF));
            ASSERT_EQ(f.read(f.write(words), "p"), words) << f.extension << " from " << first;
        }
    }
}

TEST(PaletteFile, JsonKeepsBit15AndTheOtherFormatsDropIt)
{
    // Black with bit 15 set, plus one white word. The text formats that list red, green and blue
    // have no place for the bit, so they give back 0 and 0x7FFF.
    PaletteWords words(PaletteFileColors, 0x8000);
    words[5] = 0xFFFF;
    EXPECT_EQ(format(".json").read(format(".json").write(words), "p"), words);
    PaletteWords cleared(PaletteFileColors, 0);
    cleared[5] = 0x7FFF;
    for (const char *extension : {".gpl", ".pal", ".hex"})
        EXPECT_EQ(format(extension).read(format(extension).write(words), "p"), cleared)
            << extension;
}

TEST(PaletteFile, WrittenFilesLookAsOtherToolsExpect)
{
    // Full channels are written as 255, while 1, 2 and 3 become 8, 16 and 24, because bit
    // replication adds nothing to values below 4.
    const PaletteWords words = {word(31, 0, 0), word(0, 31, 0), word(0, 0, 31), word(1, 2, 3)};
    EXPECT_EQ(format(".gpl").write(words), "GIMP Palette\nName: Tintora\nColumns: 4\n#\n"
                                           "255   0   0\tRoutes 1\n"
                                           "  0 255   0\tRoutes 2\n"
                                           "  0   0 255\tRoutes 3\n"
                                           "  8  16  24\tRoutes 4\n");
    EXPECT_EQ(format(".pal").write(words),
              "JASC-PAL\r\n0100\r\n4\r\n255 0 0\r\n0 255 0\r\n0 0 255\r\n8 16 24\r\n");
    EXPECT_EQ(format(".hex").write(words), "ff0000\n00ff00\n0000ff\n081018\n");
    // The JSON writer gets a full set of 48 colours here, so that both the first and the twelfth
    // slot can be checked.
    PaletteWords all(PaletteFileColors, 0);
    all[0] = 0x7FFF;
    const std::string json = format(".json").write(all);
    const std::string start = "{\"slots\": [{\"slot\": 1, \"caption\": \"Routes\", \"offset\": "
                              "468576, \"words\": [32767, 0, 0, 0]}, {\"slot\": 2, ";
    EXPECT_EQ(json.substr(0, start.size()), start);
    // Searched for instead of compared at a fixed position; the pattern includes the closing
    // brackets and the line end, so it also pins how the file finishes.
    EXPECT_NE(json.find("{\"slot\": 12, \"caption\": \" Saffron City\", \"offset\": 468664, "
                        "\"words\": [0, 0, 0, 0]}]}\n"),
              std::string::npos);
}

TEST(PaletteFile, GimpFilesAsToolsWriteThemAreRead)
{
    // Mixes tabs and spaces between numbers, blank lines and comments between colours, and names
    // that contain digits: the 99 belongs to a name. In the shorter text further down, values
    // between steps round down, so 127 gives 15 and 128 gives 16.
    const std::string gimp = "GIMP Palette\r\n"
                             "Name: Sunset\r\n"
                             "Columns: 16\r\n"
                             "# made by hand\r\n"
                             "\r\n"
                             "255   0   0\tRed\r\n"
                             "  0\t255 0 Untitled\r\n"
                             "\t  8 16 24\textra column 99\r\n"
                             "\r\n"
                             "#  another comment\r\n"
                             "0 0 255\r\n"; // last line without a name
    EXPECT_EQ(format(".gpl").read(gimp, "p.gpl"),
              (PaletteWords{word(31, 0, 0), word(0, 31, 0), word(1, 2, 3), word(0, 0, 31)}));
    // No Name or Columns line, LF, no final line end, values between the steps.
    EXPECT_EQ(format(".gpl").read("GIMP Palette\n4 3 252\n128 127 129", "p.gpl"),
              (PaletteWords{word(0, 0, 31), word(16, 15, 16)}));
}

TEST(PaletteFile, JascAndHexFilesAsToolsWriteThemAreRead)
{
    // A fourth number on a colour line is accepted and does not affect the word, and blank lines
    // after the announced three colours are not counted as more.
    EXPECT_EQ(
        format(".pal").read("JASC-PAL\n0100\n3\n255 0 0 255\n0 255 0 128\n0 0 255\n\n", "p.pal"),
        (PaletteWords{word(31, 0, 0), word(0, 31, 0), word(0, 0, 31)}));
    EXPECT_EQ(format(".pal").read("JASC-PAL\r\n0100\r\n1\r\n8 16 24\r\n", "p.pal"),
              (PaletteWords{word(1, 2, 3)}));
    // One text covers a leading #, mixed case, spaces round a colour, a blank line, both line ends
    // and a last line without one.
    EXPECT_EQ(format(".hex").read("#FF0000\n00ff00\r\n\n  #0000Ff  \n081018", "p.hex"),
              (PaletteWords{word(31, 0, 0), word(0, 31, 0), word(0, 0, 31), word(1, 2, 3)}));
}

TEST(PaletteFile, JsonAsPeopleEditItIsRead)
{
    // Slots in any order, spread over lines, caption and offset left out, escapes in a caption.
    std::string json = "\xEF\xBB\xBF{ \"slots\" : [\n";
    // Written from slot 12 down to 1, with the slot number as the first word, so the check below
    // can tell that the result is ordered by slot number and not by place in the file.
    for (int slot = 12; slot >= 1; --slot) {
        json += "  {\"words\": [" + std::to_string(slot) +
                ", 1, 2, 65535], \"slot\": " + std::to_string(slot) +
                (slot == 12 ? ", \"caption\": \"\\u0020Saffron City\"" : "") + "}" +
                (slot > 1 ? ",\n" : "\n");
    }
    json += "] }\n";
    const PaletteWords words = format(".json").read(json, "p.json");
    ASSERT_EQ(words.size(), PaletteFileColors);
    for (std::size_t slot = 0; slot < PaletteSlotCount; ++slot)
        EXPECT_EQ(PaletteWords(words.begin() + slot * 4, words.begin() + slot * 4 + 4),
                  (PaletteWords{static_cast<std::uint16_t>(slot + 1), 1, 2, 65535}));
}

// One text that a reader must refuse, with the error it must give. Only the start is compared, so
// a row can stop before the wording that follows.
struct MalformedCase {
    const char *extension;
    std::string text;
    const char *message; // the start of the error's text
};

TEST(PaletteFile, MalformedFilesAreRefusedNamingTheLine)
{
    const MalformedCase cases[] = {
        {".gpl", "", "p.gpl, line 1: expected \"GIMP Palette\""},
        {".gpl", "JASC-PAL\n", "p.gpl, line 1: expected \"GIMP Palette\""},
        {".gpl", "GIMP Palette\n# c\n1 2 3\n1 2\n", "p.gpl, line 4: \"1 2\" is not a colour"},
        {".gpl", "GIMP Palette\n256 0 0\n", "p.gpl, line 2: \"256 0 0\" is not a colour"},
        {".gpl", "GIMP Palette\n\n\n-1 0 0 x\n", "p.gpl, line 4: \"-1 0 0 x\" is not a colour"},
        {".gpl", "GIMP Palette\n1 2 3x\n", "p.gpl, line 2: \"1 2 3x\" is not a colour"},
        {".gpl", "GIMP Palette\nColumns: many\n", "p.gpl, line 2: the column count \"many\""},
        {".gpl", "GIMP Palette\nColumns: 257\n", "p.gpl, line 2: the column count \"257\""},
        {".pal", "JASC-PAL\n0200\n", "p.pal, line 2: expected the version \"0100\""},
        {".pal", "JASC-PAL\n0100\nx\n", "p.pal, line 3: \"x\" is not a colour count"},
        {".pal", "JASC-PAL\n0100\n2\n1 2 3\n", "p.pal, line 5: the file ends after 1 of the 2"},
        {".pal", "JASC-PAL\n0100\n1\n1 2 3\n4 5 6\n", "p.pal, line 5: more colours than the 1"},
        {".pal", "JASC-PAL\n0100\n1\n1 2 3 4 5\n", "p.pal, line 4: \"1 2 3 4 5\" is not a"},
        {".pal", "JASC-PAL\n0100\n1\n1 2 300\n", "p.pal, line 4: \"1 2 300\" is not a colour"},
        {".hex", "ff0000\nff00\n", "p.hex, line 2: \"ff00\" is not a colour"},
        {".hex", "\n\n##ff0000\n", "p.hex, line 3: \"##ff0000\" is not a colour"},
        {".hex", "ff00zz\n", "p.hex, line 1: \"ff00zz\" is not a colour"},
        {".hex", "ff0000\nff00001\n", "p.hex, line 2: \"ff00001\" is not a colour"},
        {".json", "", "p.json, line 1: the file ends inside the JSON object"},
        {".json", "[]", "p.json, line 1: expected a JSON object"},
        {".json", "{\"slots\": [\n{\"slot\": 1, \"words\": [1, 2, 3]}]}",
         "p.json, line 2: slot 1 has 3 colours, a slot has 4"},
        {".json", "{\"slots\": [{\"slot\": 13, \"words\": [0, 0, 0, 0]}]}",
         "p.json, line 1: \"slot\" must be a whole number from 1 to 12"},
        {".json", "{\"slots\": [{\"slot\": 1, \"words\": [0, 0, 0, 65536]}]}",
         "p.json, line 1: a colour word must be a whole number from 0 to 65535"},
        {".json", "{\"slots\": [{\"slot\": 1, \"words\": [0, 0, 0, 1.5]}]}",
         "p.json, line 1: a colour word must be a whole number"},
        {".json",
         "{\"slots\": [{\"slot\": 1, \"words\": [0, 0, 0, 0]},\n\n {\"slot\": 1, \"words\": [0, "
         "0, 0, 0]}]}",
         "p.json, line 3: slot 1 given twice"},
        {".json", "{\"slots\": [{\"slot\": 2, \"caption\": \"Routes\", \"words\": [0, 0, 0, 0]}]}",
         "p.json, line 1: slot 2 has the caption \"Pallet\""},
        {".json", "{\"slots\": [{\"slot\": 1, \"offset\": 1, \"words\": [0, 0, 0, 0]}]}",
         "p.json, line 1: slot 1 lies at offset 468576"},
        {".json", "{\"slots\": [], \"extra\": 1}", "p.json, line 1: unknown key \"extra\""},
        {".json", "{\"slots\": [],}", "p.json, line 1: expected a key in quotes"},
        {".json", "{\"slots\": [01]}", "p.json, line 1: a malformed number"},
        {".json", "{\"slots\": []}\n{}", "p.json, line 2: unexpected text after the JSON object"},
        {".json", "{\"slots\": [\"a\n\"]}", "p.json, line 1: a control character inside a string"},
        {".json", std::string(100, '[') + std::string(100, ']'),
         "p.json, line 1: the JSON is nested"},
    };
    for (const MalformedCase &c : cases) {
        const std::string error = readError(c.extension, c.text);
        // readError gives "" for a text that was accepted. No expected message is empty, so
        // wrongly accepted text fails here too.
        EXPECT_EQ(error.substr(0, std::string(c.message).size()), c.message)
            << c.extension << " " << c.text << "\n -> " << error;
    }
}

TEST(PaletteFile, FileTypesGoByExtension)
{
    // Only the ending of the file name counts, in any case: the ".json" of the folder is ignored
    // here, and below a folder named "x.gpl" does not make its file a .gpl.
    EXPECT_STREQ(PaletteFormatFor("dir.json/x.GPL").extension, ".gpl");
    EXPECT_STREQ(PaletteFormatFor("a.Pal").extension, ".pal");
    EXPECT_STREQ(PaletteFormatFor("a.b.hex").extension, ".hex");
    EXPECT_STREQ(PaletteFormatFor("a.json").extension, ".json");
    for (const char *path : {"a.txt", "gpl", "x.gpl/palettes", "a.gpl.bak", ""})
        EXPECT_THROW(PaletteFormatFor(path), PaletteFileError) << path;
    try {
        PaletteFormatFor("colours.act");
        FAIL();
    } catch (const PaletteFileError &error) {
        EXPECT_STREQ(error.what(), "colours.act is not a palette file type Tintora knows: name "
                                   "it .gpl, .pal, .hex or .json");
    }
}

TEST(PaletteFile, SlotBytesNeedAtLeast48Colours)
{
    // A count of 1 is included for the singular "colour" in the message.
    for (std::size_t count : {0u, 1u, 47u}) {
        try {
            PaletteSlotBytes(PaletteWords(count, 0), "x.gpl");
            FAIL() << count;
        } catch (const PaletteFileError &error) {
            EXPECT_EQ(std::string(error.what()), "x.gpl has " + std::to_string(count) +
                                                     (count == 1 ? " colour" : " colours") +
                                                     "; the twelve palettes take exactly 48");
        }
        // Too few colours is the error above, so the note about unused colours stays empty; it
        // speaks up only from 49 on.
        EXPECT_EQ(UnusedColoursNote(PaletteWords(count, 0), "x.gpl"), "");
    }
    EXPECT_EQ(UnusedColoursNote(PaletteWords(48, 0), "x.gpl"), "");
    // More, as pixel-art tools write 256: the first 48 are used, and a note says so.
    for (std::size_t count : {49u, 256u}) {
        // The first 48 words hold their own index and the rest 0x7FFF, so a word taken from beyond
        // the limit would stand out.
        PaletteWords many(count, 0x7FFF);
        for (std::size_t i = 0; i < PaletteFileColors; ++i)
            many[i] = static_cast<std::uint16_t>(i);
        const auto slots = PaletteSlotBytes(many, "gx.pal");
        ASSERT_EQ(slots.size(), PaletteSlotCount);
        // The last slot takes words 44 to 47, low byte first, so each number is followed by a
        // zero.
        EXPECT_EQ(slots.back().second, (PaletteBytes{44, 0, 45, 0, 46, 0, 47, 0})) << count;
        EXPECT_EQ(UnusedColoursNote(many, "gx.pal"),
                  "gx.pal has " + std::to_string(count) + " colours; the first 48 were used.");
    }
    PaletteWords words(PaletteFileColors);
    // Adding 0x101 per step changes both bytes of the word, and the two differ from the start
    // (0x34 and 0x12), so swapped bytes are noticed. The last word is 0x1234 + 0x2F2F = 0x4163.
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::uint16_t>(0x1234 + i * 0x101);
    const auto slots = PaletteSlotBytes(words, "x");
    ASSERT_EQ(slots.size(), PaletteSlotCount);
    TRomImage image;
    // 0xEE is the filler that the last two checks look for directly before and after the table.
    image.bytes.assign(0x80000, 0xEE);
    // Each entry pairs a slot index with its eight bytes, and the index selects where they go.
    for (const auto &[index, bytes] : slots)
        WritePaletteBytes(image, PaletteSlots[index], bytes);
    EXPECT_EQ(ReadPaletteWords(image), words);
    // Low byte first, at the slot's offset.
    EXPECT_EQ(image.bytes[0x72660], 0x34);
    EXPECT_EQ(image.bytes[0x72661], 0x12);
    EXPECT_EQ(image.bytes[0x7265F], 0xEE);
    EXPECT_EQ(image.bytes[0x726C0], 0xEE);
}

TEST(PaletteFile, FilesAreSavedAndLoadedByExtension)
{
    TempDir dir;
    PaletteWords words(PaletteFileColors);
    // The steps keep the words apart; the largest is 47 * 683 = 32101. Bit 15 must stay clear,
    // since three of the four formats would not bring it back.
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::uint16_t>(i * 683 & 0x7FFF);
    for (const char *name : {"a.gpl", "b.PAL", "c.hex", "d.json"}) {
        const std::string path = (dir / name).string();
        SavePaletteFile(path, words);
        EXPECT_EQ(LoadPaletteFile(path), words) << name;
        // The file must hold exactly what the format's writer returned, with no line ends
        // translated on the way to disk.
        EXPECT_EQ(readText(path), PaletteFormatFor(path).write(words)) << name;
    }
    // A missing file is an InOutError, not a PaletteFileError: the extension is known, so the
    // failure comes from opening the file.
    try {
        LoadPaletteFile((dir / "missing.gpl").string());
        FAIL();
    } catch (const InOutError &error) {
        EXPECT_STREQ(error.what(), "File not found");
    }
    // A malformed file names the path it was given.
    std::ofstream(dir / "bad.hex") << "ff0000\nnope\n";
    // The stream that wrote the bad file was a temporary, closed at the end of its statement, so
    // its text is complete before it is loaded.
    try {
        LoadPaletteFile((dir / "bad.hex").string());
        FAIL();
    } catch (const PaletteFileError &error) {
        EXPECT_EQ(std::string(error.what()).substr(0, (dir / "bad.hex").string().size() + 8),
                  (dir / "bad.hex").string() + ", line 2");
    }
}
