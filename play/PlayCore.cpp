#include "PlayCore.h"

// Must come before any other mGBA header: it sets the build's options, without which the
// core's structures have other layouts than the library's.
#include <mgba/flags.h>

#include <mgba-util/vfs.h>
#include <mgba/core/config.h>
#include <mgba/core/core.h>
#include <mgba/core/log.h>
#include <mgba/core/serialize.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The core would print its messages; the program shows its own.
void ignoreLog(mLogger *, int, mLogLevel, const char *, va_list) {}
mLogger quietLogger = {ignoreLog, nullptr};

// mGBA's reads from bank 0 and its bank switches are only bounded by the image's size in whole
// 16 KiB banks, and its mappers know nothing above 8 MiB.
constexpr std::size_t BankSize = 0x4000;
constexpr std::size_t LargestImage = 0x800000;

// A real-time clock's data after the RAM, as emulators append it to a .sav (the 32-bit and the
// 64-bit time stamp forms).
constexpr std::size_t ClockTrailers[] = {44, 48};

struct VFileCloser {
    void operator()(VFile *file) const { file->close(file); }
};
using VFilePointer = std::unique_ptr<VFile, VFileCloser>;

} // namespace

void CheckPlayableSize(std::size_t size)
{
    if (size < 2 * BankSize || size % BankSize != 0)
        throw PlayError("The game core runs only images made of whole 16 KiB banks, at least "
                        "32 KiB; this image has " +
                        std::to_string(size) + " bytes");
    if (size > LargestImage)
        throw PlayError("The game core runs images of up to 8 MiB; this image has " +
                        std::to_string(size) + " bytes");
}

PlayCore::PlayCore() : pixels_(std::size_t{ScreenWidth} * ScreenHeight, 0) {}

PlayCore::~PlayCore()
{
    stop();
}

void PlayCore::start(std::uint8_t *rom, std::size_t size, const std::vector<std::uint8_t> &battery)
{
    stop();
    CheckPlayableSize(size);
    mLogSetDefaultLogger(&quietLogger);
    mCore *core = mCoreCreate(mPLATFORM_GB);
    if (!core)
        throw PlayError("The game core could not be started");
    if (!core->init(core)) {
        core->deinit(core);
        throw PlayError("The game core could not be started");
    }
    // Built-in defaults only: never the emulator's own settings or its folders.
    mCoreInitConfig(core, nullptr);
    core->opts.useBios = false;
    core->opts.skipBios = true;
    // No Super Game Boy border: the screen is the handheld's.
    mCoreConfigSetOverrideIntValue(&core->config, "sgb.borders", 0);
    core->loadConfig(core, &core->config);
    core->setVideoBuffer(core, reinterpret_cast<color_t *>(pixels_.data()), ScreenWidth);
    core->setAudioBufferSize(core, 2048);

    // The core reads these very bytes; it does not copy them. It owns the file from loadROM on,
    // loaded or not, and unloadROM closes it.
    VFile *image = VFileFromMemory(rom, size);
    const bool cartridge = image && core->isROM(image);
    if (!cartridge || !core->loadROM(core, image)) {
        if (cartridge)
            core->unloadROM(core);
        else if (image)
            image->close(image);
        mCoreConfigDeinit(&core->config);
        core->deinit(core);
        throw PlayError(cartridge ? "The game core cannot run this image"
                                  : "The game core cannot run this image: it has no Game Boy "
                                    "cartridge header");
    }
    // Battery RAM in memory only: nothing looks for a .sav beside anything.
    core->loadSave(core, VFileMemChunk(battery.empty() ? nullptr : battery.data(), battery.size()));
    core->reset(core);
    core_ = core;
    rom_ = rom;
    romSize_ = size;
    if (battery.empty())
        batterySize_ = this->battery().size();
}

void PlayCore::stop()
{
    if (!core_)
        return;
    core_->unloadROM(core_);
    mCoreConfigDeinit(&core_->config);
    core_->deinit(core_);
    core_ = nullptr;
    rom_ = nullptr;
    romSize_ = 0;
}

void PlayCore::reset()
{
    if (core_)
        core_->reset(core_);
}

void PlayCore::runFrame(std::uint32_t keys)
{
    if (!core_)
        return;
    core_->setKeys(core_, keys);
    core_->runFrame(core_);
}

std::uint32_t PlayCore::frameCounter() const
{
    return core_ ? core_->frameCounter(core_) : 0;
}

std::vector<std::uint8_t> PlayCore::saveState() const
{
    std::vector<std::uint8_t> state;
    saveState(state);
    return state;
}

void PlayCore::saveState(std::vector<std::uint8_t> &state) const
{
    state.clear();
    if (!core_)
        return;
    state.resize(core_->stateSize(core_));
    if (!core_->saveState(core_, state.data())) {
        state.clear();
        throw PlayError("The game core could not take a snapshot");
    }
}

void PlayCore::loadState(const std::vector<std::uint8_t> &state)
{
    if (!core_ || state.size() != core_->stateSize(core_) || !core_->loadState(core_, state.data()))
        throw PlayError("The snapshot does not fit the game that runs now");
}

void PlayCore::loadStateFile(const std::vector<std::uint8_t> &file, const std::string &name)
{
    if (!core_)
        throw PlayError("No game is running");
    if (file.empty())
        throw PlayError(name + " is not a state of this game");
    // A failed load may have changed part of the machine before it stopped.
    const std::vector<std::uint8_t> before = saveState();
    VFilePointer vf(VFileFromConstMemory(file.data(), file.size()));
    if (!vf)
        throw PlayError("Out of memory");
    if (!mCoreLoadStateNamed(core_, vf.get(), SAVESTATE_RTC)) {
        core_->loadState(core_, before.data());
        throw PlayError(name + " is not a state of this game");
    }
}

std::vector<std::uint8_t> PlayCore::battery() const
{
    if (!core_)
        return {};
    void *data = nullptr;
    const std::size_t size = core_->savedataClone(core_, &data);
    std::vector<std::uint8_t> bytes(static_cast<std::uint8_t *>(data),
                                    static_cast<std::uint8_t *>(data) + (data ? size : 0));
    std::free(data);
    return bytes;
}

void PlayCore::loadBattery(const std::vector<std::uint8_t> &file, const std::string &name)
{
    if (!core_)
        throw PlayError("No game is running");
    if (batterySize_ == 0)
        throw PlayError(name + " cannot be loaded: this game keeps no battery save");
    bool fits = file.size() == batterySize_;
    for (std::size_t trailer : ClockTrailers)
        fits = fits || file.size() == batterySize_ + trailer;
    if (!fits)
        throw PlayError(name + " is not a battery save of this game: it has " +
                        std::to_string(file.size()) + " bytes, the game's battery RAM " +
                        std::to_string(batterySize_));
    start(rom_, romSize_, file);
}
