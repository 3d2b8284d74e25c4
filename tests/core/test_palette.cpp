/*
 * Checks the path from typed hex texts to palette bytes in a cartridge image and back.
 * ParseByteText turns one text into a byte, WritePalette takes eight such texts for a slot, and
 * WritePaletteBytes and ReadPalette move raw bytes. The tests build images in memory with a known
 * pattern and compare whole images after a write, so a stray byte shows up. They also pin the
 * exact error texts, and that a refused write leaves the image as it was.
 */
#include "palette.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

// The first offset after the last slot: 0x72660 + 12 * 8 = 0x726C0, or 468672. It is also the
// least image size that holds the whole table.
constexpr std::size_t TableEnd = 0x726C0;

// Fills the image with i * 7 + 3 cut to a byte, so that neighbouring bytes differ and a write at
// the wrong place is seen. The length field is kept equal to the number of bytes; the loaded flag
// stays at its default, and tests that need another value set it afterwards.
TRomImage imageOfSize(std::size_t size)
{
    TRomImage image;
    image.bytes.resize(size);
    for (std::size_t i = 0; i < size; ++i)
        image.bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    image.length = static_cast<std::int64_t>(size);
    return image;
}

// The conversion error's message, or "accepted".
std::string refusalOf(const std::string &text)
{
    // Only ConvertError becomes a text; an exception of another type leaves this helper and fails
    // the calling test.
    try {
        ParseByteText(text);
    } catch (const ConvertError &e) {
        return e.what();
    }
    return "accepted";
}

TEST(ParseByteText, AcceptsHexDigitsThatFitAByte)
{
    // The limit is on the value, not on the number of digits: "0000000FF" has nine digits and is
    // still 255.
    const struct {
        const char *text;
        std::uint8_t byte;
    } rows[] = {
        {"1F", 0x1F}, {"ab", 0xAB},        {"Ab", 0xAB},
        {"0", 0x00},  {"7", 0x07},         {"00", 0x00},
        {"FF", 0xFF}, {"0000000FF", 0xFF}, {"00000000000001", 0x01},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        // Asked first, so that a refusal shows its message in the test output before the next line
        // throws.
        EXPECT_EQ(refusalOf(row.text), "accepted");
        EXPECT_EQ(ParseByteText(row.text), row.byte);
    }
}

TEST(ParseByteText, RefusesEverythingElseNamingTheDollarText)
{
    // Two messages are told apart. Text that is not plain hex digits, or whose value needs more
    // than 32 bits, is no integer; a value from 0x100 to 0xFFFFFFFF is an integer but no byte. So
    // eight F digits give the byte message and nine give the integer message.
    const struct {
        const char *text;
        const char *message;
    } rows[] = {
        {"", "'$' is not a valid integer value"},
        {" 1F", "'$ 1F' is not a valid integer value"},
        {"1F ", "'$1F ' is not a valid integer value"},
        {"-1", "'$-1' is not a valid integer value"},
        {"$1F", "'$$1F' is not a valid integer value"},
        {"0x1F", "'$0x1F' is not a valid integer value"},
        {"1G", "'$1G' is not a valid integer value"},
        {"123456789", "'$123456789' is not a valid integer value"},
        {"FFFFFFFFF", "'$FFFFFFFFF' is not a valid integer value"},
        {"1FF", "'$1FF' is not a valid byte value"},
        {"100", "'$100' is not a valid byte value"},
        {"FFFFFFFF", "'$FFFFFFFF' is not a valid byte value"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(refusalOf(row.text), row.message);
    }
}

TEST(ParseByteText, EveryByteRoundTripsThroughItsTwoDigitTexts)
{
    const char *digits = "0123456789ABCDEF";
    for (unsigned value = 0; value < 256; ++value) {
        // The upper four bits pick the first digit and the lower four the second: 171 gives 'A'
        // and 'B'.
        const std::string upper{digits[value >> 4], digits[value & 15]};
        std::string lower = upper;
        for (char &c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Widened to unsigned so that a failure prints a number instead of a character.
        EXPECT_EQ(unsigned{ParseByteText(upper)}, value) << upper;
        EXPECT_EQ(unsigned{ParseByteText(lower)}, value) << lower;
    }
}

TEST(PaletteSlots, CaptionsAndOffsetsInPageOrder)
{
    // The space before "Saffron City" belongs to the caption and shows up again in the error texts
    // below.
    const char *captions[] = {"Routes",   "Pallet",   "Viridian",   "Pewter",
                              "Cerulean", "Lavender", "Vermillion", "Celadon",
                              "Fuschia",  "Cinnibar", "Indigo",     " Saffron City"};
    ASSERT_EQ(PaletteSlots.size(), 12u);
    for (std::size_t k = 0; k < PaletteSlots.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(std::string(PaletteSlots[k].caption), captions[k]);
        // The slots lie back to back, eight bytes each: slot 1 at 0x72668, slot 11 at 0x726B8.
        EXPECT_EQ(PaletteSlots[k].offset, 0x72660u + 8 * k);
    }
    EXPECT_EQ(PaletteSlots.back().offset + PaletteSlotSize, TableEnd);
}

TEST(WritePalette, PalletExampleGivesItsBytes)
{
    TRomImage image = imageOfSize(TableEnd);
    WritePalette(image, PaletteSlots[1], {"1F", "00", "E0", "03", "00", "7C", "FF", "7F"});
    const std::vector<std::uint8_t> expected = {0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C, 0xFF, 0x7F};
    EXPECT_EQ(
        std::vector<std::uint8_t>(image.bytes.begin() + 0x72668, image.bytes.begin() + 0x72670),
        expected);
}

// Each slot's write changes exactly its eight bytes, and writing it again changes nothing.
TEST(WritePalette, ChangesExactlyTheSlotsEightBytes)
{
    // The 100 bytes after the table give an overrun from the last slot a place where the
    // comparison can see it.
    const TRomImage original = imageOfSize(TableEnd + 100);
    for (const TPaletteSlot &slot : PaletteSlots) {
        SCOPED_TRACE(slot.caption);
        TRomImage image = original;
        // Mixed case and the three digits of "0a4" check that the spelling of a text does not
        // change the byte stored.
        const PaletteTexts texts = {"a0", "A1", "a2", "03", "0a4", "A5", "a6", "A7"};
        WritePalette(image, slot, texts);
        TRomImage expected = original;
        const std::uint8_t bytes[] = {0xA0, 0xA1, 0xA2, 0x03, 0xA4, 0xA5, 0xA6, 0xA7};
        for (std::size_t i = 0; i < PaletteSlotSize; ++i)
            expected.bytes[slot.offset + i] = bytes[i];
        EXPECT_EQ(image.bytes, expected.bytes);
        EXPECT_EQ(image.length, original.length);
        WritePalette(image, slot, texts);
        EXPECT_EQ(image.bytes, expected.bytes);
    }
}

TEST(WritePalette, RefusedTextAnywhereChangesNoByte)
{
    const TRomImage original = imageOfSize(TableEnd);
    for (std::size_t bad = 0; bad < PaletteSlotSize; ++bad) {
        SCOPED_TRACE(bad);
        PaletteTexts texts = {"11", "22", "33", "44", "55", "66", "77", "88"};
        // Even places get a value too large for a byte and odd places an empty text, so both kinds
        // of refusal are tried at several positions.
        texts[bad] = bad % 2 ? "" : "1FF";
        if (bad + 1 < PaletteSlotSize)
            texts[bad + 1] = "zz"; // a later refusal must not be the one reported
        TRomImage image = original;
        try {
            WritePalette(image, PaletteSlots[1], texts);
            ADD_FAILURE() << "the write was accepted";
        } catch (const ConvertError &e) {
            EXPECT_EQ(std::string(e.what()), bad % 2 ? "'$' is not a valid integer value"
                                                     : "'$1FF' is not a valid byte value");
        }
        // The texts before the bad one are valid. With bad = 3, a write that stored bytes while
        // parsing would already have changed three of them, so the texts must all be parsed before
        // the first byte is stored.
        EXPECT_EQ(image.bytes, original.bytes);
    }
}

TEST(WritePalette, ImageTooShortChangesNothing)
{
    const PaletteTexts texts = {"11", "22", "33", "44", "55", "66", "77", "88"};
    // The size needed is the slot's offset plus 8: 468576 + 8 = 468584 for slot 0. The last two
    // rows are one byte short of their slot's end.
    const struct {
        std::size_t size;
        std::size_t slot;
        const char *message;
        bool loaded; // an empty file that was opened, not the absence of one
    } rows[] = {
        {0, 0, "No cartridge image is open"},
        {0, 11, "No cartridge image is open"},
        {0, 0,
         "The cartridge image is empty and too small for the palette \"Routes\": it has 0 bytes, "
         "the palette needs 468584",
         true},
        {0, 11,
         "The cartridge image is empty and too small for the palette \" Saffron City\": it has 0 "
         "bytes, the palette needs 468672",
         true},
        {100, 0,
         "The cartridge image is too small for the palette \"Routes\": it has 100 bytes, the "
         "palette needs 468584"},
        {TableEnd - 1, 11,
         "The cartridge image is too small for the palette \" Saffron City\": it has 468671 "
         "bytes, the palette needs 468672"},
        {0x72668 + 7, 1,
         "The cartridge image is too small for the palette \"Pallet\": it has 468591 bytes, the "
         "palette needs 468592"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.message);
        TRomImage original = imageOfSize(row.size);
        // Rows that omit the flag set it to false. Images with some bytes still get the size
        // message then, so in this table the flag only changes the message for an image of zero
        // bytes.
        original.loaded = row.loaded;
        TRomImage image = original;
        try {
            WritePalette(image, PaletteSlots[row.slot], texts);
            ADD_FAILURE() << "the write was accepted";
        } catch (const PaletteError &e) {
            EXPECT_EQ(std::string(e.what()), row.message);
        }
        // Reading must refuse the same image with the same message as writing.
        try {
            ReadPalette(image, PaletteSlots[row.slot]);
            ADD_FAILURE() << "the read was accepted";
        } catch (const PaletteError &e) {
            EXPECT_EQ(std::string(e.what()), row.message);
        }
        EXPECT_EQ(image.bytes, original.bytes);
        EXPECT_EQ(image.length, original.length);
    }
    // The least length that holds the last slot is enough.
    TRomImage image = imageOfSize(TableEnd);
    EXPECT_NO_THROW(WritePalette(image, PaletteSlots[11], texts));
}

// What a write puts into any slot reads back as it was, and no neighbour's bytes leak in.
TEST(ReadPalette, ReadsBackEverySlotAfterAWrite)
{
    TRomImage image = imageOfSize(0x80000);
    for (std::size_t k = 0; k < PaletteSlots.size(); ++k) {
        SCOPED_TRACE(PaletteSlots[k].caption);
        const PaletteBytes before = ReadPalette(image, PaletteSlots[k]);
        for (std::size_t i = 0; i < PaletteSlotSize; ++i)
            EXPECT_EQ(before[i], image.bytes[PaletteSlots[k].offset + i]);

        PaletteBytes bytes;
        // Gives each slot its own range of values: slot 0 gets 0xF0 to 0xF7, slot 11 gets 0x40 to
        // 0x47.
        for (std::size_t i = 0; i < PaletteSlotSize; ++i)
            bytes[i] = static_cast<std::uint8_t>(0xF0 - 16 * k + i);
        WritePaletteBytes(image, PaletteSlots[k], bytes);
        EXPECT_EQ(ReadPalette(image, PaletteSlots[k]), bytes);

        const PaletteTexts texts = {"1F", "00", "e0", "03", "0", "7C", "FF", "7f"};
        WritePalette(image, PaletteSlots[k], texts);
        const PaletteBytes parsed = {0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C, 0xFF, 0x7F};
        EXPECT_EQ(ReadPalette(image, PaletteSlots[k]), parsed);
    }
    // Every slot written with bytes of its own: each reads back its own, none a neighbour's.
    auto own = [](std::size_t k) {
        PaletteBytes bytes;
        for (std::size_t i = 0; i < PaletteSlotSize; ++i)
            bytes[i] = static_cast<std::uint8_t>(k * PaletteSlotSize + i);
        return bytes;
    };
    // All slots are written before the first is read back; otherwise damage done to an earlier
    // slot by a later write would go unseen.
    for (std::size_t k = 0; k < PaletteSlots.size(); ++k)
        WritePaletteBytes(image, PaletteSlots[k], own(k));
    for (std::size_t k = 0; k < PaletteSlots.size(); ++k)
        EXPECT_EQ(ReadPalette(image, PaletteSlots[k]), own(k));
}

TEST(ReadPalette, RefusesAnImageThatCannotHoldTheSlot)
{
    const struct {
        std::size_t size;
        std::size_t slot;
        const char *message;
    } rows[] = {
        {0, 0, "No cartridge image is open"},
        {0, 11, "No cartridge image is open"},
        {100, 0,
         "The cartridge image is too small for the palette \"Routes\": it has 100 bytes, the "
         "palette needs 468584"},
        {TableEnd - 1, 11,
         "The cartridge image is too small for the palette \" Saffron City\": it has 468671 "
         "bytes, the palette needs 468672"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.message);
        const TRomImage image = imageOfSize(row.size);
        try {
            ReadPalette(image, PaletteSlots[row.slot]);
            ADD_FAILURE() << "the read was accepted";
        } catch (const PaletteError &e) {
            EXPECT_EQ(std::string(e.what()), row.message);
        }
    }
    // The least length that holds the last slot is enough, and its last byte is read.
    const TRomImage image = imageOfSize(TableEnd);
    // Index 7 of the last slot is offset 0x726BF, the final byte of the image.
    EXPECT_EQ(ReadPalette(image, PaletteSlots[11])[7], image.bytes[TableEnd - 1]);
}

} // namespace
