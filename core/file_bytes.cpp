/*
 * Wraps the file layer for callers that need no size limit and no disk identity back.
 */
#include "file_bytes.h"

#include "file_system.h"

#include <limits>

std::vector<std::uint8_t> ReadFileBytes(const std::string &path)
{
    // No 64-bit size exceeds this maximum, so the null refuse is never called.
    const TReadLimit memory{std::numeric_limits<std::uint64_t>::max(), nullptr};
    return ReadFileBytes(path, memory);
}

void WriteFileBytes(const std::string &path, const std::vector<std::uint8_t> &bytes)
{
    TDiskIdentity written;
    WriteSafely(path, bytes, SaveKind::OtherFile, written);
}
