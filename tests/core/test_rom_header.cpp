/*
 * Tests reading, reporting and repairing the header of a ROM image. The cartridge helper builds a
 * valid 64 KiB image with its own checksum sums, and each test changes chosen bytes and compares
 * what ReadRomHeader, RomHeaderLines and FixGlobalChecksum make of it. Images too short for a
 * header must throw RomHeaderError.
 */
#include "rom_header.h"

#include <gtest/gtest.h>

#include <cstring>

using Bytes = std::vector<std::uint8_t>;

namespace {

// A 64 KiB image with a header whose checksums are right, worked out here by sums.
Bytes cartridge(std::uint8_t colorFlag = 0x80)
{
    // The order matters: title, flag and size byte come first because the header checksum covers
    // them, and the global checksum comes last because it covers the header checksum too.
    Bytes rom(0x10000);
    for (std::size_t i = 0; i < rom.size(); ++i)
        rom[i] = static_cast<std::uint8_t>(i * 13 + 7);
    std::memset(&rom[0x134], 0, 16);
    std::memcpy(&rom[0x134], "TINTORA TEST", 12);
    rom[0x143] = colorFlag;
    rom[0x148] = 0x01; // 64 KiB
    unsigned sum = 0;
    for (std::size_t a = 0x134; a <= 0x14C; ++a)
        sum += rom[a];
    // x = x - b - 1 over 25 bytes is -(sum + 25).
    rom[0x14D] = static_cast<std::uint8_t>(0u - (sum + 25));
    unsigned total = 0;
    // The sum leaves out its own two bytes and keeps the low 16 bits, stored high byte first.
    for (std::size_t i = 0; i < rom.size(); ++i)
        if (i != 0x14E && i != 0x14F)
            total += rom[i];
    rom[0x14E] = static_cast<std::uint8_t>(total >> 8);
    rom[0x14F] = static_cast<std::uint8_t>(total);
    return rom;
}

} // namespace

TEST(RomHeader, ReadsTheFactsOfAGoodHeader)
{
    const Bytes rom = cartridge();
    const TRomHeader h = ReadRomHeader(rom);
    EXPECT_EQ(h.title, "TINTORA TEST");
    EXPECT_EQ(h.colorFlag, 0x80);
    EXPECT_EQ(h.romSizeCode, 1);
    EXPECT_EQ(h.romSize, 0x10000u);
    EXPECT_EQ(h.fileSize, 0x10000u);
    EXPECT_EQ(h.headerChecksum, h.storedHeaderChecksum);
    EXPECT_EQ(h.globalChecksum, h.storedGlobalChecksum);
    EXPECT_EQ(RomHeaderLines(h), (std::vector<std::string>{
                                     "title: TINTORA TEST",
                                     "colour flag: 0x80 (colour, also runs on the original)",
                                     "rom size: 0x01 (64 KiB), file 64 KiB (matches)",
                                     "header checksum: ok",
                                     "global checksum: ok",
                                 }));
}

TEST(RomHeader, ReportsBadChecksumsWithBothValues)
{
    Bytes rom = cartridge(0xC0);
    const std::uint8_t header = rom[0x14D];
    const std::uint16_t global = static_cast<std::uint16_t>(rom[0x14E] << 8 | rom[0x14F]);
    // The first letter T is 0x54 and becomes 0x55, one more. The header checksum subtracts its
    // bytes and so falls by 1, while the global sum rises by 1, plus 0x10 for the appended byte.
    rom[0x134] ^= 0x01;  // in both sums
    rom.push_back(0x10); // the file no longer matches its size byte
    const std::vector<std::string> lines = RomHeaderLines(ReadRomHeader(rom));
    char expectedHeader[64], expectedGlobal[64];
    std::snprintf(expectedHeader, sizeof expectedHeader,
                  "header checksum: bad (stored %02X, computed %02X)", header,
                  static_cast<std::uint8_t>(header + ((rom[0x134] & 1) ? -1 : 1)));
    const unsigned newGlobal =
        static_cast<std::uint16_t>(global + 0x10 + ((rom[0x134] & 1) ? 1 : -1));
    std::snprintf(expectedGlobal, sizeof expectedGlobal,
                  "global checksum: bad (stored %04X, computed %04X)", global, newGlobal);
    EXPECT_EQ(lines[1], "colour flag: 0xC0 (colour only)");
    EXPECT_EQ(lines[2], "rom size: 0x01 (64 KiB), file 65537 bytes (differs)");
    EXPECT_EQ(lines[3], expectedHeader);
    EXPECT_EQ(lines[4], expectedGlobal);
}

TEST(RomHeader, FixingTheGlobalChecksumTouchesOnlyItsTwoBytes)
{
    Bytes rom = cartridge();
    const Bytes good = rom;
    rom[0x14E] = 0;
    rom[0x14F] = 0;
    rom[0x9000] ^= 0xFF;
    Bytes expected = rom;
    FixGlobalChecksum(rom);
    EXPECT_EQ(RomHeaderLines(ReadRomHeader(rom))[4], "global checksum: ok");
    // Taking over the two repaired bytes makes the comparison fail if any other byte was written.
    expected[0x14E] = rom[0x14E];
    expected[0x14F] = rom[0x14F];
    EXPECT_EQ(rom, expected);
    // The header checksum covers no byte the fix writes.
    EXPECT_EQ(HeaderChecksum(rom), HeaderChecksum(good));
    // Undoing the change gives back the original checksum.
    rom[0x9000] ^= 0xFF;
    FixGlobalChecksum(rom);
    EXPECT_EQ(rom, good);
}

TEST(RomHeader, TitleAndSizeEdgeCases)
{
    Bytes rom = cartridge(0x00);
    // The sixteenth letter, P, lands on the flag byte as 0x50. Its high bit is clear, so it counts
    // as part of the title.
    std::memcpy(&rom[0x134], "ABCDEFGHIJKLMNOP", 16); // 16 characters where there is no flag
    rom[0x148] = 0x09;
    TRomHeader h = ReadRomHeader(rom);
    EXPECT_EQ(h.title, "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(RomHeaderLines(h)[1], "colour flag: 0x50 (no colour)");
    EXPECT_EQ(RomHeaderLines(h)[2], "rom size: 0x09 (unknown), file 64 KiB");
    // With a flag set the title shrinks to 15 characters and loses the P. The unprintable byte
    // that replaces the C is shown as a question mark.
    rom[0x143] = 0x80;
    rom[0x136] = 0x01;
    EXPECT_EQ(ReadRomHeader(rom).title, "AB?DEFGHIJKLMNO");
    rom[0x148] = 0x08;
    EXPECT_EQ(ReadRomHeader(rom).romSize, 8u << 20);
}

TEST(RomHeader, ImageWithoutAHeaderIsRefused)
{
    // The header's last byte is at 0x14F, so 0x14F bytes are one too few and 0x150 are enough. The
    // all-zero image has a wrong header checksum, which is reported but does not throw.
    for (std::size_t size : {0u, 0x100u, 0x14Fu}) {
        Bytes rom(size, 0);
        EXPECT_THROW(ReadRomHeader(rom), RomHeaderError) << size;
        EXPECT_THROW(FixGlobalChecksum(rom), RomHeaderError) << size;
    }
    EXPECT_NO_THROW(ReadRomHeader(Bytes(0x150, 0)));
}
