#include "bare_core.h"

// Before any other mGBA header: without it struct mCore has another layout.
#include <mgba/flags.h>

#include <mgba-util/vfs.h>
#include <mgba/core/config.h>
#include <mgba/core/core.h>
#include <mgba/core/log.h>

#include <stdexcept>

static_assert(sizeof(color_t) == sizeof(std::uint32_t), "mGBA built with 16-bit colour");

namespace {

void DiscardLog(mLogger *, int, mLogLevel, const char *, va_list) {}

mLogger SilentLogger = {DiscardLog, nullptr};

} // namespace

TBareCore::TBareCore(std::uint8_t *image, std::size_t size) : pixels_(Width * Height, 0)
{
    mLogSetDefaultLogger(&SilentLogger);
    core_ = mCoreCreate(mPLATFORM_GB);
    if (!core_)
        throw std::runtime_error("mGBA has no Game Boy core.");
    if (!core_->init(core_)) {
        core_ = nullptr;
        throw std::runtime_error("mGBA's Game Boy core could not start.");
    }
    mCoreInitConfig(core_, nullptr);
    configInitialised_ = true;
    core_->opts.useBios = false;
    core_->setVideoBuffer(core_, reinterpret_cast<color_t *>(pixels_.data()), Width);
    // loadROM takes any bytes at all; isROM is the core's one test of an image.
    VFile *file = VFileFromMemory(image, size);
    if (!file || !core_->isROM(file)) {
        if (file)
            file->close(file);
        Release();
        throw std::runtime_error("This is not a Game Boy image.");
    }
    // The core owns the file from here, loaded or not; unloadROM closes it.
    romLoaded_ = true;
    if (!core_->loadROM(core_, file)) {
        Release();
        throw std::runtime_error("mGBA's Game Boy core refused the image.");
    }
    core_->reset(core_);
}

TBareCore::~TBareCore()
{
    Release();
}

void TBareCore::Release()
{
    if (!core_)
        return;
    if (romLoaded_)
        core_->unloadROM(core_);
    if (configInitialised_)
        mCoreConfigDeinit(&core_->config);
    core_->deinit(core_);
    core_ = nullptr;
}

void TBareCore::Reset()
{
    core_->reset(core_);
}

void TBareCore::SetKeys(std::uint32_t keys)
{
    core_->setKeys(core_, keys);
}

void TBareCore::RunFrames(int count)
{
    for (int i = 0; i < count; ++i)
        core_->runFrame(core_);
}

std::uint32_t TBareCore::FrameCounter() const
{
    return core_->frameCounter(core_);
}
