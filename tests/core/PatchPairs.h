#pragma once

// The five pairs of images that the patch sizes are measured on, made in code: shared by the
// patch tests and the patch benchmark, so both speak of the same bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace PatchPairs {

using Bytes = std::vector<std::uint8_t>;

struct Pair {
    const char *name;
    Bytes original, edited;
    // The sizes that the widely used patcher Flips makes for such a pair (its delta mode for
    // BPS), as measured when these pairs were chosen: the most ours may be.
    std::size_t flipsIps, flipsBps;
};

// Reproducible bytes on every system (splitmix64).
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    Bytes bytes(std::size_t size)
    {
        Bytes out(size);
        for (std::size_t i = 0; i < size; i += 8) {
            const std::uint64_t v = next();
            for (std::size_t k = 0; k < 8 && i + k < size; ++k)
                out[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
        }
        return out;
    }

private:
    std::uint64_t state_;
};

constexpr std::size_t MiB = std::size_t{1} << 20;

inline std::vector<Pair> pairs()
{
    std::vector<Pair> all;
    {
        Pair p{"one palette changed in a zero-filled 1 MiB image", Bytes(MiB, 0), {}, 21, 40};
        p.edited = p.original;
        const std::uint8_t colours[] = {0xFF, 0x7F, 0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C};
        for (std::size_t i = 0; i < sizeof colours; ++i)
            p.edited[0x72660 + i] = colours[i];
        all.push_back(std::move(p));
    }
    {
        Pair p{"a run of 100,000 equal bytes written", Random(2).bytes(MiB), {}, 24, 38};
        p.edited = p.original;
        for (std::size_t i = 0; i < 100000; ++i)
            p.edited[0x40000 + i] = 0x55;
        all.push_back(std::move(p));
    }
    {
        Pair p{"image grown by 1 MiB of zeros", Random(3).bytes(MiB), {}, 144, 36};
        p.edited = p.original;
        p.edited.resize(2 * MiB, 0);
        all.push_back(std::move(p));
    }
    {
        Pair p{"200 KB of random bytes changed", Random(4).bytes(MiB), {}, 200028, 200033};
        p.edited = p.original;
        const Bytes changed = Random(5).bytes(200000);
        std::copy(changed.begin(), changed.end(), p.edited.begin() + 0x50000);
        all.push_back(std::move(p));
    }
    {
        Pair p{
            "1% of bytes changed at random, 8 MiB", Random(6).bytes(8 * MiB), {}, 490957, 309671};
        p.edited = p.original;
        Random random(7);
        for (std::size_t i = 0; i < p.edited.size() / 100; ++i) {
            const std::uint64_t v = random.next();
            p.edited[(v >> 8) % p.edited.size()] = static_cast<std::uint8_t>(v);
        }
        all.push_back(std::move(p));
    }
    return all;
}

} // namespace PatchPairs
