// The Windows half of the file layer: open, read, write and replace with the Win32 calls.
#include "file_system.h"

#include "file_bytes.h"
#include "file_errors.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <utility>

namespace {

// A UTF-8 path as the wide name Windows takes; a name that is not UTF-8 is refused.
std::wstring WidePath(const std::string &path)
{
    if (path.empty())
        return {};
    const int size = static_cast<int>(path.size());
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0);
    if (n <= 0)
        ThrowFileError(GetLastError());
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, &wide[0], n);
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
            ThrowFileError(GetLastError());
    }
    void release()
    {
        if (valid())
            CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
    }

private:
    HANDLE handle_;
};

// Moves size bytes in bounded steps, each one call of step(done, want, moved) that returns
// what ReadFile or WriteFile does. A read that ends early and a write that writes nothing are
// failures.
template <typename Step> void transferAll(std::size_t size, bool reading, Step step)
{
    for (std::size_t done = 0; done < size;) {
        DWORD moved = 0;
        const DWORD want = static_cast<DWORD>(std::min(ChunkSize, size - done));
        // A positioned read at the end reports ERROR_HANDLE_EOF: the same short read.
        if (!step(done, want, moved) && !(reading && GetLastError() == ERROR_HANDLE_EOF))
            ThrowFileError(GetLastError());
        if (moved == 0 && reading)
            throw InOutError("Read beyond end of file", ERROR_HANDLE_EOF);
        if (moved == 0)
            ThrowFileError(ERROR_DISK_FULL);
        done += moved;
    }
}

void writeAll(HANDLE file, const std::vector<std::uint8_t> &bytes)
{
    transferAll(bytes.size(), false, [&](std::size_t done, DWORD want, DWORD &moved) {
        return WriteFile(file, bytes.data() + done, want, &moved, nullptr);
    });
}

void readWhole(HANDLE file, std::vector<std::uint8_t> &buffer)
{
    transferAll(buffer.size(), true, [&](std::size_t done, DWORD want, DWORD &moved) {
        return ReadFile(file, buffer.data() + done, want, &moved, nullptr);
    });
}

// The path of the file an open handle refers to, after every link.
std::wstring finalPath(HANDLE file)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleW(file, &path[0], static_cast<DWORD>(path.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0)
            ThrowFileError(GetLastError());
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

TLoadedFile ReadImageFile(const std::string &path)
{
    FileHandle file(CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        ThrowFileError(GetLastError());
    // Windows itself refuses to open a read-only file for writing, but wine run as root does not.
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file.get(), &info))
        ThrowFileError(GetLastError());
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        ThrowFileError(ERROR_ACCESS_DENIED);
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size))
        ThrowFileError(GetLastError());
    TLoadedFile loaded;
    loaded.bytes = AllocateBytes(size.QuadPart, ERROR_NOT_ENOUGH_MEMORY);
    readWhole(file.get(), loaded.bytes);
    loaded.identity = ContentIdentity(loaded.bytes);
    loaded.length = size.QuadPart;
    return loaded;
}

namespace {

// Positioned transfers on a handle opened for synchronous access.
OVERLAPPED at(std::size_t offset)
{
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    position.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return position;
}

// The in-place save's view of a handle; opened for writing only, it refuses to read.
class HandleInPlace : public TInPlaceFile {
public:
    HandleInPlace(HANDLE file, bool readable) : file_(file), readable_(readable) {}
    std::int64_t size() override
    {
        LARGE_INTEGER size;
        if (!GetFileSizeEx(file_, &size))
            ThrowFileError(GetLastError());
        return size.QuadPart;
    }
    void readAt(std::uint8_t *data, std::size_t size, std::size_t offset) override
    {
        if (!readable_)
            ThrowFileError(ERROR_ACCESS_DENIED);
        transferAll(size, true, [&](std::size_t done, DWORD want, DWORD &moved) {
            OVERLAPPED position = at(offset + done);
            return ReadFile(file_, data + done, want, &moved, &position);
        });
    }
    void writeAt(const std::uint8_t *data, std::size_t size, std::size_t offset) override
    {
        transferAll(size, false, [&](std::size_t done, DWORD want, DWORD &moved) {
            OVERLAPPED position = at(offset + done);
            return WriteFile(file_, data + done, want, &moved, &position);
        });
    }
    void truncate(std::size_t size) override
    {
        LARGE_INTEGER end;
        end.QuadPart = static_cast<LONGLONG>(size);
        if (!SetFilePointerEx(file_, end, nullptr, FILE_BEGIN) || !SetEndOfFile(file_))
            ThrowFileError(GetLastError());
    }
    void flush() override
    {
        if (!FlushFileBuffers(file_))
            ThrowFileError(GetLastError());
    }
    int outOfMemoryError() const override { return ERROR_NOT_ENOUGH_MEMORY; }

private:
    HANDLE file_;
    bool readable_;
};

void writeFile(const std::vector<std::uint8_t> &bytes, const std::string &path, SaveKind kind)
{
    std::wstring target = WidePath(path);

    // Opened without access rights, only to follow links to the file they end at (the link
    // itself stays) and to read what it is.
    bool exists = false;
    DWORD attributes = 0;
    DWORD names = 1;
    {
        FileHandle probe(CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (probe.valid()) {
            BY_HANDLE_FILE_INFORMATION info;
            if (!GetFileInformationByHandle(probe.get(), &info))
                ThrowFileError(GetLastError());
            attributes = info.dwFileAttributes;
            names = info.nNumberOfLinks;
            if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
                ThrowFileError(ERROR_ACCESS_DENIED);
            target = finalPath(probe.get());
            exists = true;
        } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
            ThrowFileError(GetLastError());
        }
    }

    // A file we may not write is refused as a save in place would be; the handle also serves
    // the in-place path below, which reads it too where allowed to compare with the old bytes.
    FileHandle old(INVALID_HANDLE_VALUE);
    bool readable = true;
    if (exists) {
        auto open = [&](DWORD access) {
            return FileHandle(CreateFileW(target.c_str(), access, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        };
        // With DELETE where the replace below needs it: a program that holds the file open
        // without letting it be deleted refuses the save here, before anything is written
        // (wine's ReplaceFileW would leave a backup file of its own behind). An access list may
        // allow writing but not deleting; the in-place path needs only the first.
        if (names <= 1)
            old = open(GENERIC_READ | GENERIC_WRITE | DELETE);
        if (!old.valid() && (names > 1 || GetLastError() == ERROR_ACCESS_DENIED))
            old = open(GENERIC_READ | GENERIC_WRITE);
        if (!old.valid() && GetLastError() == ERROR_ACCESS_DENIED) {
            readable = false;
            old = open(GENERIC_WRITE);
        }
        if (!old.valid())
            ThrowFileError(GetLastError());
    }
    auto inPlace = [&](const char *why) {
        HandleInPlace file(old.get(), readable);
        SaveInPlace(file, bytes, kind, why, path);
        old.close();
    };

    // ReplaceFileW would give this name a new file while the others keep the old bytes.
    if (exists && names > 1)
        return inPlace("The file has other names (hard links) that must all see the save");

    const std::size_t slash = target.find_last_of(L"\\/");
    TempFile temp(slash == std::wstring::npos ? std::wstring() : target.substr(0, slash + 1));
    if (temp.error() != 0) {
        if (!exists || temp.error() != ERROR_ACCESS_DENIED)
            ThrowFileError(temp.error());
        return inPlace("The folder does not allow a new file");
    }
    // The replace below needs the old file to itself.
    old.release();

    writeAll(temp.get(), bytes);
    if (!FlushFileBuffers(temp.get()))
        ThrowFileError(GetLastError());
    temp.close();
    if (!exists) {
        if (!MoveFileExW(temp.path().c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            ThrowFileError(GetLastError());
        temp.keep();
        return;
    }
    // ReplaceFileW merges the old file's attributes itself on Windows, not under wine.
    const DWORD settable = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE;
    if ((attributes & settable) != 0 &&
        !SetFileAttributesW(temp.path().c_str(), attributes & settable))
        ThrowFileError(GetLastError());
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
            ThrowFileError(GetLastError());
        return;
    }
    ThrowFileError(error);
}

} // namespace

void WriteSafely(const std::string &path, const std::vector<std::uint8_t> &bytes, SaveKind kind,
                 TDiskIdentity &onDisk)
{
    writeFile(bytes, path, kind);
    onDisk = ContentIdentity(bytes);
}

DiskChange CheckDiskCopy(const TRomImage &image, const std::string &path)
{
    namespace fs = std::filesystem;
    const fs::path file = fs::u8path(path);
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (status.type() == fs::file_type::not_found) {
        std::error_code ignored;
        if (!fs::is_directory(file.has_parent_path() ? file.parent_path() : fs::path("."), ignored))
            throw InOutError("File not found", ERROR_PATH_NOT_FOUND);
        return DiskChange::Missing;
    }
    if (error)
        throw InOutError("I/O error " + std::to_string(error.value()), error.value());
    if (status.type() == fs::file_type::directory)
        return DiskChange::NotAFile;
    const TDiskIdentity &was = image.onDisk;
    if (!was.known)
        return DiskChange::Unchanged;
    if (status.type() != fs::file_type::regular ||
        static_cast<std::int64_t>(fs::file_size(file, error)) != was.size || error)
        return DiskChange::Changed;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw InOutError("File access denied", ERROR_ACCESS_DENIED);
    ContentHasher hasher;
    std::vector<char> buffer(ChunkSize);
    std::int64_t total = 0;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize n = in.gcount();
        hasher.add(reinterpret_cast<const std::uint8_t *>(buffer.data()),
                   static_cast<std::size_t>(n));
        total += n;
    }
    if (in.bad())
        throw InOutError("I/O error " + std::to_string(ERROR_READ_FAULT), ERROR_READ_FAULT);
    return total == was.size && hasher.finish() == was.hash ? DiskChange::Unchanged
                                                            : DiskChange::Changed;
}

std::vector<std::uint8_t> ReadFileBytes(const std::string &path, const TReadLimit &limit)
{
    // A folder is refused by the open itself ("File access denied").
    FileHandle file(CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        ThrowFileError(GetLastError());
    if (GetFileType(file.get()) != FILE_TYPE_DISK)
        ThrowNotAFile();
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size))
        ThrowFileError(GetLastError());
    if (static_cast<std::uint64_t>(size.QuadPart) > limit.bytes) {
        limit.refuse(path, static_cast<std::uint64_t>(size.QuadPart));
        ThrowFileError(ERROR_FILE_TOO_LARGE);
    }
    std::vector<std::uint8_t> bytes = AllocateBytes(size.QuadPart, ERROR_NOT_ENOUGH_MEMORY);
    readWhole(file.get(), bytes);
    return bytes;
}
