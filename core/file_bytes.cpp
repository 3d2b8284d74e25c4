#include "file_bytes.h"

#include "file_errors.h"
#include "rom_image.h"

#include <algorithm>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr std::size_t ChunkSize = std::size_t{1} << 20;
constexpr std::size_t StreamLimit = std::size_t{1} << 30;

} // namespace

#ifdef _WIN32

std::vector<std::uint8_t> ReadFileBytes(const std::string &path)
{
    HANDLE file =
        CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        ThrowFileError(GetLastError());
    std::vector<std::uint8_t> bytes;
    DWORD error = 0;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) {
        error = GetLastError();
    } else {
        bytes.resize(static_cast<std::size_t>(size.QuadPart));
        for (std::size_t done = 0; done < bytes.size();) {
            DWORD got = 0;
            const DWORD want = static_cast<DWORD>(std::min(ChunkSize, bytes.size() - done));
            if (!ReadFile(file, bytes.data() + done, want, &got, nullptr)) {
                error = GetLastError();
                break;
            }
            if (got == 0) {
                CloseHandle(file);
                throw InOutError("Read beyond end of file", ERROR_HANDLE_EOF);
            }
            done += got;
        }
    }
    CloseHandle(file);
    if (error != 0)
        ThrowFileError(error);
    return bytes;
}

#else

std::vector<std::uint8_t> ReadFileBytes(const std::string &path)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        ThrowFileError(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat info;
    if (::fstat(fd, &info) != 0)
        ThrowFileError(errno);
    if (S_ISDIR(info.st_mode))
        ThrowFileError(EISDIR);
    // A pipe or device has no size to go by: read it to its end.
    const bool regular = S_ISREG(info.st_mode);
    std::vector<std::uint8_t> bytes(regular ? static_cast<std::size_t>(info.st_size) : 0);
    std::size_t done = 0;
    for (;;) {
        if (!regular && done == bytes.size()) {
            // A device such as /dev/zero never ends; no file Tintora reads comes near this.
            if (done >= StreamLimit)
                throw InOutError("The file is too large to read: more than " +
                                     std::to_string(StreamLimit >> 20) + " MiB",
                                 0);
            bytes.resize(done + ChunkSize);
        }
        if (done == bytes.size())
            break;
        const ssize_t n = ::read(fd, bytes.data() + done, std::min(ChunkSize, bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ThrowFileError(errno);
        if (n == 0) {
            if (regular)
                throw InOutError("Read beyond end of file", 0);
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

#endif

void WriteFileBytes(const std::string &path, std::vector<std::uint8_t> bytes)
{
    TRomImage file;
    file.bytes = std::move(bytes);
    SaveRom(file, path);
}
