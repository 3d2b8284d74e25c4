#include "file_bytes.h"

#include "rom_image.h"

void WriteFileBytes(const std::string &path, std::vector<std::uint8_t> bytes)
{
    TRomImage file;
    file.bytes = std::move(bytes);
    SaveRom(file, path);
}
