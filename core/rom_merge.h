#pragma once

#include "rom_image.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// MergeChanges of image against its base, with each colour word of the palette slots a whole:
// one writer's low byte beside the other's high byte would be a colour neither of them chose.
TMergeResult MergeWithDisk(const TRomImage &image, std::vector<std::uint8_t> disk);

// The text that names what could not be merged: the palettes both programs changed, those the
// file is now too short for, and any other bytes by their offsets. fileName is the name shown.
std::string MergeConflictMessage(const std::string &fileName,
                                 const std::vector<TByteRange> &conflicts, std::size_t diskSize);

// A merge found conflicts; what() is MergeConflictMessage's text.
class MergeConflict : public std::runtime_error {
public:
    MergeConflict(const std::string &message, std::vector<TByteRange> conflicts)
        : std::runtime_error(message), conflicts_(std::move(conflicts))
    {
    }
    const std::vector<TByteRange> &conflicts() const noexcept { return conflicts_; }

private:
    std::vector<TByteRange> conflicts_;
};

// Saves image's changes onto the file at path as it is now, through SaveRom: the file is read,
// merged with MergeWithDisk and the result saved, which then is the image and its new base.
// Throws MergeConflict (fileName is the name its message shows), writing nothing, or
// InOutError from the read or the save; the image is then as it was.
void SaveRomMerged(TRomImage &image, const std::string &path, const std::string &fileName);
