#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct mCore;

// mGBA's Game Boy core with no front end: no BIOS, no configuration read, no log output, no
// sound taken, nothing written to disk. The core reads the image in place (VFileFromMemory),
// so a write into it is seen by the game's next read; the image must neither move nor be freed
// while this object lives.
class TBareCore {
public:
    static constexpr int Width = 160;
    static constexpr int Height = 144;

    // Throws std::runtime_error when the core refuses the image (no Game Boy header logo).
    TBareCore(std::uint8_t *image, std::size_t size);
    ~TBareCore();
    TBareCore(const TBareCore &) = delete;
    TBareCore &operator=(const TBareCore &) = delete;

    void Reset();
    // Key bits 1 << n: A 0, B 1, Select 2, Start 3, Right 4, Left 5, Up 6, Down 7. The game
    // sees neither of two opposing directions held together.
    void SetKeys(std::uint32_t keys);
    void RunFrames(int count);
    std::uint32_t FrameCounter() const;

    // The last frame, row by row, each pixel 0x00BBGGRR.
    const std::vector<std::uint32_t> &Pixels() const { return pixels_; }
    std::uint32_t Pixel(int x, int y) const { return pixels_[std::size_t(y) * Width + x]; }

    mCore *Core() { return core_; }

private:
    mCore *core_ = nullptr;
    bool romLoaded_ = false;
    bool configInitialised_ = false;
    std::vector<std::uint32_t> pixels_;

    void Release();
};
