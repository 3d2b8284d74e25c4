#pragma once

#include <cstdint>
#include <vector>

// The IPS and BPS encoders as they were before records merged and BPS copied, unchanged:
// records only over differing bytes, BPS of source and target reads only.
std::vector<std::uint8_t> ReferenceIpsPatch(const std::vector<std::uint8_t> &original,
                                            const std::vector<std::uint8_t> &edited);
std::vector<std::uint8_t> ReferenceBpsPatch(const std::vector<std::uint8_t> &original,
                                            const std::vector<std::uint8_t> &edited);
