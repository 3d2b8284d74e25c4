/*
 * Exercises LoadRom, SaveRom, CheckDiskCopy and ContentHash on real files of a POSIX system. The
 * fixture makes a temporary folder; a case writes files there, acts on a TRomImage and then
 * compares bytes, error text, file status and the folder's list of names, so a temporary file left
 * behind shows up as well. Errors are turned into strings, which lets a refusal be compared like a
 * plain value. Where root's rights would hide a refusal, the body runs in a forked child under
 * another user, and its result string comes back over a pipe. Set-ups that the machine cannot
 * provide lead to a skip, not a failure.
 */
#include "rom_image.h"

#include "CoreTestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iterator>
#include <set>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces its sanitizers through these macros. The symbol is read by
// FileTooLargeForMemoryFailsCleanly, which cannot limit its address space under a sanitizer.
#define TINTORA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
// The question sits in a nested #if because a preprocessor without __has_feature could not parse
// the call, even behind a defined() test in the same condition.
#define TINTORA_SANITIZED 1
#endif
#endif

namespace fs = std::filesystem;

namespace {

// Serves as group number as well as user number. The kernel takes bare numbers, so no account with
// this number has to exist.
constexpr uid_t Nobody = 65534;

// Builds an image without LoadRom: loaded, opened and onDisk stay as a new TRomImage has them, so
// a save from it has no remembered file to go by.
TRomImage imageOf(const Bytes &bytes)
{
    TRomImage image;
    image.bytes = bytes;
    image.length = static_cast<std::int64_t>(bytes.size());
    return image;
}

std::set<std::string> namesIn(const fs::path &folder)
{
    // A set, because directory_iterator gives names in no particular order. It does not descend,
    // so what lies in a subfolder has to be listed by a call of its own.
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

struct stat statOf(const fs::path &path)
{
    // lstat describes a symbolic link itself, not its target. When it fails, the failure is
    // recorded and the caller goes on with a zeroed struct.
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

// The message of the InOutError that action raises, or "no error".
std::string errorOf(const std::function<void()> &action)
{
    // Exceptions of other types pass through, so the test framework reports them instead of seeing
    // them compared as text.
    try {
        action();
    } catch (const InOutError &e) {
        const std::string message = e.what();
        // "nothing was saved" has 17 characters. The size test comes first so that size() - 17
        // cannot wrap around for a shorter message.
        const bool refusal = message.size() > 17 &&
                             message.compare(message.size() - 17, 17, "nothing was saved") == 0;
        // Two kinds of message may come without an error number: the early end of a file and a
        // refusal to save. With another message a zero number adds the suffix, which makes the
        // caller's comparison fail.
        if (e.errorNumber() == 0 && message != "Read beyond end of file" && !refusal)
            return std::string(e.what()) + " (without an error number)";
        return e.what();
    }
    return "no error";
}

// Runs body as an unprivileged user (in a child when we are root, since root ignores mode
// bits). ran is false, with the reason in result, when no such user can be had.
struct Unprivileged {
    bool ran = false;
    std::string result;
};

// As root, body runs in a copy of this process, so variables it changes and expectations that fail
// inside it are lost to the parent. What a case wants to check must therefore be put into the
// returned string.
Unprivileged runUnprivileged(const std::function<std::string()> &body)
{
    // Without root the current user already obeys mode bits, so body runs right here and its
    // exceptions reach the caller.
    if (::geteuid() != 0)
        return {true, body()};
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {false, std::string("pipe: ") + std::strerror(errno)};
    const pid_t pid = ::fork();
    if (pid < 0)
        return {false, std::string("fork: ") + std::strerror(errno)};
    // The child has to leave through _exit. Returning would run the rest of the tests a second
    // time, and a plain exit would also run exit handlers and flush stdio buffers copied from the
    // parent.
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::string result;
        // The order matters: once the user number is given up, the process may no longer change
        // its groups. Real, effective and saved numbers are all set, so root cannot be taken back.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(Nobody, Nobody, Nobody) != 0 ||
            ::setresuid(Nobody, Nobody, Nobody) != 0) {
            // The byte 1 in front marks a failed set-up, as opposed to a result of body. The
            // literal is split because a hex escape takes as many hex digits as follow:
            // "\x01cannot" would swallow the c and the a.
            result = std::string("\x01") + "cannot become uid 65534: " + std::strerror(errno);
        } else {
            try {
                // Caught here so that an exception becomes text for the parent and does not unwind
                // into the child's copy of the test runner.
                result = body();
            } catch (const std::exception &e) {
                result = std::string("unexpected exception: ") + e.what();
            }
        }
        // If this write fails the parent reads an empty string, which then fails the comparison
        // there.
        const ssize_t ignored = ::write(pipeFds[1], result.data(), result.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string result;
    char buffer[256];
    ssize_t n;
    // The parent has closed its own copy of the write end by now. While that stayed open, read
    // would wait for more data and not report the end, and the loop would hang.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    // Waiting comes after the pipe is drained: a child with more output than the pipe holds would
    // block in write while the parent blocked here.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A crash counts as having run, so the text goes into the caller's comparison and fails the
    // test instead of skipping it.
    if (!WIFEXITED(status))
        return {true, "child ended abnormally"};
    // Takes the marker byte off again and leaves the reason for the skip message.
    if (!result.empty() && result[0] == '\x01')
        return {false, result.substr(1)};
    return {true, result};
}

// Gives a case its own folder and takes it down again, including folders without write permission
// and a mounted disk.
class RomImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X in place, so it needs a writable string and not a constant.
        std::string templ = (fs::temp_directory_path() / "tintora-core-XXXXXX").string();
        // dir is set only after this succeeds. TearDown runs even when SetUp has failed, and then
        // finds an empty path with nothing to remove.
        ASSERT_NE(::mkdtemp(&templ[0]), nullptr);
        dir = templ;
        // Traversable, so the unprivileged cases can reach their fixtures.
        fs::permissions(dir, fs::perms(0755));
    }
    void TearDown() override
    {
        // The disk has to go before the folders do, since a mount point cannot be removed.
        // MNT_DETACH takes it out of the tree at once, even if something still uses it.
        if (!mountPoint.empty())
            ::umount2(mountPoint.c_str(), MNT_DETACH);
        std::error_code ignored;
        // Cases leave folders such as one with mode 0555, whose entries a plain user could not
        // delete. The iterator opens a folder on the step after it was visited, so the rights are
        // back before it descends.
        for (const auto &entry : fs::recursive_directory_iterator(dir, ignored))
            if (entry.is_directory(ignored))
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir, ignored);
    }
    // A folder owned by the unprivileged user, for the cases run as that user.
    fs::path nobodyFolder(const char *name, mode_t mode)
    {
        const fs::path folder = dir / name;
        // Made with default rights; the chmod below then sets the mode exactly, where a mode given
        // at creation would be cut down by the umask.
        fs::create_directory(folder);
        if (::geteuid() == 0)
            EXPECT_EQ(::chown(folder.c_str(), Nobody, Nobody), 0);
        ::chmod(folder.c_str(), mode);
        return folder;
    }
    // Does nothing without root: body then runs as the current user, who owns the files already.
    void giveToNobody(const fs::path &path)
    {
        if (::geteuid() == 0)
            EXPECT_EQ(::chown(path.c_str(), Nobody, Nobody), 0);
    }

    // Set by SetUp. Cases put their files below it so that TearDown finds them.
    fs::path dir;
    // Filled in once a mount has succeeded; empty tells TearDown that there is nothing to unmount.
    std::string mountPoint;
};

TEST_F(RomImageTest, RoundTripKeepsEveryByte)
{
    // 70000 bytes are more than a 16-bit length can count (65535).
    const Bytes original = pattern(70000, 1);
    const fs::path file = dir / "cart.gb";
    writeFile(file, original);

    TRomImage image;
    LoadRom(image, file.string());
    EXPECT_EQ(image.bytes, original);
    EXPECT_EQ(image.length, 70000);

    // One byte is changed so that the save has something to write; a save that did nothing would
    // leave the old bytes and fail below.
    image.bytes.at(12345) ^= 0xFF;
    const Bytes edited = image.bytes;
    SaveRom(image, file.string());
    EXPECT_EQ(image.bytes, edited);
    EXPECT_EQ(readFile(file), edited);
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"cart.gb"});
}

TEST_F(RomImageTest, ZeroLengthFileLoadsEmptyAndSavesEmpty)
{
    const fs::path empty = dir / "empty.gb";
    writeFile(empty, {});
    // Starts with 100 bytes, so anything the empty load failed to clear would show.
    TRomImage image = imageOf(pattern(100, 2));
    LoadRom(image, empty.string());
    EXPECT_TRUE(image.bytes.empty());
    EXPECT_EQ(image.length, 0);
    // An empty file still counts as loaded: the flag cannot be derived from the number of bytes.
    EXPECT_TRUE(image.loaded);

    // The target starts with 50 bytes, so the empty save has to cut it to zero and cannot succeed
    // by skipping the write.
    const fs::path copy = dir / "copy.gb";
    writeFile(copy, pattern(50, 3));
    SaveRom(image, copy.string());
    EXPECT_EQ(fs::file_size(copy), 0u);
}

TEST_F(RomImageTest, EachLoadReplacesTheWholeImage)
{
    const fs::path big = dir / "big.gb", small = dir / "small.gb";
    writeFile(big, pattern(5000, 4));
    writeFile(small, pattern(10, 5));
    TRomImage image;
    LoadRom(image, big.string());
    // Going from 5000 to 10 bytes would show an old tail left in the image, and going back to 5000
    // would show a buffer that had stayed short.
    LoadRom(image, small.string());
    EXPECT_EQ(image.bytes, pattern(10, 5));
    EXPECT_EQ(image.length, 10);
    LoadRom(image, big.string());
    EXPECT_EQ(image.bytes, pattern(5000, 4));
    EXPECT_EQ(image.length, 5000);
}

TEST_F(RomImageTest, SavingTwiceWritesTheSameBytesAndRefreshesLength)
{
    const fs::path file = dir / "cart.gb";
    writeFile(file, pattern(300, 6));
    TRomImage image = imageOf(pattern(1000, 7));
    image.length = 3; // stale: the save counts from the bytes
    SaveRom(image, file.string());
    EXPECT_EQ(image.length, 1000);
    // This second save starts from an image that remembers the file as the first save left it,
    // where the first one knew of no file.
    SaveRom(image, file.string());
    EXPECT_EQ(readFile(file), pattern(1000, 7));
    EXPECT_EQ(image.bytes, pattern(1000, 7));
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"cart.gb"});
}

TEST_F(RomImageTest, FailedLoadLeavesTheImageAsItWas)
{
    writeFile(dir / "plain.gb", pattern(20, 8));
    fs::create_directory(dir / "folder.gb");
    // A file used as a folder ("plain.gb/cart.gb") gets the same message as a missing path, while
    // a real folder in the file's place counts as a refused access.
    const struct {
        const char *path;
        const char *message;
    } rows[] = {
        {"missing.gb", "File not found"},
        {"no-such-folder/cart.gb", "File not found"},
        {"plain.gb/cart.gb", "File not found"},
        {"folder.gb", "File access denied"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.path);
        // The image has content of its own before the load, so a load that cleared it before
        // failing would be noticed.
        TRomImage image = imageOf(pattern(64, 9));
        EXPECT_EQ(errorOf([&] { LoadRom(image, (dir / row.path).string()); }), row.message);
        EXPECT_EQ(image.bytes, pattern(64, 9));
        EXPECT_EQ(image.length, 64);
    }
    // Looking for a missing file must not create it, as an open with a create flag would.
    EXPECT_FALSE(fs::exists(dir / "missing.gb"));
}

TEST_F(RomImageTest, FailedSaveChangesNothing)
{
    fs::create_directory(dir / "folder.gb");
    writeFile(dir / "plain.gb", pattern(20, 10));
    const struct {
        const char *path;
        const char *message;
    } rows[] = {
        {"folder.gb", "File access denied"},
        {"no-such-folder/cart.gb", "File not found"},
        {"plain.gb/cart.gb", "File not found"},
    };
    // After each row both entries must still be the only ones: a missing folder is not made for
    // the save, and no temporary file stays behind.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.path);
        TRomImage image = imageOf(pattern(64, 11));
        EXPECT_EQ(errorOf([&] { SaveRom(image, (dir / row.path).string()); }), row.message);
        EXPECT_EQ(image.bytes, pattern(64, 11));
        EXPECT_EQ(namesIn(dir), (std::set<std::string>{"folder.gb", "plain.gb"}));
        EXPECT_TRUE(fs::is_empty(dir / "folder.gb"));
        EXPECT_EQ(readFile(dir / "plain.gb"), pattern(20, 10));
    }
}

// The file can be read, and the load still refuses it: LoadRom wants a file it could also write
// to, so the user learns of this before editing.
TEST_F(RomImageTest, ReadOnlyFileCannotBeLoaded)
{
    const fs::path file = dir / "readonly.gb";
    writeFile(file, pattern(40, 12));
    giveToNobody(file);
    ::chmod(file.c_str(), 0444);
    const Unprivileged outcome = runUnprivileged([&] {
        // Rules out a fixture that cannot be reached at all, which would give the same "File
        // access denied" as the refusal under test.
        if (::access(file.c_str(), R_OK) != 0)
            return std::string("fixture not readable: ") + std::strerror(errno);
        TRomImage image = imageOf(pattern(64, 13));
        std::string result = errorOf([&] { LoadRom(image, file.string()); });
        // Runs in the child, so the check on the image is reported through the string and not by
        // an EXPECT.
        if (image.bytes != pattern(64, 13) || image.length != 64)
            result += " (image changed)";
        return result;
    });
    if (!outcome.ran)
        GTEST_SKIP() << "no unprivileged user: " << outcome.result;
    EXPECT_EQ(outcome.result, "File access denied");
}

// Root ignores mode bits, so these run as an unprivileged user.
TEST_F(RomImageTest, SaveRespectsPermissionsOfFileAndFolder)
{
    const fs::path open = nobodyFolder("open", 0755);
    // Starts writable because the fixture still has to be put in when the tests run without root;
    // mode 0555 follows afterwards.
    const fs::path shut = nobodyFolder("shut", 0755);
    writeFile(open / "readonly.gb", pattern(40, 14));
    writeFile(shut / "writable.gb", pattern(40, 15));
    for (const fs::path &file : {open / "readonly.gb", shut / "writable.gb"})
        giveToNobody(file);
    ::chmod((open / "readonly.gb").c_str(), 0444);
    ::chmod(shut.c_str(), 0555);

    const Unprivileged outcome = runUnprivileged([&] {
        std::string result;
        // 100 bytes against the 40 in both files: a save that may not replace the file has to
        // refuse this size.
        const Bytes image = pattern(100, 16);
        // Works on a copy of the image so that one attempt cannot influence the next, and appends
        // a note if the save changed it.
        auto save = [&](const fs::path &path) {
            TRomImage copy = imageOf(image);
            std::string message = errorOf([&] { SaveRom(copy, path.string()); });
            if (copy.bytes != image)
                message += " (image changed)";
            return message;
        };
        // A read-only file is refused although its folder would let it be replaced.
        result += save(open / "readonly.gb") + "|";
        // A folder that refuses new files: no new file, and the old one written in place,
        // which an image of another size cannot be.
        result += save(shut / "new.gb") + "|";
        {
            TRomImage longer = imageOf(image);
            result += errorOf([&] { SaveRom(longer, (shut / "writable.gb").string()); }) + "|";
        }
        result += readFile(shut / "writable.gb") == pattern(40, 15) ? "old kept|" : "changed|";
        // 40 bytes, just the size of writable.gb, so the save can go into the existing file
        // without a new entry in the folder.
        TRomImage same = imageOf(pattern(40, 16));
        result += errorOf([&] { SaveRom(same, (shut / "writable.gb").string()); }) + "|";
        result += readFile(open / "readonly.gb") == pattern(40, 14) ? "old kept|" : "old changed|";
        result +=
            readFile(shut / "writable.gb") == pattern(40, 16) ? "new content|" : "old content|";
        // namesIn sorts, so the text is fixed. A created new.gb or a temporary file would add a
        // name to it.
        for (const fs::path &folder : {open, shut})
            for (const std::string &name : namesIn(folder))
                result += name + " ";
        return result;
    });
    if (!outcome.ran)
        GTEST_SKIP() << "no unprivileged user: " << outcome.result;
    // Reads in the order of the attempts: read-only file, new file in the shut folder, wrong size
    // in place, its old bytes, right size in place, then the state of both files and the names in
    // both folders.
    EXPECT_EQ(outcome.result,
              "File access denied|File access denied|The folder does not allow a new file, so the "
              "save must write into the file itself, but the image has 100 bytes and the file 40; "
              "nothing was saved|old kept|no error|old kept|new content|readonly.gb writable.gb ");
    // The refused save must not have loosened the mode on the way, for instance to try writing
    // after all.
    EXPECT_EQ(statOf(open / "readonly.gb").st_mode & 07777, 0444u);
}

TEST_F(RomImageTest, FullDiskFailsTheSaveAndKeepsTheOldFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    const fs::path disk = dir / "disk";
    fs::create_directory(disk);
    // A disk of 128 KiB takes the old file of 16 KiB but not the image of 512 KiB, not even with
    // the old file gone.
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=128k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    // Noted straight after the mount, so TearDown detaches the disk even if a later step throws.
    mountPoint = disk.string();

    const fs::path file = disk / "cart.gb";
    writeFile(file, pattern(16384, 17));
    TRomImage image = imageOf(pattern(512 * 1024, 18));
    EXPECT_EQ(errorOf([&] { SaveRom(image, file.string()); }), "Disk full");
    EXPECT_EQ(readFile(file), pattern(16384, 17));
    // The part of the new content that did fit must be removed again, or the disk would stay full.
    EXPECT_EQ(namesIn(disk), std::set<std::string>{"cart.gb"});
    EXPECT_EQ(image.bytes, pattern(512 * 1024, 18));
}

TEST_F(RomImageTest, SymbolicLinksStayLinksAndTheirTargetsGetTheContent)
{
    fs::create_directory(dir / "real");
    writeFile(dir / "real" / "cart.gb", pattern(30, 19));
    // A relative target counts from the link's own folder, not from the working directory; the
    // next link is absolute and leads through this one.
    fs::create_symlink("real/cart.gb", dir / "link.gb");
    fs::create_symlink(dir / "link.gb", dir / "link-to-link.gb");
    // Points to a file that does not exist yet, so the save through it has to create real/later.gb
    // and not replace the link.
    fs::create_symlink("real/later.gb", dir / "dangling.gb");

    for (const char *link : {"link.gb", "link-to-link.gb", "dangling.gb"}) {
        SCOPED_TRACE(link);
        const fs::path before = fs::read_symlink(dir / link);
        // The name's length serves as seed: 7 for link.gb, 15 for link-to-link.gb and 11 for
        // dangling.gb. The first two write the same target one after the other with different
        // seeds, and 11 returns in the check of later.gb.
        const Bytes content = pattern(80, static_cast<unsigned>(std::strlen(link)));
        TRomImage image = imageOf(content);
        SaveRom(image, (dir / link).string());
        EXPECT_TRUE(fs::is_symlink(dir / link));
        EXPECT_EQ(fs::read_symlink(dir / link), before);
        EXPECT_EQ(readFile(dir / link), content);
    }
    EXPECT_EQ(readFile(dir / "real" / "later.gb"), pattern(80, 11));
    // The links' target folder is checked for leftovers too, since a temporary file could have
    // been made there.
    EXPECT_EQ(namesIn(dir / "real"), (std::set<std::string>{"cart.gb", "later.gb"}));
}

TEST_F(RomImageTest, ReplacedFileKeepsItsModeAndOwner)
{
    const bool root = ::geteuid() == 0;
    struct Row {
        mode_t mode;
        bool needsRoot; // root may replace a file without a write bit; others are refused
    };
    // The set-user-ID bit in 04750 is the delicate one: the kernel clears it when the owner of an
    // executable file changes, so it survives only if the mode is set after the owner.
    for (const Row &row : {Row{0640, false}, Row{0600, false}, Row{0755, false}, Row{04750, false},
                           Row{0444, true}}) {
        SCOPED_TRACE(testing::Message() << std::oct << row.mode);
        if (row.needsRoot && !root)
            continue;
        const fs::path file = dir / "cart.gb";
        writeFile(file, pattern(10, 20));
        // Set by chmod because the umask would trim a mode given at creation.
        ASSERT_EQ(::chmod(file.c_str(), row.mode), 0);
        TRomImage image = imageOf(pattern(90, 21));
        SaveRom(image, file.string());
        EXPECT_EQ(statOf(file).st_mode & 07777, row.mode);
        EXPECT_EQ(readFile(file), pattern(90, 21));
        // The next row starts from a newly made file, so no mode carries over from this one.
        fs::remove(file);
    }

    // Giving a file to another user takes root. The save then runs as root on a file of user
    // 65534, and a new file put in its place would belong to root unless the owner is carried
    // over.
    if (root) {
        const fs::path file = dir / "theirs.gb";
        writeFile(file, pattern(10, 22));
        ASSERT_EQ(::chown(file.c_str(), Nobody, Nobody), 0);
        ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
        TRomImage image = imageOf(pattern(90, 23));
        SaveRom(image, file.string());
        const struct stat info = statOf(file);
        EXPECT_EQ(info.st_uid, Nobody);
        EXPECT_EQ(info.st_gid, Nobody);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        EXPECT_EQ(readFile(file), pattern(90, 23));
    }

    // A new file gets the usual mode of a new file.
    const mode_t mask = ::umask(027);
    // The umask is 027 here, so an ordinary new file gets 0666 without those bits, which is 0640.
    // The umask belongs to the whole process and is put back right after the save.
    TRomImage image = imageOf(pattern(5, 24));
    SaveRom(image, (dir / "new.gb").string());
    ::umask(mask);
    EXPECT_EQ(statOf(dir / "new.gb").st_mode & 07777, 0640u);
}

TEST_F(RomImageTest, DevicesAndPipesAreWrittenInPlace)
{
    TRomImage image = imageOf(pattern(1000, 25));
    // Kept for comparison: a save that renamed a regular file over the path would change the type
    // and the inode, and as root it would really replace the device.
    const struct stat null = statOf("/dev/null");
    SaveRom(image, "/dev/null");
    const struct stat after = statOf("/dev/null");
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, null.st_rdev);
    EXPECT_EQ(after.st_ino, null.st_ino);

    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nobody reads the pipe yet. A non-blocking open for writing then fails with ENXIO, where a
    // blocking one would hang the test. The text shows how an error number without a message of
    // its own is reported.
    EXPECT_EQ(errorOf([&] { SaveRom(image, fifo.string()); }),
              "I/O error " + std::to_string(ENXIO));

    // O_NONBLOCK lets this open return although there is no writer. With a reader in place the
    // save can open the pipe, and its 1000 bytes fit into the pipe's buffer, so it ends before
    // anything is read.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    SaveRom(image, fifo.string());
    // Twice the size of the image, so surplus bytes would be seen as well.
    Bytes received(2000);
    const ssize_t n = ::read(reader, received.data(), received.size());
    ::close(reader);
    received.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    EXPECT_EQ(received, image.bytes);
    EXPECT_TRUE(S_ISFIFO(statOf(fifo).st_mode));
    // The pipe is the only name, so the save made no file beside it.
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"pipe"});

    // A pipe loads as an empty image instead of waiting for a writer.
    LoadRom(image, fifo.string());
    EXPECT_EQ(image.length, 0);
}

TEST_F(RomImageTest, FileTooLargeForMemoryFailsCleanly)
{
#ifdef TINTORA_SANITIZED
    GTEST_SKIP() << "sanitizers reserve address space that a memory limit would break";
#else
    const fs::path file = dir / "huge.gb";
    // 1 << 32 is 4294967296, which a 32-bit count would turn into 0, making the file look empty.
    const std::int64_t size = std::int64_t{1} << 32; // also past any 32-bit count
    {
        // The stream is closed by its block before truncate stretches the file. The stretch is a
        // hole, so the 4 GiB take up hardly any disk space.
        std::ofstream create(file);
    }
    if (::truncate(file.c_str(), static_cast<off_t>(size)) != 0)
        GTEST_SKIP() << "cannot make a sparse file: " << std::strerror(errno);

    // In a child with a small address-space limit, so the allocation fails whatever the
    // machine's memory and overcommit policy.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // 512u << 20 is 536870912 bytes, an eighth of the file's size. Soft and hard limit are
        // both lowered, which is why this happens in a child that ends afterwards.
        const rlimit limit{512u << 20, 512u << 20};
        // Empty on success, so the result is then just the message and the number; otherwise the
        // failed limit is named in front.
        std::string result = ::setrlimit(RLIMIT_AS, &limit) == 0 ? "" : "setrlimit failed";
        TRomImage image = imageOf(pattern(64, 26));
        try {
            LoadRom(image, file.string());
            result += "loaded";
        } catch (const InOutError &e) {
            result += e.what() + std::string("|") + std::to_string(e.errorNumber());
        }
        if (image.bytes != pattern(64, 26) || image.length != 64)
            result += " (image changed)";
        const ssize_t ignored = ::write(pipeFds[1], result.data(), result.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string result(512, '\0');
    // One read is enough: the child sends its short result with a single write, which a pipe
    // delivers in one piece.
    const ssize_t n = ::read(pipeFds[0], &result[0], result.size());
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    EXPECT_TRUE(WIFEXITED(status));
    // The message gives the size in full, and the error number travels behind the bar because
    // errorOf is not used in the child.
    EXPECT_EQ(result,
              "Not enough memory to load a file of 4294967296 bytes|" + std::to_string(ENOMEM));
#endif
}

// The time a file was last modified, to put back after a change that should not show in it.
struct timespec modifiedTime(const fs::path &path)
{
    return statOf(path).st_mtim;
}

void setModifiedTime(const fs::path &path, const struct timespec &when)
{
    // The first entry is the access time, left alone through UTIME_OMIT; the second is the
    // modification time.
    const struct timespec times[2] = {{0, UTIME_OMIT}, when};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Gives words for EXPECT_STREQ, so a failed comparison prints them and not the bytes of an enum
// value.
const char *nameOf(DiskChange change)
{
    // Without a default label, so compilers that check switches can point out an enumerator added
    // later.
    switch (change) {
    case DiskChange::Unchanged:
        return "unchanged";
    case DiskChange::Changed:
        return "changed";
    case DiskChange::Missing:
        return "missing";
    case DiskChange::NotAFile:
        return "not a file";
    }
    return "?";
}

TEST_F(RomImageTest, ContentHashTellsEveryLengthAndEveryBitApart)
{
    // Lengths around the 32-byte stripes and the 8-, 4- and 1-byte tails, of the same bytes.
    std::set<std::uint64_t> seen;
    // With zeros throughout, the inputs differ in length alone. The hash must therefore take the
    // length into account, or a zero tail would go unnoticed.
    const Bytes zeros(200, 0);
    for (std::size_t size = 0; size <= zeros.size(); ++size)
        EXPECT_TRUE(seen.insert(ContentHash(zeros.data(), size)).second) << size;
    // Every single bit flipped, in each lane and in the tail.
    Bytes bytes = pattern(77, 40);
    // 77 is 2 * 32 + 8 + 4 + 1, so the bytes pass through two stripes and one tail of each kind.
    const std::uint64_t original = ContentHash(bytes.data(), bytes.size());
    seen = {original};
    for (std::size_t bit = 0; bit < bytes.size() * 8; ++bit) {
        // Bit 13, for example, is mask 0x20 in byte 1. The same XOR after the check puts the byte
        // back, so a hash is taken with one bit flipped at a time.
        bytes[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        EXPECT_TRUE(seen.insert(ContentHash(bytes.data(), bytes.size())).second) << bit;
        bytes[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    }
    // Shows that the flips were undone and that the same bytes give the same hash again.
    EXPECT_EQ(ContentHash(bytes.data(), bytes.size()), original);
}

TEST_F(RomImageTest, LoadAndSaveRememberTheFileTheyLeft)
{
    TRomImage image;
    EXPECT_FALSE(image.loaded);
    EXPECT_FALSE(image.onDisk.known);

    // Over a chunk of reading, so the hash read back in pieces must equal the one taken whole.
    const fs::path file = dir / "cart.gb";
    // 3145745 bytes: three times 1 MiB and 17 more, so the last piece is a short one.
    writeFile(file, pattern((3 << 20) + 17, 41));
    LoadRom(image, file.string());
    const struct stat info = statOf(file);
    EXPECT_TRUE(image.loaded);
    EXPECT_TRUE(image.onDisk.known);
    EXPECT_EQ(image.onDisk.size, (3 << 20) + 17);
    EXPECT_EQ(image.onDisk.modifiedSeconds, info.st_mtim.tv_sec);
    EXPECT_EQ(image.onDisk.modifiedNanoseconds, info.st_mtim.tv_nsec);
    EXPECT_EQ(image.onDisk.device, info.st_dev);
    EXPECT_EQ(image.onDisk.inode, info.st_ino);
    EXPECT_EQ(image.onDisk.hash, ContentHash(image.bytes.data(), image.bytes.size()));
    EXPECT_EQ(CheckDiskCopy(image, file.string()), DiskChange::Unchanged);

    // A save under another name: the identity is now that file's, the opened bytes stay.
    image.bytes[5] ^= 0x55;
    const fs::path other = dir / "other.gb";
    SaveRom(image, other.string());
    const struct stat saved = statOf(other);
    EXPECT_EQ(image.onDisk.inode, saved.st_ino);
    EXPECT_EQ(image.onDisk.modifiedNanoseconds, saved.st_mtim.tv_nsec);
    EXPECT_EQ(image.onDisk.hash, ContentHash(image.bytes.data(), image.bytes.size()));
    // opened keeps what LoadRom read and is not moved on by a save.
    EXPECT_EQ(image.opened, pattern((3 << 20) + 17, 41));
    EXPECT_EQ(CheckDiskCopy(image, other.string()), DiskChange::Unchanged);
    // cart.gb still has the bytes from before the edit. The size is the same, so the answer comes
    // from the content, compared with what was last saved to other.gb.
    EXPECT_EQ(CheckDiskCopy(image, file.string()), DiskChange::Changed);

    // A failed load changes none of it.
    const TDiskIdentity before = image.onDisk;
    EXPECT_EQ(errorOf([&] { LoadRom(image, (dir / "missing.gb").string()); }), "File not found");
    EXPECT_EQ(image.onDisk.inode, before.inode);
    EXPECT_EQ(image.onDisk.hash, before.hash);

    // A device has no content to compare with.
    SaveRom(image, "/dev/null");
    // Without a known identity the check answers Unchanged, so no warning about a foreign change
    // arises for a device.
    EXPECT_FALSE(image.onDisk.known);
    EXPECT_EQ(CheckDiskCopy(image, "/dev/null"), DiskChange::Unchanged);
}

// What another program may do to the file between Open and Save, what the check says, and what
// the file holds when the user cancels (nothing is written) or overwrites (a save to the path).
TEST_F(RomImageTest, ChangesOnDiskBetweenLoadAndSave)
{
    const Bytes original = pattern(4096, 42);
    Bytes theirs = original;
    theirs[100] ^= 0x01; // same size, one bit
    struct Row {
        const char *name;
        std::function<void(const fs::path &)> change;
        DiskChange expected;
        bool exists; // whether a file is there after the change (and after Cancel)
        Bytes left;  // its bytes after the change, when there is one
    };
    const Row rows[] = {
        {"none", [](const fs::path &) {}, DiskChange::Unchanged, true, original},
        {"time only",
         [](const fs::path &file) {
             // Moves the time alone. A new time is no change by itself as long as the content is
             // the same.
             setModifiedTime(file, {modifiedTime(file).tv_sec + 100, 123456789});
         },
         DiskChange::Unchanged, true, original},
        {"rewritten with the same bytes", [&](const fs::path &file) { writeFile(file, original); },
         DiskChange::Unchanged, true, original},
        {"same size and time, other bytes",
         [&](const fs::path &file) {
             // The old time is put back after the rewrite, so size and time both match and the
             // flipped bit can be found only by reading the content.
             const struct timespec when = modifiedTime(file);
             writeFile(file, theirs);
             setModifiedTime(file, when);
         },
         DiskChange::Changed, true, theirs},
        {"grown",
         [&](const fs::path &file) {
             Bytes longer = original;
             longer.push_back(0);
             writeFile(file, longer);
         },
         DiskChange::Changed, true,
         [&] {
             Bytes longer = original;
             longer.push_back(0);
             return longer;
         }()},
        {"shrunk", [&](const fs::path &file) { writeFile(file, pattern(4000, 42)); },
         DiskChange::Changed, true, pattern(4000, 42)},
        {"deleted", [](const fs::path &file) { fs::remove(file); }, DiskChange::Missing, false, {}},
        {"replaced by another file",
         [&](const fs::path &file) {
             // Written beside the file and renamed over it, the way many programs save; the path
             // then leads to another inode.
             writeFile(file.string() + ".new", theirs);
             fs::rename(file.string() + ".new", file);
         },
         DiskChange::Changed, true, theirs},
        {"replaced by a copy of the same bytes",
         [&](const fs::path &file) {
             // Another inode again, but with the loaded bytes: a changed identity alone does not
             // count as a change either.
             writeFile(file.string() + ".new", original);
             fs::rename(file.string() + ".new", file);
         },
         DiskChange::Unchanged, true, original},
        {"replaced by a folder",
         [](const fs::path &file) {
             fs::remove(file);
             fs::create_directory(file);
         },
         DiskChange::NotAFile,
         false,
         {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path folder = dir / "case";
        // Clears what the row before left under this name, which can be a folder called rom.gb.
        fs::remove_all(folder);
        fs::create_directory(folder);
        const fs::path file = folder / "rom.gb";
        writeFile(file, original);
        TRomImage image;
        LoadRom(image, file.string());
        // The edit lies in memory only. Rows that expect Unchanged thereby show that the check
        // compares the disk with the loaded state and not with the edited bytes.
        image.bytes[2000] = 0xA5; // a palette written here
        row.change(file);

        EXPECT_STREQ(nameOf(CheckDiskCopy(image, file.string())), nameOf(row.expected));
        // Cancel: nothing written.
        EXPECT_EQ(fs::is_regular_file(file), row.exists);
        if (row.exists)
            EXPECT_EQ(readFile(file), row.left);
        // Overwrite.
        if (row.expected == DiskChange::NotAFile) {
            // Overwriting cannot help against a folder: the save refuses, and the folder stays.
            EXPECT_EQ(errorOf([&] { SaveRom(image, file.string()); }), "File access denied");
            EXPECT_TRUE(fs::is_directory(file));
            continue;
        }
        // Saving does not ask CheckDiskCopy itself: it overwrites foreign content, and in the
        // "deleted" row it makes the file anew.
        SaveRom(image, file.string());
        EXPECT_EQ(readFile(file), image.bytes);
        // The save has renewed the remembered identity, so the earlier foreign change is no longer
        // reported.
        EXPECT_EQ(CheckDiskCopy(image, file.string()), DiskChange::Unchanged);
        EXPECT_EQ(namesIn(folder), std::set<std::string>{"rom.gb"});
    }

    // With its folder gone there is nothing to offer to write again.
    TRomImage image;
    // Differs from the "deleted" row: there the folder remains and the answer is Missing, while
    // here the check raises an error.
    const fs::path file = dir / "gone" / "rom.gb";
    fs::create_directory(dir / "gone");
    writeFile(file, original);
    LoadRom(image, file.string());
    fs::remove_all(dir / "gone");
    EXPECT_EQ(errorOf([&] { CheckDiskCopy(image, file.string()); }), "File not found");
}

TEST_F(RomImageTest, HardLinkedFileIsSavedInPlaceForEveryName)
{
    const fs::path first = dir / "cart.gb", second = dir / "alias.gb";
    writeFile(first, pattern(70000, 43));
    fs::create_hard_link(first, second);
    const ino_t inode = statOf(first).st_ino;

    TRomImage image;
    LoadRom(image, second.string());
    // Changes bytes 4096 to 4191, one connected stretch.
    for (std::size_t i = 0; i < 96; ++i)
        image.bytes[0x1000 + i] ^= 0xFF;
    image.bytes[60000] ^= 0x01; // a second stretch, far from the first
    // Someone else changes a byte meanwhile: the save still leaves exactly the image, since
    // it compares with what the file holds, not with what was loaded.
    Bytes theirs = pattern(70000, 43);
    theirs[30000] ^= 0x80;
    writeFile(first, theirs);
    SaveRom(image, second.string());
    EXPECT_EQ(readFile(first), image.bytes);
    EXPECT_EQ(readFile(second), image.bytes);
    // The same inode and still two names: the save went into the file and did not put a new one in
    // place of one name.
    EXPECT_EQ(statOf(first).st_ino, inode);
    EXPECT_EQ(statOf(first).st_nlink, 2u);
    EXPECT_EQ(image.onDisk.inode, inode);
    EXPECT_EQ(CheckDiskCopy(image, first.string()), DiskChange::Unchanged);
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"alias.gb", "cart.gb"}));

    // An image of another size would have to be written whole: refused, nothing changed.
    const Bytes saved = image.bytes;
    // A single byte more than the file is enough for the refusal.
    TRomImage longer = imageOf(pattern(70001, 44));
    EXPECT_EQ(errorOf([&] { SaveRom(longer, first.string()); }),
              "The file has other names (hard links) that must all see the save, so the save "
              "must write into the file itself, but the image has 70001 bytes and the file "
              "70000; nothing was saved");
    EXPECT_EQ(readFile(first), saved);
    EXPECT_EQ(readFile(second), saved);
}

} // namespace
