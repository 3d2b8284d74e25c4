#pragma once

#include <cstdint>

// How a stored colour is shown on this screen. Only the view depends on it, never the bytes.
enum class ColorLook {
    ColoursAsStored, // "Colours as stored"
    ScreenCurve,     // "Screen curve"
    ScreenColours,   // "Screen colours"
};

struct ScreenColor {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

// The 8-bit screen colour of the 5-bit channels r, g and b (each 0 to 31; bits above the
// fifth are not part of a channel and are ignored) in the given look.
ScreenColor LookColor(ColorLook look, int r, int g, int b);
