#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The whole content of the existing file at path, opened for reading only (palette files,
// patch inputs, an image that is only looked at). Throws InOutError with the messages of
// LoadRom ("File not found", "File access denied", ...).
std::vector<std::uint8_t> ReadFileBytes(const std::string &path);

// Writes bytes to path through SaveRom, so an existing file is replaced in one step.
void WriteFileBytes(const std::string &path, std::vector<std::uint8_t> bytes);
