// Loads a cartridge image, optionally writes one palette into it, and saves it, as the
// program's Open, Write To Rom and Save commands do; the fault tests run it under injected
// faults and inspect what is left on disk.
//
//   rom_fault_driver [--pause] [--palette K T0 .. T7] [--merge] LOAD SAVE
//
// --pause prints "loaded" after the load and waits for a line on standard input before saving.
// --merge saves as Save's Merge does: the changes against LOAD go onto SAVE as it is now.
// Exit status: 0 saved, 1 refused with the message on standard error, 2 bad usage.
#include "palette.h"
#include "rom_image.h"
#include "rom_merge.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
#ifdef SIGXFSZ
    // As the program does: a file size limit then fails the write instead of killing us.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    bool pause = false;
    bool merge = false;
    int slot = -1;
    PaletteTexts texts;
    int i = 1;
    for (; i < argc && std::string(argv[i]).rfind("--", 0) == 0; ++i) {
        const std::string option = argv[i];
        if (option == "--pause") {
            pause = true;
        } else if (option == "--merge") {
            merge = true;
        } else if (option == "--palette" && i + 9 < argc) {
            slot = std::atoi(argv[++i]);
            for (std::string &text : texts)
                text = argv[++i];
        } else {
            break;
        }
    }
    if (argc - i != 2 || slot >= static_cast<int>(PaletteSlotCount)) {
        std::cerr << "usage: rom_fault_driver [--pause] [--palette K T0 .. T7] [--merge] LOAD "
                     "SAVE\n";
        return 2;
    }
    try {
        TRomImage image;
        LoadRom(image, argv[i]);
        if (slot >= 0)
            WritePalette(image, PaletteSlots[static_cast<std::size_t>(slot)], texts);
        if (pause) {
            std::cout << "loaded" << std::endl;
            std::string line;
            std::getline(std::cin, line);
        }
        if (merge)
            SaveRomMerged(image, argv[i + 1], "the file");
        else
            SaveRom(image, argv[i + 1]);
    } catch (const std::exception &e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
