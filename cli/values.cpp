/*
 * Turns command-line text into a palette slot or a 15-bit colour word, and throws a ValueError
 * quoting the text when no accepted form fits. ParseSlot folds both the text and each caption
 * before comparing them, and returns a reference into PaletteSlots, not a copy. ParseColor reads
 * its digits through hexValue, whose -1 it turns into the error.
 */
#include "values.h"

#include "color_encoding.h"
#include "palette.h"

namespace {

std::string folded(const std::string &text)
{
    std::size_t first = text.find_first_not_of(" \t");
    std::size_t last = text.find_last_not_of(" \t");
    // Text of blanks alone has no first character to keep and becomes empty, which ParseSlot
    // matches to no slot.
    std::string out = first == std::string::npos ? "" : text.substr(first, last - first + 1);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The value of 1 to `most` hex digits, or -1.
long hexValue(const std::string &digits, std::size_t most)
{
    if (digits.empty() || digits.size() > most)
        return -1;
    // Callers ask for six digits at most, so the value stays within 0xFFFFFF and fits even a
    // 32-bit long.
    long value = 0;
    for (char c : digits) {
        const int d = HexDigitValue(c);
        if (d < 0)
            return -1;
        value = value * 16 + d;
    }
    return value;
}

} // namespace

const TPaletteSlot &ParseSlot(const std::string &text)
{
    const std::string name = folded(text);
    // Two digits at most keep std::stoul from overflowing; "01" is slot 1, while "0" falls through
    // to the captions.
    if (!name.empty() && name.size() <= 2 && name.find_first_not_of("0123456789") == name.npos) {
        const std::size_t number = std::stoul(name);
        if (number >= 1 && number <= PaletteSlots.size())
            return PaletteSlots[number - 1];
    }
    for (const TPaletteSlot &slot : PaletteSlots)
        if (!name.empty() && folded(slot.caption) == name)
            return slot;
    throw ValueError("'" + text +
                     "' is not a palette slot: give a number from 1 to 12 or a caption such as "
                     "Routes or \"Saffron City\"");
}

std::uint16_t ParseColor(const std::string &text)
{
    auto refused = [&text] {
        return ValueError("'" + text +
                          "' is not a colour: give #RRGGBB, or a colour word as $XXXX or "
                          "0xXXXX");
    };
    // The Copy Colour text "#RRGGBB $XXXX": the word wins, as Paste Colour has it.
    const std::size_t blank = text.find_first_of(" \t");
    const std::string rgbText = blank == std::string::npos ? text : text.substr(0, blank);
    // A blank with nothing after it leaves wordText empty, so "#FF8000 " still counts as a lone
    // RGB value.
    const std::size_t wordAt =
        blank == std::string::npos ? std::string::npos : text.find_first_not_of(" \t", blank);
    const std::string wordText = wordAt == std::string::npos ? "" : text.substr(wordAt);
    const bool pair = !wordText.empty();
    const bool hasRgb = rgbText.compare(0, 1, "#") == 0;
    if (pair && (!hasRgb || wordText.find_first_of(" \t") != std::string::npos))
        throw refused();
    // hexValue alone would take fewer digits; the length check is what refuses "#FFF".
    const long rgb = hasRgb && rgbText.size() == 7 ? hexValue(rgbText.substr(1), 6) : -1;
    if (hasRgb && rgb < 0)
        throw refused();
    // "#FF8000" gives channels 31, 16 and 0: 31 + 16 * 32 = 543, the word 021F.
    if (hasRgb && !pair)
        return static_cast<std::uint16_t>(ChannelFromByte(static_cast<int>(rgb >> 16)) |
                                          ChannelFromByte(static_cast<int>((rgb >> 8) & 0xFF))
                                              << 5 |
                                          ChannelFromByte(static_cast<int>(rgb & 0xFF)) << 10);

    const std::string &given = pair ? wordText : rgbText;
    // Without a $ or 0x prefix this stays empty and hexValue returns -1, so a bare "7FFF" is
    // refused.
    std::string digits;
    if (given.compare(0, 1, "$") == 0)
        digits = given.substr(1);
    else if (given.compare(0, 2, "0x") == 0 || given.compare(0, 2, "0X") == 0)
        digits = given.substr(2);
    const long word = hexValue(digits, 4);
    if (word > 0x7FFF)
        throw ValueError("'" + text + "' is above 7FFF, the largest colour word");
    if (word < 0)
        throw refused();
    return static_cast<std::uint16_t>(word);
}
