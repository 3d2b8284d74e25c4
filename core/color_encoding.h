#pragma once

#include <cstdint>
#include <string>
#include <utility>

// 15-bit colour word: red in bits 0-4, green 5-9, blue 10-14, from channel values 0 to 248.
// Channels outside that range are not refused: their parts add up with two's complement
// wrap-around, as the colour window may hold such a value for a moment.
std::int32_t EncodeColorWord(std::int32_t r, std::int32_t g, std::int32_t b);

// A 5-bit channel as the 8-bit value written to files other tools read: bit replication
// (31 -> 255).
constexpr int ExpandChannel(int value)
{
    return (value << 3) | (value >> 2);
}

// An 8-bit value that comes in (pasted, typed in the tool, read from a palette file) as a 5-bit
// channel: its top five bits. The one rule under which both the colour window's 8 * x and the
// replicated value of x come back to x, so a colour reads back to the same word everywhere.
constexpr int ChannelFromByte(int value)
{
    return value >> 3;
}

// Upper-case hex, at least four digits; a negative word as its eight-digit two's complement.
std::string ColorWordHex(std::int32_t word);

struct ColorHexPair {
    std::string high; // characters 1 and 2 of the word text
    std::string low;  // characters 3 and 4
};
ColorHexPair SplitColorHex(const std::string &text);

// Screen colour 0x00BBGGRR from the channel values as they stand (not divided by 8).
std::uint32_t SwatchColor(std::int32_t r, std::int32_t g, std::int32_t b);

// A stored colour word split into its 5-bit channels (0 to 31); bit 15 is not part of the
// colour, only reported.
struct DecodedColor {
    int r = 0;
    int g = 0;
    int b = 0;
    bool bit15 = false;
};
DecodedColor DecodeColorWord(std::uint16_t word);
