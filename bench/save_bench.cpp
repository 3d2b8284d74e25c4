/*
 * Times loading, editing and saving a ROM image against a plain copy of the same file that is then
 * synced. benchSave writes one file of random bytes and runs both timings on it in turn, dropping
 * the first round. The image is saved in place and used again by the next round, while the copy is
 * unlinked before and after its timing. A failed write or command throws std::runtime_error, which
 * ends the measurement without a result.
 */
#include "save_bench.h"

#include "palette.h"
#include "process.h"
#include "rom_image.h"

#include <fstream>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace {

void writeRandomFile(const std::string &path, long bytes)
{
    // The size is the seed, so the same size gives the same content in every run of the bench.
    std::mt19937 random(static_cast<unsigned>(bytes));
    std::vector<char> content(static_cast<std::size_t>(bytes));
    for (char &byte : content)
        byte = static_cast<char>(random());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

// What the Save command costs the user after one palette edit.
double timeCoreSave(const std::string &path, int round)
{
    const Clock::time_point start = Clock::now();
    TRomImage image;
    LoadRom(image, path);
    PaletteTexts texts = {"1F", "00", "E0", "03", "00", "7C", "FF", "7F"};
    // Rounds -1, 0 and 1 give 1E, 1F and 1E, so the text differs from that of the round before.
    texts[0] = round % 2 == 0 ? "1F" : "1E"; // a real change every time
    WritePalette(image, PaletteSlots[0], texts);
    SaveRom(image, path);
    return millisecondsSince(start);
}

double timeCopyAndSync(const std::string &source, const std::string &copy, const std::string &log)
{
    ::unlink(copy.c_str());
    const Clock::time_point start = Clock::now();
    if (!runToEnd({"cp", source, copy}, log, 60) || !runToEnd({"sync", copy}, log, 60))
        throw std::runtime_error("cp or sync failed (see " + log + ")");
    const double elapsed = millisecondsSince(start);
    ::unlink(copy.c_str());
    return elapsed;
}

} // namespace

SaveTimings benchSave(const std::string &folder, long bytes, int runs)
{
    const std::string tag = std::to_string(bytes >> 20) + "MiB";
    const std::string image = folder + "/save-" + tag + ".gb";
    const std::string copy = folder + "/copy-" + tag + ".gb";
    const std::string log = folder + "/cp-" + tag + ".log";
    writeRandomFile(image, bytes);

    SaveTimings timings;
    // Alternate the two so that both see the same state of the disk and its caches.
    for (int round = -1; round < runs; ++round) {
        const double core = timeCoreSave(image, round);
        const double copied = timeCopyAndSync(image, copy, log);
        if (round >= 0) {
            timings.coreMilliseconds.push_back(core);
            timings.copyMilliseconds.push_back(copied);
        }
    }
    ::unlink(image.c_str());
    return timings;
}
