#include "rom_image.h"

// Placeholder until the file code lands.
void LoadRom(TRomImage &, const std::string &) { throw InOutError("I/O error 38", 38); }
void SaveRom(TRomImage &, const std::string &) { throw InOutError("I/O error 38", 38); }
