#include "color_look.h"

#include <array>

namespace {

// An emulator's colour-correction table: a published measurement of the handheld LCD's response.
constexpr std::array<std::uint8_t, 32> ScreenCurveLevels = {
    0,   6,   12,  20,  28,  36,  45,  56,  66,  76,  88,  100, 113, 125, 137, 149,
    161, 172, 182, 192, 202, 210, 218, 225, 232, 238, 243, 247, 250, 252, 254, 255,
};

std::uint8_t level(int channel, int factor)
{
    return static_cast<std::uint8_t>(channel * factor);
}

} // namespace

ScreenColor LookColor(ColorLook look, int r, int g, int b)
{
    r &= 0x1F;
    g &= 0x1F;
    b &= 0x1F;
    switch (look) {
    case ColorLook::ScreenCurve:
        return {ScreenCurveLevels[r], ScreenCurveLevels[g], ScreenCurveLevels[b]};
    case ColorLook::ScreenColours:
        // A long-standing emulator's integer colour-correction formula (white is 248, 248, 248).
        return {static_cast<std::uint8_t>((13 * r + 2 * g + b) >> 1),
                static_cast<std::uint8_t>((3 * g + b) << 1),
                static_cast<std::uint8_t>((3 * r + 2 * g + 11 * b) >> 1)};
    case ColorLook::ColoursAsStored:
        break;
    }
    // The colour window's own swatch for the channel values that give this word.
    return {level(r, 8), level(g, 8), level(b, 8)};
}
