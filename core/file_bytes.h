#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How large a file a reader takes: a larger one is refused before anything is read, by refuse,
// which throws the reader's own error for the file and its size.
struct TReadLimit {
    std::uint64_t bytes;
    void (*refuse)(const std::string &path, std::uint64_t size);
};

// The whole content of the existing file at path, opened for reading only (palette files,
// patch inputs, an image that is only looked at). A folder, a device or a pipe is refused
// without waiting on it. Throws InOutError with the messages of LoadRom ("File not found",
// "File access denied", ...), or what the limit's refuse throws.
std::vector<std::uint8_t> ReadFileBytes(const std::string &path, const TReadLimit &limit);
// Any size that memory holds.
std::vector<std::uint8_t> ReadFileBytes(const std::string &path);

// Writes bytes to path, a file Tintora makes besides the image (a patch, a palette file): an
// existing file is replaced in one step, a symbolic link followed, and a file with other names
// (hard links) or in a folder that refuses a new file written in place, whole, with its old
// bytes put back when that fails. Throws InOutError; the messages name path.
void WriteFileBytes(const std::string &path, const std::vector<std::uint8_t> &bytes);
