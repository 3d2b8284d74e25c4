#pragma once

#include <cstdint>
#include <string>

// The rule for a palette field's text, written out plainly and apart from the parser it checks:
// one or more hex digits (leading zeros allowed, any count) whose value is at most FF. A text of
// hex digits that fits 32 bits but is above FF is "not a valid byte value"; anything else is
// "not a valid integer value". The message shows the text with its "$" in front.
struct ByteTextVerdict {
    bool accepted;
    std::uint8_t value;
    std::string message;
};

inline ByteTextVerdict ExpectedByteText(const std::string &text)
{
    const std::string digits = "0123456789abcdefABCDEF";
    const std::string shown = "'$" + text + "'";
    const ByteTextVerdict notInteger{false, 0, shown + " is not a valid integer value"};
    if (text.empty() || text.find_first_not_of(digits) != std::string::npos)
        return notInteger;
    const std::size_t first = text.find_first_not_of('0');
    const std::string significant = first == std::string::npos ? "" : text.substr(first);
    if (significant.size() > 8)
        return notInteger;
    const unsigned long value = significant.empty() ? 0 : std::stoul(significant, nullptr, 16);
    if (value > 0xFF)
        return {false, 0, shown + " is not a valid byte value"};
    return {true, static_cast<std::uint8_t>(value), ""};
}
