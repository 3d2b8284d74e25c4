#include "values.h"

#include "palette.h"
#include "palette_file.h"

namespace {

std::string folded(const std::string &text)
{
    std::size_t first = text.find_first_not_of(" \t");
    std::size_t last = text.find_last_not_of(" \t");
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
    if (!text.empty() && text[0] == '#') {
        const std::string digits = text.substr(1);
        if (digits.size() == 6 && hexValue(digits, 6) >= 0) {
            const long rgb = hexValue(digits, 6);
            const int r = NearestChannel(static_cast<int>(rgb >> 16));
            const int g = NearestChannel(static_cast<int>((rgb >> 8) & 0xFF));
            const int b = NearestChannel(static_cast<int>(rgb & 0xFF));
            return static_cast<std::uint16_t>(r | g << 5 | b << 10);
        }
    } else {
        std::string digits;
        if (text.compare(0, 1, "$") == 0)
            digits = text.substr(1);
        else if (text.compare(0, 2, "0x") == 0 || text.compare(0, 2, "0X") == 0)
            digits = text.substr(2);
        const long word = hexValue(digits, 4);
        if (word > 0x7FFF)
            throw ValueError("'" + text + "' is above 7FFF, the largest colour word");
        if (word >= 0)
            return static_cast<std::uint16_t>(word);
    }
    throw ValueError("'" + text +
                     "' is not a colour: give #RRGGBB, or a colour word as $XXXX or "
                     "0xXXXX");
}
