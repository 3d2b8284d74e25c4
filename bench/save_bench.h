#pragma once

#include <string>
#include <vector>

struct SaveTimings {
    std::vector<double> coreMilliseconds; // LoadRom, one WritePalette, SaveRom
    std::vector<double> copyMilliseconds; // cp of the same file, then sync of the copy
};

// Times both on a file of `bytes` random bytes made in folder, warm-up run first.
SaveTimings benchSave(const std::string &folder, long bytes, int runs);
