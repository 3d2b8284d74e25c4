/*
 * Checks how colour channels become palette words and how words become channels and hex texts.
 * Channels go through EncodeColorWord, the word through ColorWordHex, and SplitColorHex cuts that
 * text into two byte texts, which ParseByteText reads back as a palette page would. A table pins
 * inputs outside 0 to 248, while loops cover the regular steps and the words up to 0x7FFF. The
 * tests share no state, so their order does not matter.
 */
#include "color_encoding.h"

#include "palette.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

TEST(ColorEncoding, TableRowsIncludingOutOfRangeChannels)
{
    // Red counts 1 per step of 8, green 32 and blue 1024. {7, 15, 23} gives 0 + 1 * 32 + 2 * 1024
    // = 0x0820.
    const struct {
        std::int32_t r, g, b;
        // Signed, because a negative channel gives a negative word: -8 in red gives -1, whose text
        // has eight digits instead of four.
        std::int32_t word;
        const char *text, *high, *low;
    } rows[] = {
        {0, 0, 0, 0x0000, "0000", "00", "00"},
        {248, 0, 0, 0x001F, "001F", "00", "1F"},
        {0, 248, 0, 0x03E0, "03E0", "03", "E0"},
        {0, 0, 248, 0x7C00, "7C00", "7C", "00"},
        {248, 248, 248, 0x7FFF, "7FFF", "7F", "FF"},
        {7, 15, 23, 0x0820, "0820", "08", "20"},
        {247, 247, 247, 0x7BDE, "7BDE", "7B", "DE"},
        {-7, 0, 0, 0x0000, "0000", "00", "00"},  // truncates toward zero
        {256, 0, 0, 0x0020, "0020", "00", "20"}, // spills into green
        {0, 0, 256, 0x8000, "8000", "80", "00"},
        {8 * 2048, 0, 0, 0x0800, "0800", "08", "00"},
        {0, 0, 8 * 64, 0x10000, "10000", "10", "00"}, // a fifth digit is kept
        {-8, 0, 0, -1, "FFFFFFFF", "FF", "FF"},
        {0, -8, 0, -32, "FFFFFFE0", "FF", "FF"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.r << ", " << row.g << ", " << row.b);
        const std::int32_t word = EncodeColorWord(row.r, row.g, row.b);
        EXPECT_EQ(word, row.word);
        EXPECT_EQ(ColorWordHex(word), row.text);
        const ColorHexPair pair = SplitColorHex(ColorWordHex(word));
        EXPECT_EQ(pair.high, row.high);
        EXPECT_EQ(pair.low, row.low);
    }
}

// Every channel step of the colour window: the word's fields, and texts that a palette page
// turns back into the word's two bytes, low byte first.
TEST(ColorEncoding, EveryChannelStepRoundTripsThroughTheByteTexts)
{
    // 32 steps per channel make 32768 triples, so the checks inside are ASSERTs, which stop at the
    // first failure instead of repeating it thousands of times.
    for (std::int32_t r = 0; r <= 248; r += 8)
        for (std::int32_t g = 0; g <= 248; g += 8)
            for (std::int32_t b = 0; b <= 248; b += 8) {
                const std::int32_t word = EncodeColorWord(r, g, b);
                ASSERT_EQ(word & 0x1F, r / 8);
                ASSERT_EQ((word >> 5) & 0x1F, g / 8);
                ASSERT_EQ((word >> 10) & 0x1F, b / 8);
                // Blue is the top field and reaches at most 31 << 10 = 0x7C00, so no channel in
                // range may touch bit 15.
                ASSERT_EQ(word >> 15, 0);
                // Values between the steps give the word of the step below.
                ASSERT_EQ(EncodeColorWord(r + 7, g + 7, b + 7), word);

                const std::string text = ColorWordHex(word);
                ASSERT_EQ(text.size(), 4u) << text;
                const ColorHexPair pair = SplitColorHex(text);
                ASSERT_EQ(pair.low.size(), 2u);
                ASSERT_EQ(pair.high.size(), 2u);
                ASSERT_EQ(ParseByteText(pair.low), word & 0xFF) << text;
                ASSERT_EQ(ParseByteText(pair.high), word >> 8) << text;
            }
}

TEST(ColorEncoding, SplitIgnoresCharactersAfterTheFourth)
{
    const ColorHexPair pair = SplitColorHex("12345678");
    EXPECT_EQ(pair.high, "12");
    EXPECT_EQ(pair.low, "34");
}

TEST(ColorEncoding, SwatchKeepsChannelsAsEntered)
{
    const struct {
        std::int32_t r, g, b;
        // Red lies in the low byte and blue in the third: 7, 15, 23 gives 0x170F07. Nothing is
        // rounded to a step of 8, unlike in the word.
        std::uint32_t colour;
    } rows[] = {
        {248, 0, 0, 0x0000F8}, {0, 248, 0, 0x00F800}, {0, 0, 248, 0xF80000},
        {7, 15, 23, 0x170F07}, {0, 0, 0, 0x000000},   {248, 248, 248, 0xF8F8F8},
    };
    for (const auto &row : rows)
        EXPECT_EQ(SwatchColor(row.r, row.g, row.b), row.colour)
            << row.r << ", " << row.g << ", " << row.b;
}

} // namespace

// Every stored word splits into channels that the colour window encodes back to the same word;
// bit 15 changes no channel and is only reported.
TEST(ColorEncoding, EveryWordDecodesAndEncodesBack)
{
    for (int word = 0; word <= 0x7FFF; ++word) {
        SCOPED_TRACE(word);
        const DecodedColor plain = DecodeColorWord(static_cast<std::uint16_t>(word));
        ASSERT_FALSE(plain.bit15);
        ASSERT_GE(plain.r, 0);
        ASSERT_LE(plain.r, 31);
        ASSERT_GE(plain.g, 0);
        ASSERT_LE(plain.g, 31);
        ASSERT_GE(plain.b, 0);
        ASSERT_LE(plain.b, 31);
        // Decoded channels are 0 to 31 and the encoder divides by 8, so they are multiplied by 8
        // first; 31 becomes 248 and comes back as 31.
        ASSERT_EQ(EncodeColorWord(plain.r * 8, plain.g * 8, plain.b * 8), word);

        const DecodedColor high = DecodeColorWord(static_cast<std::uint16_t>(word | 0x8000));
        ASSERT_TRUE(high.bit15);
        // The ties leave bit15 out, the one field that must differ between the two results.
        ASSERT_EQ(std::tie(high.r, high.g, high.b), std::tie(plain.r, plain.g, plain.b));
    }
    const DecodedColor red = DecodeColorWord(0x001F), green = DecodeColorWord(0x03E0),
                       blue = DecodeColorWord(0x7C00);
    EXPECT_EQ(std::tie(red.r, red.g, red.b), std::make_tuple(31, 0, 0));
    EXPECT_EQ(std::tie(green.r, green.g, green.b), std::make_tuple(0, 31, 0));
    EXPECT_EQ(std::tie(blue.r, blue.g, blue.b), std::make_tuple(0, 0, 31));
}
