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

// An IPS patch that turns original into edited: records only for the bytes that differ,
// runs of one value as run records, the length after "EOF" when edited is shorter. Throws
// PatchError for identical files or an edited file above 16 MiB.
std::vector<std::uint8_t> MakeIpsPatch(const std::vector<std::uint8_t> &original,
                                       const std::vector<std::uint8_t> &edited);

// A BPS (version 1) patch without metadata: the bytes that differ as target reads, the others
// as source reads, then the source, target and patch CRC32s. Throws PatchError for identical
// files.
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
