#include "rom_image.h"

#include <algorithm>
#include <new>
#include <utility>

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

// Bounded transfers: some systems refuse one read or write above 2 GiB, and short calls let a
// full disk or a signal show up without waiting behind one huge transfer.
constexpr std::size_t ChunkSize = std::size_t{1} << 20;

std::vector<std::uint8_t> allocateImage(std::int64_t size, int outOfMemoryError)
{
    std::vector<std::uint8_t> buffer;
    try {
        if (size < 0 || static_cast<std::uint64_t>(size) > buffer.max_size())
            throw std::length_error("file size");
        buffer.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc &) {
        buffer.clear();
    } catch (const std::length_error &) {
        buffer.clear();
    }
    if (static_cast<std::int64_t>(buffer.size()) != size)
        throw InOutError("Not enough memory to load a file of " + std::to_string(size) + " bytes",
                         outOfMemoryError);
    return buffer;
}

} // namespace

#ifndef _WIN32

namespace {

[[noreturn]] void throwError(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        throw InOutError("File not found", error);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        throw InOutError("File access denied", error);
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        throw InOutError("Disk full", error);
    default:
        throw InOutError("I/O error " + std::to_string(error), error);
    }
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    // Some file systems report a failed write only when the file is closed.
    void close()
    {
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0 && errno != EINTR)
            throwError(errno);
    }

private:
    int fd_;
};

int openFile(const std::string &path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// O_NONBLOCK only keeps the open of a FIFO from waiting; the transfer itself should block.
void makeBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0)
        throwError(errno);
}

void readAll(int fd, std::vector<std::uint8_t> &buffer)
{
    for (std::size_t done = 0; done < buffer.size();) {
        const ssize_t n =
            ::read(fd, buffer.data() + done, std::min(ChunkSize, buffer.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throwError(errno);
        if (n == 0)
            throw InOutError("Read beyond end of file", 0);
        done += static_cast<std::size_t>(n);
    }
}

void writeAll(int fd, const std::vector<std::uint8_t> &bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n =
            ::write(fd, bytes.data() + done, std::min(ChunkSize, bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throwError(errno);
        if (n == 0)
            throw InOutError("Disk full", ENOSPC);
        done += static_cast<std::size_t>(n);
    }
}

int flushToDisk(int fd)
{
    int result;
    do {
#if defined(__APPLE__)
        // fsync on macOS leaves the data in the drive's cache.
        result = ::fcntl(fd, F_FULLFSYNC);
        if (result != 0 && errno != EINTR)
            result = ::fsync(fd);
#elif defined(__linux__)
        result = ::fdatasync(fd);
#else
        result = ::fsync(fd);
#endif
    } while (result != 0 && errno == EINTR);
    return result;
}

// Devices and pipes have nothing to flush and say so with one of these.
bool nothingToFlush(int error)
{
    return error == EINVAL || error == EROFS || error == ENOTSUP;
}

std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links to the file they end at, which may not exist yet, so that the
// link itself is left in place.
std::string finalTarget(std::string path)
{
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno == ENOENT)
                return path;
            throwError(errno);
        }
        if (!S_ISLNK(info.st_mode))
            return path;
        std::string link(256, '\0');
        ssize_t n;
        while ((n = ::readlink(path.c_str(), &link[0], link.size())) ==
               static_cast<ssize_t>(link.size()))
            link.resize(link.size() * 2);
        if (n < 0)
            throwError(errno);
        link.resize(static_cast<std::size_t>(n));
        path = (!link.empty() && link[0] == '/') ? link : folderOf(path) + "/" + link;
    }
    throwError(ELOOP);
}

// Writes over what the descriptor's file holds, from its start.
void writeInPlace(int fd, const std::vector<std::uint8_t> &bytes, bool regular)
{
    writeAll(fd, bytes);
    // Cut the old tail only after the new content is down, so the file is never empty meanwhile.
    if (regular && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
        throwError(errno);
    if (flushToDisk(fd) != 0 && (regular || !nothingToFlush(errno)))
        throwError(errno);
}

// The new content beside the target until it is renamed over it; removed on any failure.
class TempFile {
public:
    // Created owner-only: the final mode is set once the content is complete.
    explicit TempFile(const std::string &folder, mode_t mode)
    {
        static unsigned counter = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = folder + "/.tintora-save-" + std::to_string(::getpid()) + "-" +
                    std::to_string(++counter) + ".tmp";
            fd_.reset(openFile(path_, O_WRONLY | O_CREAT | O_EXCL, mode));
            if (fd_.valid() || errno != EEXIST)
                break;
        }
        error_ = fd_.valid() ? 0 : errno;
    }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    ~TempFile()
    {
        if (!committed_ && error_ == 0) {
            fd_.reset(-1);
            ::unlink(path_.c_str());
        }
    }
    int error() const { return error_; }
    int fd() const { return fd_.get(); }
    void close() { fd_.close(); }
    void renameTo(const std::string &target)
    {
        if (::rename(path_.c_str(), target.c_str()) != 0)
            throwError(errno);
        committed_ = true;
    }

private:
    std::string path_;
    FileDescriptor fd_;
    int error_ = 0;
    bool committed_ = false;
};

// Makes the rename itself survive a crash.
void flushFolder(const std::string &folder)
{
    FileDescriptor fd(openFile(folder, O_RDONLY | O_DIRECTORY));
    if (!fd.valid())
        return; // a folder we may not read still took the rename
    int result;
    do {
        result = ::fsync(fd.get());
    } while (result != 0 && errno == EINTR);
    if (result != 0 && !nothingToFlush(errno))
        throwError(errno);
}

} // namespace

void LoadRom(TRomImage &image, const std::string &path)
{
    // Read and write: the image goes back to this file. A FIFO or device reports size 0.
    FileDescriptor fd(openFile(path, O_RDWR | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid())
        throwError(errno);
    makeBlocking(fd.get());
    struct stat info;
    if (::fstat(fd.get(), &info) != 0)
        throwError(errno);
    const std::int64_t size = S_ISREG(info.st_mode) ? static_cast<std::int64_t>(info.st_size) : 0;

    // Read into a buffer of its own, so a failed load leaves the image as it was.
    std::vector<std::uint8_t> buffer = allocateImage(size, ENOMEM);
    readAll(fd.get(), buffer);
    // Copied before anything changes, so running out of memory here still changes nothing.
    std::vector<std::uint8_t> opened(buffer);
    image.bytes.swap(buffer);
    image.opened.swap(opened);
    image.length = size;
}

void SaveRom(TRomImage &image, const std::string &path)
{
    image.length = static_cast<std::int64_t>(image.bytes.size());
    const std::string target = finalTarget(path);

    struct stat old {};
    bool exists = true;
    if (::lstat(target.c_str(), &old) != 0) {
        if (errno != ENOENT)
            throwError(errno);
        exists = false;
    }
    if (exists && S_ISDIR(old.st_mode))
        throwError(EISDIR);

    // A device or FIFO is not ours to replace; O_NONBLOCK turns a pipe without a reader into
    // ENXIO instead of a hang.
    if (exists && !S_ISREG(old.st_mode)) {
        FileDescriptor fd(openFile(target, O_WRONLY | O_NONBLOCK | O_NOCTTY));
        if (!fd.valid())
            throwError(errno);
        makeBlocking(fd.get());
        writeInPlace(fd.get(), image.bytes, false);
        fd.close();
        return;
    }

    // A file we may not write is refused as a save in place would be, even where the folder
    // would let us replace it; the descriptor also serves the in-place fallback below.
    FileDescriptor oldFile;
    if (exists) {
        oldFile.reset(openFile(target, O_WRONLY | O_NOCTTY));
        if (!oldFile.valid())
            throwError(errno);
    }

    const std::string folder = folderOf(target);
    TempFile temp(folder, exists ? 0600 : 0666);
    if (temp.error() != 0) {
        const int error = temp.error();
        if (!exists || (error != EACCES && error != EPERM && error != EROFS))
            throwError(error);
        // The folder refuses a new file but the file itself is writable.
        writeInPlace(oldFile.get(), image.bytes, true);
        oldFile.close();
        return;
    }
    oldFile.reset(-1);

    writeAll(temp.fd(), image.bytes);
    if (exists) {
        // Owner first: a change of owner clears set-user-ID bits that the mode then restores.
        if (::fchown(temp.fd(), old.st_uid, old.st_gid) != 0 && errno != EPERM && errno != EINVAL)
            throwError(errno);
        if (::fchmod(temp.fd(), old.st_mode & 07777) != 0)
            throwError(errno);
    }
    if (flushToDisk(temp.fd()) != 0)
        throwError(errno);
    temp.close();
    temp.renameTo(target);
    flushFolder(folder);
}

#else // _WIN32

namespace {

[[noreturn]] void throwError(DWORD error)
{
    const int number = static_cast<int>(error);
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        throw InOutError("File not found", number);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        throw InOutError("File access denied", number);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        throw InOutError("Disk full", number);
    default:
        throw InOutError("I/O error " + std::to_string(number), number);
    }
}

std::wstring widen(const std::string &text)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (n <= 0)
        throwError(GetLastError());
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, &wide[0], n);
    return wide;
}

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    FileHandle &operator=(FileHandle &&other) noexcept
    {
        release();
        handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
        return *this;
    }
    ~FileHandle()
    {
        if (valid())
            CloseHandle(handle_);
    }
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    void close()
    {
        if (!CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)))
            throwError(GetLastError());
    }
    void release()
    {
        if (valid())
            CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
    }

private:
    HANDLE handle_;
};

void writeAll(HANDLE file, const std::vector<std::uint8_t> &bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        DWORD written = 0;
        const DWORD want = static_cast<DWORD>(std::min(ChunkSize, bytes.size() - done));
        if (!WriteFile(file, bytes.data() + done, want, &written, nullptr))
            throwError(GetLastError());
        if (written == 0)
            throwError(ERROR_DISK_FULL);
        done += written;
    }
}

// The path of the file an open handle refers to, after every link.
std::wstring finalPath(HANDLE file)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleW(file, &path[0], static_cast<DWORD>(path.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0)
            throwError(GetLastError());
        // Too small a buffer: n is the size needed, its terminating null included.
        const bool fits = n < path.size();
        path.resize(n);
        if (fits)
            return path;
    }
}

// The new content beside the target until it replaces it; removed on any failure, unless it
// has become the only copy of the content.
class TempFile {
public:
    // Each save tries the same few names, so a name left behind by a process that had the same
    // identifier is stepped over rather than taken.
    explicit TempFile(const std::wstring &folder) : handle_(INVALID_HANDLE_VALUE)
    {
        const std::wstring stem =
            folder + L".tintora-save-" + std::to_wstring(GetCurrentProcessId()) + L"-";
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = stem + std::to_wstring(attempt) + L".tmp";
            handle_ = FileHandle(CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
            if (handle_.valid()) {
                created_ = true;
                return;
            }
            error_ = GetLastError();
            if (error_ != ERROR_FILE_EXISTS && error_ != ERROR_ALREADY_EXISTS)
                return;
        }
    }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    ~TempFile()
    {
        handle_.release();
        if (created_ && !kept_)
            DeleteFileW(path_.c_str());
    }
    DWORD error() const { return created_ ? 0 : error_; }
    HANDLE get() const { return handle_.get(); }
    const std::wstring &path() const { return path_; }
    void close() { handle_.close(); }
    void keep() { kept_ = true; }

private:
    std::wstring path_;
    FileHandle handle_;
    DWORD error_ = 0;
    bool created_ = false;
    bool kept_ = false;
};

} // namespace

void LoadRom(TRomImage &image, const std::string &path)
{
    FileHandle file(CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        throwError(GetLastError());
    // Windows itself refuses to open a read-only file for writing, but wine run as root does not.
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file.get(), &info))
        throwError(GetLastError());
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        throwError(ERROR_ACCESS_DENIED);
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size))
        throwError(GetLastError());
    std::vector<std::uint8_t> buffer = allocateImage(size.QuadPart, ERROR_NOT_ENOUGH_MEMORY);
    for (std::size_t done = 0; done < buffer.size();) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min(ChunkSize, buffer.size() - done));
        if (!ReadFile(file.get(), buffer.data() + done, want, &got, nullptr))
            throwError(GetLastError());
        if (got == 0)
            throw InOutError("Read beyond end of file", ERROR_HANDLE_EOF);
        done += got;
    }
    // Copied before anything changes, so running out of memory here still changes nothing.
    std::vector<std::uint8_t> opened(buffer);
    image.bytes.swap(buffer);
    image.opened.swap(opened);
    image.length = size.QuadPart;
}

// Writes over what the handle's file holds, from its start.
void writeInPlace(FileHandle &file, const std::vector<std::uint8_t> &bytes)
{
    writeAll(file.get(), bytes);
    if (!SetEndOfFile(file.get()) || !FlushFileBuffers(file.get()))
        throwError(GetLastError());
    file.close();
}

void SaveRom(TRomImage &image, const std::string &path)
{
    image.length = static_cast<std::int64_t>(image.bytes.size());
    std::wstring target = widen(path);

    // Opened without access rights, only to follow links to the file they end at (the link
    // itself stays) and to read what it is.
    bool exists = false;
    DWORD attributes = 0;
    {
        FileHandle probe(CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (probe.valid()) {
            BY_HANDLE_FILE_INFORMATION info;
            if (!GetFileInformationByHandle(probe.get(), &info))
                throwError(GetLastError());
            attributes = info.dwFileAttributes;
            if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
                throwError(ERROR_ACCESS_DENIED);
            target = finalPath(probe.get());
            exists = true;
        } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
            throwError(GetLastError());
        }
    }

    // A file we may not write is refused as a save in place would be; the handle also serves
    // the in-place fallback below.
    FileHandle old(INVALID_HANDLE_VALUE);
    if (exists) {
        old = FileHandle(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!old.valid())
            throwError(GetLastError());
    }

    const std::size_t slash = target.find_last_of(L"\\/");
    TempFile temp(slash == std::wstring::npos ? std::wstring() : target.substr(0, slash + 1));
    if (temp.error() != 0) {
        if (!exists || temp.error() != ERROR_ACCESS_DENIED)
            throwError(temp.error());
        // The folder refuses a new file but the file itself is writable.
        writeInPlace(old, image.bytes);
        return;
    }
    // The replace below needs the old file to itself.
    old.release();

    writeAll(temp.get(), image.bytes);
    if (!FlushFileBuffers(temp.get()))
        throwError(GetLastError());
    temp.close();
    if (!exists) {
        if (!MoveFileExW(temp.path().c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            throwError(GetLastError());
        temp.keep();
        return;
    }
    // ReplaceFileW merges the old file's attributes itself on Windows, not under wine.
    const DWORD settable = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE;
    if ((attributes & settable) != 0 &&
        !SetFileAttributesW(temp.path().c_str(), attributes & settable))
        throwError(GetLastError());
    // Unlike a rename, this gives the new file the old one's attributes, access list, streams
    // and creation time.
    if (ReplaceFileW(target.c_str(), temp.path().c_str(), nullptr, 0, nullptr, nullptr)) {
        temp.keep();
        return;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        // Without a backup name these mean the old file is already gone from its name: the
        // content only lives under the temporary one, which is kept if it cannot move either.
        temp.keep();
        if (!MoveFileExW(temp.path().c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
            throwError(GetLastError());
        return;
    }
    throwError(error);
}

#endif
