// The POSIX half of the file layer: open, read, write and replace with the system's calls.
#include "file_system.h"

#include "file_bytes.h"
#include "file_errors.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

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

// Moves size bytes in bounded steps, each one call of step(done, want) that returns what the
// system call does; a signal repeats the step. A read that ends early and a write that
// writes nothing are failures.
template <typename Step> void transferAll(std::size_t size, bool reading, Step step)
{
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = step(done, std::min(ChunkSize, size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ThrowFileError(errno);
        if (n == 0 && reading)
            throw InOutError("Read beyond end of file", 0);
        if (n == 0)
            throw InOutError("Disk full", ENOSPC);
        done += static_cast<std::size_t>(n);
    }
}

void readAll(int fd, std::vector<std::uint8_t> &buffer)
{
    transferAll(buffer.size(), true, [&](std::size_t done, std::size_t want) {
        return ::read(fd, buffer.data() + done, want);
    });
}

void writeAll(int fd, const std::vector<std::uint8_t> &bytes)
{
    transferAll(bytes.size(), false, [&](std::size_t done, std::size_t want) {
        return ::write(fd, bytes.data() + done, want);
    });
}

void readBytesAt(int fd, std::uint8_t *data, std::size_t size, std::size_t offset)
{
    transferAll(size, true, [&](std::size_t done, std::size_t want) {
        return ::pread(fd, data + done, want, static_cast<off_t>(offset + done));
    });
}

void writeBytesAt(int fd, const std::uint8_t *data, std::size_t size, std::size_t offset)
{
    transferAll(size, false, [&](std::size_t done, std::size_t want) {
        return ::pwrite(fd, data + done, want, static_cast<off_t>(offset + done));
    });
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

// The in-place save's view of a descriptor; opened for writing only, it refuses to read.
class DescriptorInPlace : public TInPlaceFile {
public:
    DescriptorInPlace(int fd, bool readable) : fd_(fd), readable_(readable) {}
    std::int64_t size() override { return static_cast<std::int64_t>(statOf(fd_).st_size); }
    void readAt(std::uint8_t *data, std::size_t size, std::size_t offset) override
    {
        if (!readable_)
            ThrowFileError(EACCES);
        readBytesAt(fd_, data, size, offset);
    }
    void writeAt(const std::uint8_t *data, std::size_t size, std::size_t offset) override
    {
        writeBytesAt(fd_, data, size, offset);
    }
    void truncate(std::size_t size) override
    {
        if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
            ThrowFileError(errno);
    }
    void flush() override
    {
        if (flushToDisk(fd_) != 0)
            ThrowFileError(errno);
    }
    int outOfMemoryError() const override { return ENOMEM; }

private:
    int fd_;
    bool readable_;
};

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
// old file's descriptor, or -1 for a new file. Sets onDisk once the rename is done.
void saveByReplacing(NewFile &file, int oldFd, const struct stat &old, const std::string &target,
                     const std::vector<std::uint8_t> &bytes, TDiskIdentity &onDisk)
{
    writeAll(file.fd(), bytes);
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
    onDisk = identityOf(written, ContentHash(bytes.data(), bytes.size()));
}

} // namespace

TLoadedFile ReadImageFile(const std::string &path)
{
    // Read and write: the image goes back to this file. A FIFO or device reports size 0.
    FileDescriptor fd(openFile(path, O_RDWR | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid())
        ThrowFileError(errno);
    makeBlocking(fd.get());
    const struct stat info = statOf(fd.get());
    const bool regular = S_ISREG(info.st_mode);
    const std::int64_t size = regular ? static_cast<std::int64_t>(info.st_size) : 0;

    TLoadedFile file;
    file.bytes = AllocateBytes(size, ENOMEM);
    readAll(fd.get(), file.bytes);
    if (regular)
        file.identity = identityOf(info, ContentHash(file.bytes.data(), file.bytes.size()));
    file.length = size;
    return file;
}

void WriteSafely(const std::string &path, const std::vector<std::uint8_t> &bytes, SaveKind kind,
                 TDiskIdentity &onDisk)
{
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
        writeToDevice(fd.get(), bytes);
        fd.close();
        onDisk = TDiskIdentity{};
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
    const std::uint64_t hash = ContentHash(bytes.data(), bytes.size());
    auto inPlace = [&](const char *why) {
        DescriptorInPlace file(oldFile.get(), readable);
        SaveInPlace(file, bytes, kind, why, path);
        const struct stat written = statOf(oldFile.get());
        oldFile.close();
        onDisk = identityOf(written, hash);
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
    saveByReplacing(file, oldFile.get(), old, target, bytes, onDisk);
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

std::vector<std::uint8_t> ReadFileBytes(const std::string &path, const TReadLimit &limit)
{
    // Looked at before it is opened: opening a device can have effects of its own.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        ThrowFileError(errno);
    if (S_ISDIR(info.st_mode))
        ThrowFileError(EISDIR);
    if (!S_ISREG(info.st_mode))
        ThrowNotAFile();
    // O_NONBLOCK: should a pipe take the file's place meanwhile, its open does not wait either.
    FileDescriptor fd(openFile(path, O_RDONLY | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid())
        ThrowFileError(errno);
    info = statOf(fd.get());
    if (S_ISDIR(info.st_mode))
        ThrowFileError(EISDIR);
    if (!S_ISREG(info.st_mode))
        ThrowNotAFile();
    makeBlocking(fd.get());
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > limit.bytes) {
        limit.refuse(path, size);
        ThrowFileError(EFBIG);
    }
    std::vector<std::uint8_t> bytes = AllocateBytes(info.st_size, ENOMEM);
    readAll(fd.get(), bytes);
    return bytes;
}
