#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A 512 KiB Game Boy Color image (MBC5, CGB only) whose program, every vertical blank, selects
// ROM bank 0x1C, copies the eight bytes at 0x6660 of that bank (image offset 0x72660, the first
// palette slot) into background palette 0 and reads the joypad.
//
// The screen (160x144, no scrolling, no window, no sprites):
//   rows 0..135     four stripes of 40 pixels: columns 40k..40k+39 show colour k of
//                   background palette 0, that is the k-th little-endian word of the slot.
//   rows 136..143   the joypad row, in background palette 1 (fixed by the program):
//                   columns 16n..16n+15 show key bit n (mGBA's order: A, B, Select, Start,
//                   Right, Left, Up, Down), PlayRomKeyUpColor when released and
//                   PlayRomKeyDownColor when pressed; columns 128..159 show PlayRomKeyUpColor.
//
// The screen follows the slot from the first frame after the bytes change: the palette is
// copied at the start of each vertical blank, before the next frame is drawn.

constexpr std::size_t PlayRomSize = 0x80000;
constexpr std::uint32_t PlayRomSlotOffset = 0x72660;
constexpr int PlayRomStripeWidth = 40;
constexpr int PlayRomStripeHeight = 136;
constexpr int PlayRomKeyRowTop = 136;
constexpr int PlayRomKeyWidth = 16;
constexpr std::uint16_t PlayRomKeyUpColor = 0x0000;   // 15-bit BGR
constexpr std::uint16_t PlayRomKeyDownColor = 0x7FFF; // 15-bit BGR

// The image with the slot set to slotBytes (eight bytes, four little-endian 15-bit colours).
std::vector<std::uint8_t> MakePlayTestRom(const std::uint8_t (&slotBytes)[8]);
