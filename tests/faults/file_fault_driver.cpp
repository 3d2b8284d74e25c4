// Reads and writes the files Tintora makes besides the image, as Import Palettes..., Export
// Palettes... and Export Patch... do; file_faults.sh runs it under injected faults and inspects
// what is left on disk.
//
//   file_fault_driver palette FILE              reads a palette file, prints its colour count
//   file_fault_driver export IMAGE FILE         writes the image's palettes to a palette file
//   file_fault_driver patch ORIGINAL EDITED OUT writes a patch
//
// Exit status: 0 done, 1 refused with the message on standard error, 2 bad usage.
#include "file_bytes.h"
#include "palette_file.h"
#include "patch.h"
#include "rom_image.h"

#include <csignal>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "palette" && argc == 3) {
            std::cout << LoadPaletteFile(argv[2]).size() << " colours\n";
        } else if (command == "export" && argc == 4) {
            TRomImage image;
            image.bytes = ReadFileBytes(argv[2]);
            SavePaletteFile(argv[3], ReadPaletteWords(image));
        } else if (command == "patch" && argc == 5) {
            WriteFileBytes(argv[4],
                           MakePatch(argv[4], ReadFileBytes(argv[2]), ReadFileBytes(argv[3])));
        } else {
            std::cerr << "usage: file_fault_driver palette FILE | export IMAGE FILE | patch "
                         "ORIGINAL EDITED OUT\n";
            return 2;
        }
    } catch (const std::exception &e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
