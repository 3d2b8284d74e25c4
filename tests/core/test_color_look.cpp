#include "color_encoding.h"
#include "color_look.h"

#include <gtest/gtest.h>

#include <array>
#include <tuple>

namespace {

// The handheld screen's curve, written out here apart from the program's table.
const int Curve[32] = {0,   6,   12,  20,  28,  36,  45,  56,  66,  76,  88,
                       100, 113, 125, 137, 149, 161, 172, 182, 192, 202, 210,
                       218, 225, 232, 238, 243, 247, 250, 252, 254, 255};

std::tuple<int, int, int> rgb(const ScreenColor &c)
{
    return {c.r, c.g, c.b};
}

// Every one of the 32768 channel triples, in each look, against the look's formula.
TEST(ColorLook, EveryChannelTripleInEachLook)
{
    for (int r = 0; r < 32; ++r)
        for (int g = 0; g < 32; ++g)
            for (int b = 0; b < 32; ++b) {
                SCOPED_TRACE(testing::Message() << r << ", " << g << ", " << b);
                ASSERT_EQ(rgb(LookColor(ColorLook::ColoursAsStored, r, g, b)),
                          std::make_tuple(r * 8, g * 8, b * 8));
                ASSERT_EQ(rgb(LookColor(ColorLook::ScreenCurve, r, g, b)),
                          std::make_tuple(Curve[r], Curve[g], Curve[b]));
                ASSERT_EQ(rgb(LookColor(ColorLook::ScreenColours, r, g, b)),
                          std::make_tuple((13 * r + 2 * g + b) / 2, (3 * g + b) * 2,
                                          (3 * r + 2 * g + 11 * b) / 2));
            }
}

TEST(ColorLook, FixedPointsOfEachLook)
{
    const struct {
        ColorLook look;
        int r, g, b;
        std::tuple<int, int, int> shown;
    } rows[] = {
        {ColorLook::ColoursAsStored, 31, 31, 31, {248, 248, 248}},
        {ColorLook::ScreenCurve, 31, 31, 31, {255, 255, 255}},
        {ColorLook::ScreenColours, 31, 31, 31, {248, 248, 248}},
        {ColorLook::ScreenColours, 31, 0, 0, {201, 0, 46}},
        {ColorLook::ScreenColours, 0, 31, 0, {31, 186, 31}},
        {ColorLook::ScreenColours, 0, 0, 31, {15, 62, 170}},
        {ColorLook::ScreenCurve, 1, 16, 30, {6, 161, 254}},
        // Only the low five bits of a channel count (a word's bit 15 may come along).
        {ColorLook::ScreenCurve, 0x21, 0x30, 0x3E, {6, 161, 254}},
        {ColorLook::ScreenColours, 0, 0x3F, 0, {31, 186, 31}},
        {ColorLook::ScreenColours, 0x20, 0, 0x1F, {15, 62, 170}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message()
                     << int(row.look) << ": " << row.r << ", " << row.g << ", " << row.b);
        EXPECT_EQ(rgb(LookColor(row.look, row.r, row.g, row.b)), row.shown);
    }
}

// As stored, a colour looks as the colour window's swatch shows the channel values that give
// its word.
TEST(ColorLook, AsStoredMatchesTheColourWindowSwatch)
{
    for (int v = 0; v < 32; ++v) {
        const std::uint32_t swatch =
            SwatchColor(v * 8, 0, 0) | SwatchColor(0, v * 8, 0) | SwatchColor(0, 0, v * 8);
        const ScreenColor shown = LookColor(ColorLook::ColoursAsStored, v, v, v);
        EXPECT_EQ(swatch, std::uint32_t(shown.r) | std::uint32_t(shown.g) << 8 |
                              std::uint32_t(shown.b) << 16);
    }
}

} // namespace
