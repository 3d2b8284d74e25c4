#include "bare_core.h"
#include "play_test_rom.h"

#include "palette.h"
#include "rom_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// mGBA widens each 5-bit channel to 8 bits by repeating its top bits: (c << 3) | (c >> 2).
std::uint32_t Expected(std::uint16_t color)
{
    auto widen = [](std::uint32_t c) { return (c << 3) | (c >> 2); };
    return widen(color & 0x1F) | widen((color >> 5) & 0x1F) << 8 |
           widen((color >> 10) & 0x1F) << 16;
}

void SetSlot(std::vector<std::uint8_t> &image, const std::uint16_t (&colors)[4])
{
    for (int k = 0; k < 4; ++k) {
        image[PlayRomSlotOffset + 2 * k] = std::uint8_t(colors[k] & 0xFF);
        image[PlayRomSlotOffset + 2 * k + 1] = std::uint8_t(colors[k] >> 8);
    }
}

// Every pixel of stripe k is colour k: a stray tile or a shifted column fails.
void ExpectStripes(const TBareCore &core, const std::uint16_t (&colors)[4])
{
    for (int y = 0; y < PlayRomStripeHeight; ++y)
        for (int x = 0; x < TBareCore::Width; ++x) {
            const int k = x / PlayRomStripeWidth;
            ASSERT_EQ(core.Pixel(x, y), Expected(colors[k]))
                << "pixel " << x << "," << y << " of stripe " << k << ", colour " << std::hex
                << colors[k];
        }
}

void ExpectKeys(const TBareCore &core, std::uint32_t keys)
{
    for (int y = PlayRomKeyRowTop; y < TBareCore::Height; ++y)
        for (int x = 0; x < TBareCore::Width; ++x) {
            const int n = x / PlayRomKeyWidth;
            const bool down = n < 8 && (keys >> n & 1);
            ASSERT_EQ(core.Pixel(x, y), Expected(down ? PlayRomKeyDownColor : PlayRomKeyUpColor))
                << "pixel " << x << "," << y << " with keys " << std::hex << keys;
        }
}

const std::uint8_t FirstSlot[8] = {0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C, 0xFF, 0x7F};

} // namespace

TEST(PlayTestRom, HeaderIsValidAndTheSlotIsTheFirstPaletteSlot)
{
    const std::vector<std::uint8_t> image = MakePlayTestRom(FirstSlot);
    EXPECT_EQ(PlayRomSlotOffset, PaletteSlots[0].offset);
    EXPECT_EQ(0, std::memcmp(&image[PlayRomSlotOffset], FirstSlot, 8));
    const TRomHeader header = ReadRomHeader(image);
    EXPECT_EQ(header.colorFlag, 0xC0);
    EXPECT_EQ(header.romSize, image.size());
    EXPECT_EQ(header.storedHeaderChecksum, header.headerChecksum);
    EXPECT_EQ(header.storedGlobalChecksum, header.globalChecksum);
    EXPECT_EQ(image[0x147], 0x19);
    // 0x72660 lies in bank 0x1C at 0x6660, which the program selects.
    EXPECT_EQ(PlayRomSlotOffset / 0x4000, 0x1Cu);
    EXPECT_EQ(0x4000 + PlayRomSlotOffset % 0x4000, 0x6660u);
}

TEST(BareCore, StripesShowTheSlotOnTheFirstFrameAfterEachChange)
{
    std::vector<std::uint8_t> image = MakePlayTestRom(FirstSlot);
    TBareCore core(image.data(), image.size());
    core.RunFrames(3);
    ExpectStripes(core, {0x001F, 0x03E0, 0x7C00, 0x7FFF});
    // Every 5-bit level of each channel alone and of grey, one frame after the write.
    for (std::uint16_t v = 0; v < 32; ++v) {
        const std::uint16_t colors[4] = {v, std::uint16_t(v << 5), std::uint16_t(v << 10),
                                         std::uint16_t(v | v << 5 | v << 10)};
        SetSlot(image, colors);
        core.RunFrames(1);
        ExpectStripes(core, colors);
    }
    // The high bit of each word is not colour.
    SetSlot(image, {0x8000, 0xFFFF, 0x9234, 0x0421});
    core.RunFrames(1);
    ExpectStripes(core, {0x0000, 0x7FFF, 0x1234, 0x0421});
}

TEST(BareCore, KeysReachTheGame)
{
    std::vector<std::uint8_t> image = MakePlayTestRom(FirstSlot);
    TBareCore core(image.data(), image.size());
    core.RunFrames(3);
    ExpectKeys(core, 0);
    // Keys as set and as the game reads them. mGBA drops a pair of opposing directions (Right
    // with Left, Up with Down) as the hardware cannot report it.
    const struct {
        std::uint32_t set, seen;
    } cases[] = {{0x01, 0x01}, {0x02, 0x02}, {0x04, 0x04}, {0x08, 0x08}, {0x10, 0x10},
                 {0x20, 0x20}, {0x40, 0x40}, {0x80, 0x80}, {0x11, 0x11}, {0x82, 0x82},
                 {0x0F, 0x0F}, {0x50, 0x50}, {0xA5, 0xA5}, {0x30, 0x00}, {0xC0, 0x00},
                 {0x3A, 0x0A}, {0xFF, 0x0F}, {0x00, 0x00}};
    for (const auto &c : cases) {
        core.SetKeys(c.set);
        core.RunFrames(2);
        ExpectKeys(core, c.seen);
        ExpectStripes(core, {0x001F, 0x03E0, 0x7C00, 0x7FFF});
    }
}

TEST(BareCore, ResetRestartsTheGameOnTheImageAsItStands)
{
    std::vector<std::uint8_t> image = MakePlayTestRom(FirstSlot);
    TBareCore core(image.data(), image.size());
    core.RunFrames(3);
    SetSlot(image, {0x1111, 0x2222, 0x3333, 0x4444});
    core.Reset();
    core.RunFrames(3);
    ExpectStripes(core, {0x1111, 0x2222, 0x3333, 0x4444});
}

TEST(BareCore, RefusesAnImageWithoutTheHeaderLogo)
{
    std::vector<std::uint8_t> image = MakePlayTestRom(FirstSlot);
    image[0x104] ^= 0xFF;
    EXPECT_THROW(TBareCore(image.data(), image.size()), std::runtime_error);
    std::vector<std::uint8_t> tiny(0x100, 0);
    EXPECT_THROW(TBareCore(tiny.data(), tiny.size()), std::runtime_error);
}

TEST(BareCore, AMinuteOfPlayKeepsFollowingTheSlotAndTheKeys)
{
    std::vector<std::uint8_t> image = MakePlayTestRom(FirstSlot);
    TBareCore core(image.data(), image.size());
    // The buttons count up; the directions never oppose, which the game would not see.
    auto keys = [](int frame) {
        const std::uint32_t directions[] = {0x00, 0x10, 0x40, 0xA0};
        return std::uint32_t(frame % 16) | directions[frame / 16 % 4];
    };
    const std::uint32_t start = core.FrameCounter();
    for (int frame = 0; frame < 3584; ++frame) {
        const std::uint16_t v = std::uint16_t(frame * 37 % 0x8000);
        SetSlot(image, {v, std::uint16_t(0x7FFF - v), std::uint16_t(v ^ 0x1234), 0});
        core.SetKeys(keys(frame));
        core.RunFrames(1);
    }
    EXPECT_EQ(core.FrameCounter() - start, 3584u);
    const std::uint16_t v = std::uint16_t(3583 * 37 % 0x8000);
    ExpectStripes(core, {v, std::uint16_t(0x7FFF - v), std::uint16_t(v ^ 0x1234), 0});
    ExpectKeys(core, keys(3583));
}
