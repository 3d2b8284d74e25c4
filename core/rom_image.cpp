#include "rom_image.h"

#include "file_errors.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <filesystem>
#include <fstream>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif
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

// xxHash64's scheme: four independent lanes of 8-byte words, so a hash of 8 MiB costs about a
// millisecond instead of the eight that a byte-at-a-time hash would take. Fed in pieces of any
// size, it gives the hash of all of them in a row.
class ContentHasher {
public:
    void add(const std::uint8_t *data, std::size_t size)
    {
        total_ += size;
        if (pendingSize_ > 0) {
            const std::size_t take = std::min(size, StripeSize - pendingSize_);
            std::copy(data, data + take, pending_ + pendingSize_);
            pendingSize_ += take;
            data += take;
            size -= take;
            if (pendingSize_ < StripeSize)
                return;
            stripe(pending_);
            pendingSize_ = 0;
        }
        for (; size >= StripeSize; data += StripeSize, size -= StripeSize)
            stripe(data);
        std::copy(data, data + size, pending_);
        pendingSize_ = size;
    }

    std::uint64_t finish() const
    {
        std::uint64_t hash;
        if (total_ >= StripeSize) {
            hash = rotate(lanes_[0], 1) + rotate(lanes_[1], 7) + rotate(lanes_[2], 12) +
                   rotate(lanes_[3], 18);
            for (std::uint64_t lane : lanes_)
                hash = (hash ^ round(0, lane)) * Prime1 + Prime4;
        } else {
            hash = Prime5;
        }
        hash += total_;
        std::size_t i = 0;
        for (; i + 8 <= pendingSize_; i += 8)
            hash = rotate(hash ^ round(0, word64(pending_ + i)), 27) * Prime1 + Prime4;
        if (i + 4 <= pendingSize_) {
            hash = rotate(hash ^ (word32(pending_ + i) * Prime1), 23) * Prime2 + Prime3;
            i += 4;
        }
        for (; i < pendingSize_; ++i)
            hash = rotate(hash ^ (pending_[i] * Prime5), 11) * Prime1;
        hash = (hash ^ (hash >> 33)) * Prime2;
        hash = (hash ^ (hash >> 29)) * Prime3;
        return hash ^ (hash >> 32);
    }

private:
    static constexpr std::size_t StripeSize = 32;
    static constexpr std::uint64_t Prime1 = 0x9E3779B185EBCA87u;
    static constexpr std::uint64_t Prime2 = 0xC2B2AE3D27D4EB4Fu;
    static constexpr std::uint64_t Prime3 = 0x165667B19E3779F9u;
    static constexpr std::uint64_t Prime4 = 0x85EBCA77C2B2AE63u;
    static constexpr std::uint64_t Prime5 = 0x27D4EB2F165667C5u;

    static std::uint64_t rotate(std::uint64_t value, int bits)
    {
        return (value << bits) | (value >> (64 - bits));
    }
    static std::uint64_t round(std::uint64_t lane, std::uint64_t word)
    {
        return rotate(lane + word * Prime2, 31) * Prime1;
    }
    // Little-endian whatever the machine, so a hash means the same everywhere.
    static std::uint64_t word64(const std::uint8_t *p)
    {
        std::uint64_t value;
        std::memcpy(&value, p, sizeof value); // one load; assembling bytes costs 8x here
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        value = __builtin_bswap64(value);
#endif
        return value;
    }
    static std::uint64_t word32(const std::uint8_t *p)
    {
        return std::uint64_t{p[0]} | std::uint64_t{p[1]} << 8 | std::uint64_t{p[2]} << 16 |
               std::uint64_t{p[3]} << 24;
    }
    void stripe(const std::uint8_t *p)
    {
        for (int lane = 0; lane < 4; ++lane)
            lanes_[lane] = round(lanes_[lane], word64(p + 8 * lane));
    }

    std::uint64_t lanes_[4] = {Prime1 + Prime2, Prime2, 0, 0 - Prime1};
    std::uint8_t pending_[StripeSize] = {};
    std::size_t pendingSize_ = 0;
    std::uint64_t total_ = 0;
};

} // namespace

std::uint64_t ContentHash(const std::uint8_t *data, std::size_t size)
{
    ContentHasher hasher;
    hasher.add(data, size);
    return hasher.finish();
}

#ifndef _WIN32

namespace {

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
            ThrowFileError(errno);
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
        ThrowFileError(errno);
}

void readAll(int fd, std::vector<std::uint8_t> &buffer)
{
    for (std::size_t done = 0; done < buffer.size();) {
        const ssize_t n =
            ::read(fd, buffer.data() + done, std::min(ChunkSize, buffer.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ThrowFileError(errno);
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
            ThrowFileError(errno);
        if (n == 0)
            throw InOutError("Disk full", ENOSPC);
        done += static_cast<std::size_t>(n);
    }
}

void readAt(int fd, std::uint8_t *data, std::size_t size, std::size_t offset)
{
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::pread(fd, data + done, std::min(ChunkSize, size - done),
                                  static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ThrowFileError(errno);
        if (n == 0)
            throw InOutError("Read beyond end of file", 0);
        done += static_cast<std::size_t>(n);
    }
}

void writeAt(int fd, const std::uint8_t *data, std::size_t size, std::size_t offset)
{
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::pwrite(fd, data + done, std::min(ChunkSize, size - done),
                                   static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ThrowFileError(errno);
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
            ThrowFileError(errno);
        }
        if (!S_ISLNK(info.st_mode))
            return path;
        std::string link(256, '\0');
        ssize_t n;
        while ((n = ::readlink(path.c_str(), &link[0], link.size())) ==
               static_cast<ssize_t>(link.size()))
            link.resize(link.size() * 2);
        if (n < 0)
            ThrowFileError(errno);
        link.resize(static_cast<std::size_t>(n));
        path = (!link.empty() && link[0] == '/') ? link : folderOf(path) + "/" + link;
    }
    ThrowFileError(ELOOP);
}

TDiskIdentity identityOf(const struct stat &info, std::uint64_t hash)
{
    TDiskIdentity identity;
    identity.known = true;
    identity.size = static_cast<std::int64_t>(info.st_size);
#ifdef __APPLE__
    identity.modifiedSeconds = static_cast<std::int64_t>(info.st_mtimespec.tv_sec);
    identity.modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtimespec.tv_nsec);
#else
    identity.modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    identity.modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
#endif
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.inode = static_cast<std::uint64_t>(info.st_ino);
    identity.hash = hash;
    return identity;
}

struct stat statOf(int fd)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        ThrowFileError(errno);
    return info;
}

// A device or a pipe: written over from its start, as there is nothing to replace.
void writeToDevice(int fd, const std::vector<std::uint8_t> &bytes)
{
    writeAll(fd, bytes);
    if (flushToDisk(fd) != 0 && !nothingToFlush(errno))
        ThrowFileError(errno);
}

struct ByteRange {
    std::size_t begin;
    std::size_t end;
};

// The stretches where the new bytes differ from the old. Stretches less than a sector apart
// become one, so that a palette edit (twelve slots within 96 bytes) is a single write.
std::vector<ByteRange> changedRanges(const std::vector<std::uint8_t> &now,
                                     const std::vector<std::uint8_t> &old)
{
    constexpr std::size_t JoinGap = 512;
    auto nextDifference = [&](std::size_t from) {
        return static_cast<std::size_t>(
            std::mismatch(now.begin() + static_cast<std::ptrdiff_t>(from), now.end(),
                          old.begin() + static_cast<std::ptrdiff_t>(from))
                .first -
            now.begin());
    };
    std::vector<ByteRange> ranges;
    for (std::size_t at = nextDifference(0); at < now.size();) {
        ByteRange range{at, at + 1};
        for (;;) {
            at = nextDifference(range.end);
            if (at >= now.size() || at - range.end >= JoinGap)
                break;
            range.end = at + 1;
        }
        ranges.push_back(range);
    }
    return ranges;
}

// Writes the old bytes of the first `started` ranges back; false when that fails too.
bool putBack(int fd, const std::vector<std::uint8_t> &old, const std::vector<ByteRange> &ranges,
             std::size_t started) noexcept
{
    try {
        for (std::size_t i = 0; i < started; ++i)
            writeAt(fd, old.data() + ranges[i].begin, ranges[i].end - ranges[i].begin,
                    ranges[i].begin);
        return ::ftruncate(fd, static_cast<off_t>(old.size())) == 0 && flushToDisk(fd) == 0;
    } catch (const InOutError &) {
        return false;
    }
}

// The in-place save, for a file that must keep its inode: its other names (hard links), owner,
// group and attributes stay as they are. Only the bytes that differ from what the file holds
// now are written, a palette edit being one short write, so a failure can be undone by
// writing the old bytes back. why says what rules out a new file, for the refusal of an image
// of another size (which would have to be written whole). Returns the file's state afterwards.
struct stat saveInPlace(int fd, bool readable, const std::vector<std::uint8_t> &bytes,
                        const char *why)
{
    const struct stat before = statOf(fd);
    if (static_cast<std::uint64_t>(before.st_size) != bytes.size())
        throw InOutError(std::string(why) + ", so the save must write into the file itself, but " +
                             "the image has " + std::to_string(bytes.size()) +
                             " bytes and the file " + std::to_string(before.st_size) +
                             "; nothing was saved",
                         0);
    if (!readable)
        ThrowFileError(EACCES);
    // The bytes the file holds now, whatever changed it since it was loaded: they are what the
    // new bytes are compared with, and what a failure puts back.
    std::vector<std::uint8_t> old = allocateImage(before.st_size, ENOMEM);
    readAt(fd, old.data(), old.size(), 0);
    const std::vector<ByteRange> ranges = changedRanges(bytes, old);

    std::size_t started = 0;
    try {
        for (const ByteRange &range : ranges) {
            ++started;
            writeAt(fd, bytes.data() + range.begin, range.end - range.begin, range.begin);
        }
        // Whatever was appended meanwhile is not part of the image.
        if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
            ThrowFileError(errno);
        if (flushToDisk(fd) != 0)
            ThrowFileError(errno);
    } catch (const InOutError &failure) {
        if (putBack(fd, old, ranges, started))
            throw;
        throw InOutError(std::string(failure.what()) +
                             "; the old bytes could not be put back, so the file may hold part "
                             "of the new palettes",
                         failure.errorNumber());
    }
    return statOf(fd);
}

bool refusesNewFile(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

// The new content beside the target until it takes the target's place. On Linux it is an
// unnamed file in the target's folder (O_TMPFILE) that gets a name only once it is complete
// and on disk, so a process killed while writing leaves nothing behind; elsewhere, or where
// the file system refuses unnamed files, a named one. A name it got is removed on any failure.
class NewFile {
public:
    // Created owner-only: the final mode is set once the content is complete.
    NewFile(const std::string &folder, mode_t mode) : folder_(folder)
    {
#ifdef O_TMPFILE
        // The name is given through /proc (linkat with AT_EMPTY_PATH needs a privilege).
        if (::access("/proc/self/fd", X_OK) == 0) {
            fd_.reset(openFile(folder, O_TMPFILE | O_WRONLY, mode));
            if (fd_.valid())
                return;
            if (errno != EOPNOTSUPP && errno != ENOTSUP && errno != EISDIR && errno != EINVAL) {
                error_ = errno;
                return;
            }
        }
#endif
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = uniqueName();
            fd_.reset(openFile(path_, O_WRONLY | O_CREAT | O_EXCL, mode));
            if (fd_.valid() || errno != EEXIST)
                break;
        }
        error_ = fd_.valid() ? 0 : errno;
        named_ = fd_.valid();
    }
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;
    ~NewFile()
    {
        discard();
    }

    int error() const
    {
        return error_;
    }
    int fd() const
    {
        return fd_.get();
    }

    // Leaves nothing of the new file in the folder.
    void discard() noexcept
    {
        fd_.reset(-1);
        if (named_ && !committed_)
            ::unlink(path_.c_str());
        named_ = false;
    }

    // Gives an unnamed file its temporary name; the descriptor must still be open.
    void name()
    {
        if (named_)
            return;
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = uniqueName();
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                named_ = true;
                return;
            }
            if (errno != EEXIST)
                ThrowFileError(errno);
        }
        ThrowFileError(EEXIST);
    }
    void close()
    {
        fd_.close();
    }
    void renameTo(const std::string &target)
    {
        if (::rename(path_.c_str(), target.c_str()) != 0)
            ThrowFileError(errno);
        committed_ = true;
    }

private:
    std::string uniqueName()
    {
        static unsigned counter = 0;
        return folder_ + "/.tintora-save-" + std::to_string(::getpid()) + "-" +
               std::to_string(++counter) + ".tmp";
    }

    std::string folder_;
    std::string path_;
    FileDescriptor fd_;
    int error_ = 0;
    bool named_ = false;
    bool committed_ = false;
};

// The new file takes the old one's owner and group where the process may give them, and at
// least its group where only the owner cannot be kept (the file of a shared group stays
// readable to the group). False when not even the group can be kept.
bool takeOwnerAndGroup(int fd, const struct stat &old)
{
    if (::fchown(fd, old.st_uid, old.st_gid) == 0)
        return true;
    if (errno != EPERM && errno != EINVAL)
        ThrowFileError(errno);
    if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0)
        return true;
    if (errno != EPERM && errno != EINVAL)
        ThrowFileError(errno);
    return false;
}

// Copies the extended attributes that belong to the file's content and its access (user.*,
// the POSIX ACLs); those of the system and security name spaces are the system's to set.
void copyAttributes(int from, int to)
{
#ifdef __linux__
    auto failed = [](const std::string &name, int error) {
        return InOutError("Could not keep the file's extended attribute " + name + ": " +
                              FileErrorMessage(error),
                          error);
    };
    std::vector<char> names;
    for (;;) {
        const ssize_t size = ::flistxattr(from, nullptr, 0);
        if (size < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP))
            return; // the file system keeps none
        if (size < 0)
            throw failed("list", errno);
        names.resize(static_cast<std::size_t>(size));
        if (size == 0)
            return;
        const ssize_t got = ::flistxattr(from, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE)
            throw failed("list", errno);
    }
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size();) {
        const std::string name(names.data() + at);
        at += name.size() + 1;
        if (name.rfind("user.", 0) != 0 && name != "system.posix_acl_access" &&
            name != "system.posix_acl_default")
            continue;
        ssize_t got = -1;
        for (;;) {
            const ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
            if (size < 0 && errno == ENODATA)
                break; // removed meanwhile
            if (size < 0)
                throw failed(name, errno);
            value.resize(static_cast<std::size_t>(size));
            got = ::fgetxattr(from, name.c_str(), value.data(), value.size());
            if (got >= 0 || errno != ERANGE)
                break;
        }
        if (got < 0 && errno == ENODATA)
            continue;
        if (got < 0)
            throw failed(name, errno);
        if (::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) != 0)
            throw failed(name, errno);
    }
#else
    (void)from;
    (void)to;
#endif
}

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
        ThrowFileError(errno);
}

// The replace path: the whole image goes into the new file, which takes the old one's mode and
// attributes and replaces it in one rename only when it is complete and on disk. oldFd is the
// old file's descriptor, or -1 for a new file. Sets image.onDisk once the rename is done.
void saveByReplacing(NewFile &file, int oldFd, const struct stat &old, const std::string &target,
                     TRomImage &image)
{
    writeAll(file.fd(), image.bytes);
    if (oldFd >= 0) {
        copyAttributes(oldFd, file.fd());
        // After the owner and the content: either may clear set-user-ID bits.
        if (::fchmod(file.fd(), old.st_mode & 07777) != 0)
            ThrowFileError(errno);
    }
    if (flushToDisk(file.fd()) != 0)
        ThrowFileError(errno);
    const struct stat written = statOf(file.fd());
    file.name();
    file.close();
    file.renameTo(target);
    image.onDisk = identityOf(written, ContentHash(image.bytes.data(), image.bytes.size()));
}

} // namespace

static void loadRomFile(TRomImage &image, const std::string &path)
{
    // Read and write: the image goes back to this file. A FIFO or device reports size 0.
    FileDescriptor fd(openFile(path, O_RDWR | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid())
        ThrowFileError(errno);
    makeBlocking(fd.get());
    const struct stat info = statOf(fd.get());
    const bool regular = S_ISREG(info.st_mode);
    const std::int64_t size = regular ? static_cast<std::int64_t>(info.st_size) : 0;

    // Read into a buffer of its own, so a failed load leaves the image as it was.
    std::vector<std::uint8_t> buffer = allocateImage(size, ENOMEM);
    readAll(fd.get(), buffer);
    const TDiskIdentity identity =
        regular ? identityOf(info, ContentHash(buffer.data(), buffer.size())) : TDiskIdentity{};
    // Copied before anything changes, so running out of memory here still changes nothing.
    std::vector<std::uint8_t> opened(buffer);
    image.bytes.swap(buffer);
    image.opened.swap(opened);
    image.length = size;
    image.loaded = true;
    image.onDisk = identity;
}

static void saveRomFile(TRomImage &image, const std::string &path)
{
    image.length = static_cast<std::int64_t>(image.bytes.size());
    const std::string target = finalTarget(path);

    struct stat old {};
    bool exists = true;
    if (::lstat(target.c_str(), &old) != 0) {
        if (errno != ENOENT)
            ThrowFileError(errno);
        exists = false;
    }
    if (exists && S_ISDIR(old.st_mode))
        ThrowFileError(EISDIR);

    // A device or FIFO is not ours to replace; O_NONBLOCK turns a pipe without a reader into
    // ENXIO instead of a hang.
    if (exists && !S_ISREG(old.st_mode)) {
        FileDescriptor fd(openFile(target, O_WRONLY | O_NONBLOCK | O_NOCTTY));
        if (!fd.valid())
            ThrowFileError(errno);
        makeBlocking(fd.get());
        writeToDevice(fd.get(), image.bytes);
        fd.close();
        image.onDisk = TDiskIdentity{};
        return;
    }

    // A file we may not write is refused as a save in place would be, even where the folder
    // would let us replace it; the descriptor also serves the in-place path and the copy of
    // the attributes. Read too where allowed: the in-place path compares with the old bytes.
    FileDescriptor oldFile;
    bool readable = true;
    if (exists) {
        oldFile.reset(openFile(target, O_RDWR | O_NOCTTY));
        if (!oldFile.valid() && errno == EACCES) {
            readable = false;
            oldFile.reset(openFile(target, O_WRONLY | O_NOCTTY));
        }
        if (!oldFile.valid())
            ThrowFileError(errno);
    }
    const std::uint64_t hash = ContentHash(image.bytes.data(), image.bytes.size());
    auto inPlace = [&](const char *why) {
        const struct stat written = saveInPlace(oldFile.get(), readable, image.bytes, why);
        oldFile.close();
        image.onDisk = identityOf(written, hash);
    };

    // A new file would leave the other names with the old content.
    if (exists && old.st_nlink > 1)
        return inPlace("The file has other names (hard links) that must all see the save");

    const std::string folder = folderOf(target);
    NewFile file(folder, exists ? 0600 : 0666);
    if (file.error() != 0) {
        if (!exists || !refusesNewFile(file.error()))
            ThrowFileError(file.error());
        return inPlace("The folder does not allow a new file");
    }
    if (exists && !takeOwnerAndGroup(file.fd(), old)) {
        file.discard();
        return inPlace("A new file cannot be given the file's group");
    }
    saveByReplacing(file, oldFile.get(), old, target, image);
    oldFile.reset(-1);
    flushFolder(folder);
}

DiskChange CheckDiskCopy(const TRomImage &image, const std::string &path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT)
            ThrowFileError(errno);
        // Offered to be written again only where it can be.
        struct stat folder;
        if (::stat(folderOf(finalTarget(path)).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
            ThrowFileError(ENOENT);
        return DiskChange::Missing;
    }
    if (S_ISDIR(info.st_mode))
        return DiskChange::NotAFile;
    const TDiskIdentity &was = image.onDisk;
    if (!was.known)
        return DiskChange::Unchanged;
    if (!S_ISREG(info.st_mode) || info.st_size != was.size)
        return DiskChange::Changed;

    // The bytes decide: a time can be set back, and a build may rewrite a file unchanged.
    FileDescriptor fd(openFile(path, O_RDONLY | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid()) {
        if (errno == ENOENT)
            return DiskChange::Missing;
        ThrowFileError(errno);
    }
    ContentHasher hasher;
    std::vector<std::uint8_t> buffer(ChunkSize);
    std::int64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ThrowFileError(errno);
        if (n == 0)
            break;
        hasher.add(buffer.data(), static_cast<std::size_t>(n));
        total += n;
        if (total > was.size)
            return DiskChange::Changed;
    }
    return total == was.size && hasher.finish() == was.hash ? DiskChange::Unchanged
                                                            : DiskChange::Changed;
}

#else // _WIN32

namespace {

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

void writeAll(HANDLE file, const std::vector<std::uint8_t> &bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        DWORD written = 0;
        const DWORD want = static_cast<DWORD>(std::min(ChunkSize, bytes.size() - done));
        if (!WriteFile(file, bytes.data() + done, want, &written, nullptr))
            ThrowFileError(GetLastError());
        if (written == 0)
            ThrowFileError(ERROR_DISK_FULL);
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

namespace {

// Size and hash alone: CheckDiskCopy tells a change by the bytes here.
TDiskIdentity contentIdentity(const std::vector<std::uint8_t> &bytes)
{
    TDiskIdentity identity;
    identity.known = true;
    identity.size = static_cast<std::int64_t>(bytes.size());
    identity.hash = ContentHash(bytes.data(), bytes.size());
    return identity;
}

} // namespace

static void loadRomFile(TRomImage &image, const std::string &path)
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
    std::vector<std::uint8_t> buffer = allocateImage(size.QuadPart, ERROR_NOT_ENOUGH_MEMORY);
    for (std::size_t done = 0; done < buffer.size();) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min(ChunkSize, buffer.size() - done));
        if (!ReadFile(file.get(), buffer.data() + done, want, &got, nullptr))
            ThrowFileError(GetLastError());
        if (got == 0)
            throw InOutError("Read beyond end of file", ERROR_HANDLE_EOF);
        done += got;
    }
    // Copied before anything changes, so running out of memory here still changes nothing.
    std::vector<std::uint8_t> opened(buffer);
    const TDiskIdentity identity = contentIdentity(buffer);
    image.bytes.swap(buffer);
    image.opened.swap(opened);
    image.length = size.QuadPart;
    image.loaded = true;
    image.onDisk = identity;
}

namespace {

// Writes over what the handle's file holds, from its start.
void writeInPlace(FileHandle &file, const std::vector<std::uint8_t> &bytes)
{
    writeAll(file.get(), bytes);
    if (!SetEndOfFile(file.get()) || !FlushFileBuffers(file.get()))
        ThrowFileError(GetLastError());
    file.close();
}

void writeRomFile(TRomImage &image, const std::string &path)
{
    std::wstring target = WidePath(path);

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
                ThrowFileError(GetLastError());
            attributes = info.dwFileAttributes;
            if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
                ThrowFileError(ERROR_ACCESS_DENIED);
            target = finalPath(probe.get());
            exists = true;
        } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
            ThrowFileError(GetLastError());
        }
    }

    // A file we may not write is refused as a save in place would be; the handle also serves
    // the in-place fallback below.
    FileHandle old(INVALID_HANDLE_VALUE);
    if (exists) {
        old = FileHandle(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!old.valid())
            ThrowFileError(GetLastError());
    }

    const std::size_t slash = target.find_last_of(L"\\/");
    TempFile temp(slash == std::wstring::npos ? std::wstring() : target.substr(0, slash + 1));
    if (temp.error() != 0) {
        if (!exists || temp.error() != ERROR_ACCESS_DENIED)
            ThrowFileError(temp.error());
        // The folder refuses a new file but the file itself is writable.
        writeInPlace(old, image.bytes);
        return;
    }
    // The replace below needs the old file to itself.
    old.release();

    writeAll(temp.get(), image.bytes);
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

static void saveRomFile(TRomImage &image, const std::string &path)
{
    image.length = static_cast<std::int64_t>(image.bytes.size());
    writeRomFile(image, path);
    image.onDisk = contentIdentity(image.bytes);
}

#endif

#ifdef _WIN32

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

#endif

// The base of a later merge follows every load and save, whichever system's half ran it.
void LoadRom(TRomImage &image, const std::string &path)
{
    loadRomFile(image, path);
    std::vector<std::uint8_t>().swap(image.saved);
}

void SaveRom(TRomImage &image, const std::string &path)
{
    // Room first, so that keeping the bytes cannot fail once they are in the file.
    image.saved.reserve(image.bytes.size());
    saveRomFile(image, path);
    image.saved.assign(image.bytes.begin(), image.bytes.end());
}
