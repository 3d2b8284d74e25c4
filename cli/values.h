#pragma once

#include "palette.h"

#include <cstdint>
#include <stdexcept>
#include <string>

// A value on the command line that cannot be used (status 1, not a usage error).
class ValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A slot by its number 1 to 12 in table order or by its caption, case and surrounding blanks
// ignored ("saffron city"). Throws ValueError.
const TPaletteSlot &ParseSlot(const std::string &text);

// "#RRGGBB" (each channel by ChannelFromByte), the word as "$XXXX" or "0xXXXX" (at most 7FFF),
// or the Copy Colour text "#RRGGBB $XXXX", whose word wins. Throws ValueError.
std::uint16_t ParseColor(const std::string &text);
