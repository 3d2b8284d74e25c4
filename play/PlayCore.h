#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct mCore;

// The game core refused something (an image, a state, a battery save); what() is the text the
// user sees.
class PlayError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Game Boy Color joypad bits as the core takes them.
enum PlayKey : std::uint32_t {
    PlayKeyA = 1u << 0,
    PlayKeyB = 1u << 1,
    PlayKeySelect = 1u << 2,
    PlayKeyStart = 1u << 3,
    PlayKeyRight = 1u << 4,
    PlayKeyLeft = 1u << 5,
    PlayKeyUp = 1u << 6,
    PlayKeyDown = 1u << 7,
};

// mGBA's Game Boy core running an image in memory, without sound, reading nothing from disk and
// writing nothing to it. The core reads the image's own bytes: a write into them is seen on the
// game's next read, and they must not move or go while the game runs.
class PlayCore {
public:
    static constexpr int ScreenWidth = 160;
    static constexpr int ScreenHeight = 144;
    // A frame is 70224 cycles of the 4194304 Hz clock.
    static constexpr double FramesPerSecond = 4194304.0 / 70224.0;

    PlayCore();
    ~PlayCore();
    PlayCore(const PlayCore &) = delete;
    PlayCore &operator=(const PlayCore &) = delete;

    // Starts the game from power-on on the size bytes at rom, with the given battery RAM (empty:
    // a new cartridge's). Throws PlayError for an image the core cannot run; the game that ran
    // before is gone either way.
    void start(std::uint8_t *rom, std::size_t size, const std::vector<std::uint8_t> &battery = {});
    void stop();
    bool running() const { return core_ != nullptr; }
    const std::uint8_t *rom() const { return rom_; }
    std::size_t romSize() const { return romSize_; }

    void reset();
    void runFrame(std::uint32_t keys);
    std::uint32_t frameCounter() const;
    // The last frame, ScreenWidth x ScreenHeight pixels of 0x00BBGGRR.
    const std::uint32_t *pixels() const { return pixels_.data(); }

    // The whole machine as the core keeps it, and back; a state of this game only.
    std::vector<std::uint8_t> saveState() const;
    // The same into state, reusing its memory.
    void saveState(std::vector<std::uint8_t> &state) const;
    void loadState(const std::vector<std::uint8_t> &state);
    // A state file as mGBA writes it (raw or PNG). Throws PlayError naming `name` when it does
    // not fit this game; the game then runs on as before.
    void loadStateFile(const std::vector<std::uint8_t> &file, const std::string &name);

    // The battery RAM as a .sav holds it.
    std::vector<std::uint8_t> battery() const;
    // Starts the game again with a .sav's bytes as its battery RAM, as swapping in a cartridge
    // with that save would. Throws PlayError naming `name` when the file does not fit this
    // game's battery RAM; the game then runs on as before.
    void loadBattery(const std::vector<std::uint8_t> &file, const std::string &name);

private:
    mCore *core_ = nullptr;
    std::uint8_t *rom_ = nullptr;
    std::size_t romSize_ = 0;
    std::size_t batterySize_ = 0; // this game's battery RAM, without a clock's trailer
    std::vector<std::uint32_t> pixels_;
};

// Throws PlayError when the core cannot run an image of this size safely.
void CheckPlayableSize(std::size_t size);
