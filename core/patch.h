#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A patch that cannot be made (identical files, a target IPS cannot describe, an unknown
// patch type); what() is the text the user sees.
class PatchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The usual reflected CRC-32 (polynomial 0xEDB88320, as zlib's crc32); `crc` continues an
// earlier run.
std::uint32_t Crc32(const std::uint8_t *data, std::size_t size, std::uint32_t crc = 0);

// An IPS patch that turns original into edited, of the fewest bytes its records allow: records
// cover the bytes that differ, joined over equal bytes that cost less than a new record's
// header; runs of one value are run records, also over bytes that already hold the value; the
// length after "EOF" when edited is shorter. Linear in the size. Throws PatchError for
// identical files or an edited file above 16 MiB.
std::vector<std::uint8_t> MakeIpsPatch(const std::vector<std::uint8_t> &original,
                                       const std::vector<std::uint8_t> &edited);

// A BPS (version 1) patch without metadata: source reads where the bytes agree, target copies
// for runs, short patterns and repeated blocks, source copies for blocks that moved, target
// reads for the rest, then the source, target and patch CRC32s. Linear in the size (blocks are
// found by a hash). Throws PatchError for identical files.
std::vector<std::uint8_t> MakeBpsPatch(const std::vector<std::uint8_t> &original,
                                       const std::vector<std::uint8_t> &edited);

enum class PatchType { Ips, Bps };

// The type the path's extension names (.ips or .bps, case ignored). Throws PatchError.
PatchType PatchTypeFor(const std::string &path);

// The patch in the type the path's extension names (.ips or .bps, case ignored). Throws
// PatchError.
std::vector<std::uint8_t> MakePatch(const std::string &path,
                                    const std::vector<std::uint8_t> &original,
                                    const std::vector<std::uint8_t> &edited);
