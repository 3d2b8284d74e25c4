#include "play_test_rom.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>

namespace {

// SM83 code emitted at a fixed address, with labels for relative jumps, calls and data.
class TAssembler {
public:
    TAssembler(std::vector<std::uint8_t> &image, std::uint16_t origin) : image_(image), pc_(origin)
    {
    }

    void Bytes(std::initializer_list<std::uint8_t> bytes)
    {
        for (std::uint8_t b : bytes)
            image_.at(pc_++) = b;
    }
    void Word(std::uint16_t w) { Bytes({std::uint8_t(w & 0xFF), std::uint8_t(w >> 8)}); }
    void Op(std::uint8_t opcode, std::uint16_t w) { Bytes({opcode}), Word(w); }
    void Label(const std::string &name) { labels_[name] = pc_; }
    // opcode 0x18 jr, 0x20 jr nz, 0x28 jr z, 0x30 jr nc, 0x38 jr c; labels earlier or later.
    void Jr(std::uint8_t opcode, const std::string &name)
    {
        Bytes({opcode, 0});
        relative_[pc_ - 1] = name;
    }
    // opcode 0xC3 jp, 0xCD call, 0x21 ld hl, 0x11 ld de.
    void Absolute(std::uint8_t opcode, const std::string &name)
    {
        Op(opcode, 0);
        absolute_[pc_ - 2] = name;
    }
    void Resolve()
    {
        for (const auto &[at, name] : relative_) {
            const int distance = int(labels_.at(name)) - int(at + 1);
            if (distance < -128 || distance > 127)
                throw std::logic_error("jr out of range");
            image_.at(at) = std::uint8_t(distance);
        }
        for (const auto &[at, name] : absolute_) {
            image_.at(at) = std::uint8_t(labels_.at(name) & 0xFF);
            image_.at(at + 1) = std::uint8_t(labels_.at(name) >> 8);
        }
    }

private:
    std::vector<std::uint8_t> &image_;
    std::uint16_t pc_;
    std::map<std::string, std::uint16_t> labels_;
    std::map<std::uint16_t, std::string> relative_;
    std::map<std::uint16_t, std::string> absolute_;
};

constexpr std::uint16_t KeyRowMap = 0x9800 + 17 * 32;

void WriteProgram(std::vector<std::uint8_t> &image)
{
    TAssembler entry(image, 0x100);
    entry.Bytes({0x00, 0xC3, 0x50, 0x01}); // nop; jp 0x150

    TAssembler a(image, 0x150);
    a.Bytes({0xF3});                                     // di
    a.Op(0x31, 0xFFFE);                                  // ld sp, 0xFFFE
    a.Label("off");                                      // the LCD goes off only in vertical blank
    a.Bytes({0xF0, 0x44});                               // ldh a, (LY)
    a.Bytes({0xFE, 144});                                // cp 144
    a.Jr(0x38, "off");                                   // jr c
    a.Bytes({0xAF, 0xE0, 0x40, 0xE0, 0x42, 0xE0, 0x43}); // xor a; LCDC, SCY, SCX = 0

    // VRAM bank 1: attributes; palette 0 everywhere but palette 1 on the key row.
    a.Bytes({0x3E, 0x01, 0xE0, 0x4F}); // ld a, 1; ldh (VBK), a
    a.Op(0x21, 0x9800);
    a.Op(0x01, 0x0400);
    a.Bytes({0x1E, 0x00}); // ld e, 0
    a.Absolute(0xCD, "fill");
    a.Op(0x21, KeyRowMap);
    a.Op(0x01, 20);
    a.Bytes({0x1E, 0x01});
    a.Absolute(0xCD, "fill");
    a.Bytes({0xAF, 0xE0, 0x4F}); // VRAM bank 0

    a.Op(0x21, 0x8000); // tiles 0..3, each of solid colour n
    a.Absolute(0x11, "tiles");
    a.Op(0x01, 64);
    a.Absolute(0xCD, "copy");
    a.Op(0x21, 0x9800); // map: clear, then 17 stripe rows
    a.Op(0x01, 0x0400);
    a.Bytes({0x1E, 0x00});
    a.Absolute(0xCD, "fill");
    a.Op(0x21, 0x9800);
    a.Bytes({0x3E, 17}); // ld a, 17
    a.Label("rows");
    a.Bytes({0xF5}); // push af
    a.Absolute(0x11, "row");
    a.Op(0x01, 32);
    a.Absolute(0xCD, "copy");
    a.Bytes({0xF1, 0x3D}); // pop af; dec a
    a.Jr(0x20, "rows");

    a.Bytes({0x3E, 0x88, 0xE0, 0x68}); // BCPS: palette 1 colour 0, auto-increment
    a.Absolute(0x21, "keyPalette");
    a.Bytes({0x06, 0x08}); // ld b, 8
    a.Label("pal1");
    a.Bytes({0x2A, 0xE0, 0x69, 0x05}); // ld a, (hl+); ldh (BCPD), a; dec b
    a.Jr(0x20, "pal1");
    a.Bytes({0x3E, 0x91, 0xE0, 0x40}); // LCDC: on, tiles at 0x8000, map 0x9800, background

    // Once per frame, at the start of vertical blank.
    a.Label("frame");
    a.Bytes({0xF0, 0x44, 0xFE, 144});
    a.Jr(0x28, "frame"); // still in the last blank
    a.Label("blank");
    a.Bytes({0xF0, 0x44, 0xFE, 144});
    a.Jr(0x20, "blank");
    a.Bytes({0x3E, 0x1C, 0xEA, 0x00, 0x20}); // ld a, 0x1C; ld (0x2000), a: ROM bank
    a.Bytes({0x3E, 0x80, 0xE0, 0x68});       // BCPS: palette 0 colour 0, auto-increment
    a.Op(0x21, 0x6660);                      // ld hl, 0x6660
    a.Bytes({0x06, 0x08});                   // ld b, 8
    a.Label("pal0");
    a.Bytes({0x2A, 0xE0, 0x69, 0x05});
    a.Jr(0x20, "pal0");

    // Directions, then buttons; read twice to let the lines settle. Pressed reads as 0.
    a.Bytes({0x3E, 0x20, 0xE0, 0x00, 0xF0, 0x00, 0xF0, 0x00}); // select directions
    a.Bytes({0xE6, 0x0F, 0xCB, 0x37, 0x4F});                   // and 0x0F; swap a; ld c, a
    a.Bytes({0x3E, 0x10, 0xE0, 0x00, 0xF0, 0x00, 0xF0, 0x00}); // select buttons
    a.Bytes({0xE6, 0x0F, 0xB1, 0x2F, 0x4F});                   // and 0x0F; or c; cpl; ld c, a
    a.Bytes({0x3E, 0x30, 0xE0, 0x00});                         // deselect both
    a.Op(0x21, KeyRowMap);
    a.Bytes({0x06, 0x08}); // ld b, 8: bit 0 first
    a.Label("key");
    a.Bytes({0xAF, 0xCB, 0x39}); // xor a; srl c
    a.Jr(0x30, "up");            // jr nc
    a.Bytes({0x3E, 0x03});       // ld a, 3
    a.Label("up");
    a.Bytes({0x22, 0x22, 0x05}); // ld (hl+), a twice; dec b
    a.Jr(0x20, "key");
    a.Absolute(0xC3, "frame");

    // fill: e into bc bytes from hl.
    a.Label("fill");
    a.Bytes({0x7B, 0x22, 0x0B, 0x78, 0xB1}); // ld a, e; ld (hl+), a; dec bc; ld a, b; or c
    a.Jr(0x20, "fill");
    a.Bytes({0xC9});
    // copy: bc bytes from de to hl.
    a.Label("copy");
    a.Bytes({0x1A, 0x13, 0x22, 0x0B, 0x78, 0xB1}); // ld a, (de); inc de; ld (hl+), a; ...
    a.Jr(0x20, "copy");
    a.Bytes({0xC9});

    a.Label("tiles");
    for (int colour = 0; colour < 4; ++colour)
        for (int row = 0; row < 8; ++row)
            a.Bytes({std::uint8_t(colour & 1 ? 0xFF : 0), std::uint8_t(colour & 2 ? 0xFF : 0)});
    a.Label("row");
    for (int column = 0; column < 32; ++column)
        a.Bytes({std::uint8_t(column < 20 ? column / (PlayRomStripeWidth / 8) : 0)});
    a.Label("keyPalette");
    a.Word(PlayRomKeyUpColor);
    a.Word(0x001F);
    a.Word(0x03E0);
    a.Word(PlayRomKeyDownColor);
    a.Resolve();
}

// The boot program's logo; mGBA runs without it but its isROM test looks for it.
constexpr std::uint8_t Logo[48] = {
    0xCE, 0xED, 0x66, 0x66, 0xCC, 0x0D, 0x00, 0x0B, 0x03, 0x73, 0x00, 0x83, 0x00, 0x0C, 0x00, 0x0D,
    0x00, 0x08, 0x11, 0x1F, 0x88, 0x89, 0x00, 0x0E, 0xDC, 0xCC, 0x6E, 0xE6, 0xDD, 0xDD, 0xD9, 0x99,
    0xBB, 0xBB, 0x67, 0x63, 0x6E, 0x0E, 0xEC, 0xCC, 0xDD, 0xDC, 0x99, 0x9F, 0xBB, 0xB9, 0x33, 0x3E};

void WriteHeader(std::vector<std::uint8_t> &image)
{
    std::copy(std::begin(Logo), std::end(Logo), image.begin() + 0x104);
    const char title[] = "TINTORA PLAY";
    for (std::size_t i = 0; i + 1 < sizeof title; ++i)
        image[0x134 + i] = std::uint8_t(title[i]);
    image[0x143] = 0xC0; // Game Boy Color only
    image[0x147] = 0x19; // MBC5
    image[0x148] = 0x04; // 512 KiB
    image[0x14A] = 0x01;
    image[0x14B] = 0x33;
    std::uint8_t headerSum = 0;
    for (std::size_t i = 0x134; i <= 0x14C; ++i)
        headerSum = std::uint8_t(headerSum - image[i] - 1);
    image[0x14D] = headerSum;
    std::uint16_t globalSum = 0;
    for (std::size_t i = 0; i < image.size(); ++i)
        if (i != 0x14E && i != 0x14F)
            globalSum = std::uint16_t(globalSum + image[i]);
    image[0x14E] = std::uint8_t(globalSum >> 8);
    image[0x14F] = std::uint8_t(globalSum & 0xFF);
}

} // namespace

std::vector<std::uint8_t> MakePlayTestRom(const std::uint8_t (&slotBytes)[8])
{
    std::vector<std::uint8_t> image(PlayRomSize, 0xFF);
    std::fill(image.begin() + 0x100, image.begin() + 0x150, 0);
    WriteProgram(image);
    for (std::size_t i = 0; i < 8; ++i)
        image[PlayRomSlotOffset + i] = slotBytes[i];
    WriteHeader(image);
    return image;
}
