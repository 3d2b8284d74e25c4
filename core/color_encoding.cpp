#include "color_encoding.h"

#include <cstdio>

namespace {

// Two's complement wrap-around, as 32-bit machine arithmetic gives, without signed overflow.
std::int32_t wrap(std::int64_t value)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

} // namespace

std::int32_t EncodeColorWord(std::int32_t r, std::int32_t g, std::int32_t b)
{
    // Division truncates toward zero, and the parts are added, not or-ed.
    return wrap(std::int64_t{r / 8} + std::int64_t{g / 8} * 32 + std::int64_t{b / 8} * 1024);
}

std::string ColorWordHex(std::int32_t word)
{
    char digits[9];
    std::snprintf(digits, sizeof digits, "%04X", static_cast<std::uint32_t>(word));
    return digits;
}

ColorHexPair SplitColorHex(const std::string &text)
{
    auto part = [&text](std::size_t from) {
        return from < text.size() ? text.substr(from, 2) : std::string();
    };
    return {part(0), part(2)};
}

std::uint32_t SwatchColor(std::int32_t r, std::int32_t g, std::int32_t b)
{
    return static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) |
           (static_cast<std::uint32_t>(b) << 16);
}

DecodedColor DecodeColorWord(std::uint16_t word)
{
    return {word & 0x1F, (word >> 5) & 0x1F, (word >> 10) & 0x1F, (word & 0x8000) != 0};
}
