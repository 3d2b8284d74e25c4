// Cases that hold on every system the core builds for, and those of its Windows half; the
// cross-build runs them under wine. The POSIX set-ups (another user, tmpfs, FIFOs) are in
// test_rom_image.cpp.
#include "rom_image.h"

#include "CoreTestFiles.h"
#include "file_bytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// The name as the core takes it: the system's bytes on POSIX, UTF-8 on Windows.
std::string corePath(const fs::path &path)
{
#ifdef _WIN32
    // Relies on u8string returning std::string, as it does up to C++17; from C++20 on it returns a
    // string of char8_t.
    return path.u8string();
#else
    return path.string();
#endif
}

// Sets bytes and length only. opened, loaded and onDisk stay as in a new image, as if no file had
// been read.
TRomImage imageOf(const Bytes &bytes)
{
    TRomImage image;
    image.bytes = bytes;
    image.length = static_cast<std::int64_t>(bytes.size());
    return image;
}

std::set<fs::path> namesIn(const fs::path &folder)
{
    // Holds paths and not strings: on Windows string() would convert wide names to the narrow code
    // page, which cannot express every name.
    std::set<fs::path> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename());
    return names;
}

// The message of the InOutError that action raises, or "no error".
std::string errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const InOutError &e) {
        // Here the suffix goes on every message without an error number, refusals included, so the
        // expected texts below contain it.
        if (e.errorNumber() == 0)
            return std::string(e.what()) + " (without an error number)";
        return e.what();
    }
    return "no error";
}

// How many names the file has, as the system counts them (Windows' C runtime always says 1).
std::uintmax_t linkCount(const fs::path &path)
{
#ifdef _WIN32
    // Asks for the attributes alone and shares everything, so that it does not collide with other
    // open handles of the file.
    const HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // 0 stands for a count that could not be read. It differs from the 2 the cases expect, so the
    // failure shows there.
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    return known ? info.nNumberOfLinks : 0;
#else
    return fs::hard_link_count(path);
#endif
}

using PortableRomImageTest = TemporaryFolderTest;

TEST_F(PortableRomImageTest, RoundTripKeepsEveryByteNewAndReplaced)
{
    // Empty, one byte, a cartridge's size, and past one transfer chunk.
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{0x8000}, (std::size_t{1} << 20) + 3}) {
        // Names the size in a failure's output. The largest is 1048579 bytes, three past 1 MiB, so
        // a last short piece follows a full one.
        SCOPED_TRACE(size);
        const fs::path path = dir / ("rom-" + std::to_string(size) + ".gb");
        TRomImage image = imageOf(pattern(size, 1));
        // The path does not exist yet, so this save makes a new file; the one after writeFile
        // below replaces a file that is 4096 bytes longer.
        SaveRom(image, corePath(path));
        EXPECT_EQ(readFile(path), pattern(size, 1));

        // Over an existing, longer file: nothing of its tail may stay.
        writeFile(path, pattern(size + 4096, 2));
        SaveRom(image, corePath(path));
        EXPECT_EQ(readFile(path), pattern(size, 1));
        EXPECT_EQ(image.length, static_cast<std::int64_t>(size));

        // Loaded into a fresh image, so nothing of the saved one can stand in for bytes that were
        // not read.
        TRomImage loaded;
        LoadRom(loaded, corePath(path));
        EXPECT_EQ(loaded.bytes, pattern(size, 1));
        // After a load, opened and bytes hold the same content; they part when bytes is edited.
        EXPECT_EQ(loaded.opened, pattern(size, 1));
        EXPECT_EQ(loaded.length, static_cast<std::int64_t>(size));
    }
    // No temporary file stays behind.
    EXPECT_EQ(namesIn(dir).size(), 4u);
}

TEST_F(PortableRomImageTest, LoadErrorsLeaveTheImageAsItWas)
{
    fs::create_directory(dir / "folder.gb");
    const struct {
        const char *name;
        fs::path path;
        const char *message;
    } cases[] = {
        {"missing file", dir / "missing.gb", "File not found"},
        {"missing folder", dir / "no-such-folder" / "rom.gb", "File not found"},
        {"a folder", dir / "folder.gb", "File access denied"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TRomImage image = imageOf(pattern(64, 3));
        // Differs from bytes in length and seed, so that a mix-up of the two would show after the
        // failed load.
        image.opened = pattern(32, 4);
        EXPECT_EQ(errorOf([&] { LoadRom(image, corePath(c.path)); }), c.message);
        EXPECT_EQ(image.bytes, pattern(64, 3));
        EXPECT_EQ(image.opened, pattern(32, 4));
        EXPECT_EQ(image.length, 64);
    }
}

TEST_F(PortableRomImageTest, SaveErrorsWriteNothing)
{
    fs::create_directory(dir / "folder.gb");
    const struct {
        const char *name;
        fs::path path;
        const char *message;
    } cases[] = {
        {"missing folder", dir / "no-such-folder" / "rom.gb", "File not found"},
        {"a folder", dir / "folder.gb", "File access denied"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TRomImage image = imageOf(pattern(64, 5));
        EXPECT_EQ(errorOf([&] { SaveRom(image, corePath(c.path)); }), c.message);
        EXPECT_EQ(image.bytes, pattern(64, 5));
        // The missing folder has not been created on the way, and no temporary file lies beside
        // folder.gb.
        EXPECT_EQ(namesIn(dir), std::set<fs::path>{"folder.gb"});
        EXPECT_TRUE(fs::is_empty(dir / "folder.gb"));
    }
}

TEST_F(PortableRomImageTest, ReadOnlyFileIsRefusedAndKept)
{
#ifndef _WIN32
    // Checked before the file is made: as root both calls below would succeed and the case would
    // fail for no good reason.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores mode bits (test_rom_image.cpp runs this as another user)";
#endif
    const fs::path path = dir / "read-only.gb";
    writeFile(path, pattern(256, 6));
    // A read-only attribute on Windows, no write bits on POSIX.
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);

    TRomImage image = imageOf(pattern(16, 7));
    // Already the load refuses a file that can be read but not written.
    EXPECT_EQ(errorOf([&] { LoadRom(image, corePath(path)); }), "File access denied");
    EXPECT_EQ(image.bytes, pattern(16, 7));
    // The folder itself would allow a replacement, so the refusal has to come from looking at the
    // file's own write permission.
    EXPECT_EQ(errorOf([&] { SaveRom(image, corePath(path)); }), "File access denied");
    EXPECT_EQ(readFile(path), pattern(256, 6));
    EXPECT_EQ(namesIn(dir), std::set<fs::path>{"read-only.gb"});
}

TEST_F(PortableRomImageTest, NonAsciiNamesAreKept)
{
    // Latin with marks, CJK, and a character outside the Basic Multilingual Plane (a surrogate
    // pair in a wide name).
    const std::string name = u8"Grüße-東京-\U0001F3AE.gbc";
    // u8path reads the name as UTF-8 on either system; a path built from the plain string would
    // take it in the narrow code page on Windows.
    const fs::path path = dir / fs::u8path(name);
    TRomImage image = imageOf(pattern(512, 8));
    SaveRom(image, corePath(path));
    // A name garbled in conversion would still give a readable file, so the folder is asked for
    // the name it really holds.
    ASSERT_EQ(namesIn(dir), std::set<fs::path>{fs::u8path(name)});
    EXPECT_EQ(readFile(path), pattern(512, 8));

    // The first save created the file, this one replaces it; both ways have to carry the name
    // unharmed.
    image.bytes = pattern(512, 9);
    SaveRom(image, corePath(path));
    TRomImage loaded;
    LoadRom(loaded, corePath(path));
    EXPECT_EQ(loaded.bytes, pattern(512, 9));
    EXPECT_EQ(namesIn(dir), std::set<fs::path>{fs::u8path(name)});
}

// A file with two names keeps them both: on Windows ReplaceFileW would give one name a new file
// and leave the other with the old bytes.
TEST_F(PortableRomImageTest, HardLinkedImageIsSavedInPlaceForEveryName)
{
    const fs::path first = dir / "cart.gb", second = dir / "alias.gb";
    writeFile(first, pattern(70000, 40));
    fs::create_hard_link(first, second);

    TRomImage image;
    // Loaded through one name and saved through the other, since either must lead to the same
    // file.
    LoadRom(image, corePath(second));
    image.bytes[1000] ^= 0xFF;
    // Far from the first edit, so two separate places have to reach the file.
    image.bytes[60000] ^= 0x01;
    SaveRom(image, corePath(first));
    EXPECT_EQ(readFile(first), image.bytes);
    EXPECT_EQ(readFile(second), image.bytes);
    EXPECT_EQ(linkCount(first), 2u);
    // Equal bytes alone would also fit two separate files; this shows that both names still lead
    // to one.
    EXPECT_TRUE(fs::equivalent(first, second));
    EXPECT_EQ(CheckDiskCopy(image, corePath(second)), DiskChange::Unchanged);
    EXPECT_EQ(namesIn(dir), (std::set<fs::path>{"alias.gb", "cart.gb"}));

    const Bytes saved = image.bytes;
    // One byte less than the file. A shorter image is refused like a longer one, because a ROM is
    // written in place only at its own size.
    TRomImage shorter = imageOf(pattern(69999, 41));
    EXPECT_EQ(errorOf([&] { SaveRom(shorter, corePath(second)); }),
              "The file has other names (hard links) that must all see the save, so the save "
              "must write into the file itself, but the image has 69999 bytes and the file "
              "70000; nothing was saved (without an error number)");
    EXPECT_EQ(readFile(first), saved);
    EXPECT_EQ(readFile(second), saved);
    EXPECT_EQ(namesIn(dir), (std::set<fs::path>{"alias.gb", "cart.gb"}));
}

// A patch or palette file with two names is written whole in place, whatever its new size.
TEST_F(PortableRomImageTest, HardLinkedOtherFileIsWrittenWholeForEveryName)
{
    const fs::path first = dir / "colours.ips", second = dir / "alias.ips";
    // Longer, shorter, across a transfer chunk, of the same size, and emptied.
    const std::size_t sizes[] = {100, 3000, (std::size_t{1} << 20) + 5, 2000, 2000, 0};
    writeFile(first, pattern(2000, 42));
    fs::create_hard_link(first, second);
    unsigned seed = 43;
    // A round starts from what the one before left: 2000 bytes become 100, 3000, 1048581, 2000,
    // 2000 and at last 0.
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        // A new seed per round, so the step from 2000 to 2000 bytes has other content to write as
        // well.
        const Bytes bytes = pattern(size, seed++);
        WriteFileBytes(corePath(second), bytes);
        EXPECT_EQ(readFile(first), bytes);
        EXPECT_EQ(readFile(second), bytes);
        // Still two names on one file, where a replacement would have dropped the count to 1.
        EXPECT_EQ(linkCount(first), 2u);
        EXPECT_EQ(namesIn(dir), (std::set<fs::path>{"alias.ips", "colours.ips"}));
    }
}

// Run by write_faults.sh under strace, which fails one positioned write of the save
// (TINTORA_FAILED_WRITE=once) or that one and every later one (always); with "none" the save
// only runs, for the script to find that write among the system calls. The files are made in
// TINTORA_FAULT_FOLDER, a file with a second name so that the save goes in place.
std::string failedWrite()
{
    // Both variables are needed. If one is missing the result is empty and the caller skips, so
    // faultFolder is not reached without its folder.
    const char *mode = std::getenv("TINTORA_FAILED_WRITE");
    return mode == nullptr || std::getenv("TINTORA_FAULT_FOLDER") == nullptr ? "" : mode;
}

fs::path faultFolder()
{
    // Call this only after failedWrite gave a mode: getenv returns null for a variable that is not
    // set, and u8path cannot take that.
    return fs::u8path(std::getenv("TINTORA_FAULT_FOLDER"));
}

TEST_F(PortableRomImageTest, InPlaceSaveWithAFailedWrite)
{
    const std::string mode = failedWrite();
    if (mode.empty())
        GTEST_SKIP() << "no write fails here (core_tests_write_faults runs this under strace)";
    const fs::path first = faultFolder() / "cart.gb", second = faultFolder() / "alias.gb";
    // The image is built from the same bytes as the file, so it differs from the disk in just the
    // two places edited below.
    const Bytes old = pattern(70000, 60);
    writeFile(first, old);
    fs::create_hard_link(first, second);
    TRomImage image = imageOf(old);
    // This stretch is written first and succeeds, which leaves something to undo when the second
    // write fails.
    image.bytes[1000] ^= 0xFF;
    image.bytes[40000] ^= 0xFF; // the write that fails, after the one at 1000
    const std::string error = errorOf([&] { SaveRom(image, corePath(second)); });

    // Starts as the old content, which is also the right answer for "once": the write that puts
    // byte 1000 back works there.
    Bytes expected = old;
    if (mode == "none") {
        EXPECT_EQ(error, "no error");
        expected = image.bytes;
    } else if (mode == "once") {
        EXPECT_EQ(error, "Disk full");
    } else {
        // With "always" the undoing fails too. Byte 1000 keeps its new value and byte 40000 its
        // old one, and the message has to admit this.
        EXPECT_EQ(error, "Disk full; the old bytes could not be put back, so the file may hold "
                         "part of the new palettes");
        expected[1000] ^= 0xFF;
    }
    EXPECT_EQ(readFile(first), expected);
    EXPECT_EQ(readFile(second), expected);
    EXPECT_EQ(namesIn(faultFolder()), (std::set<fs::path>{"alias.gb", "cart.gb"}));
}

TEST_F(PortableRomImageTest, InPlaceOtherFileWithAFailedWrite)
{
    const std::string mode = failedWrite();
    if (mode.empty())
        GTEST_SKIP() << "no write fails here (core_tests_write_faults runs this under strace)";
    const fs::path first = faultFolder() / "colours.bps", second = faultFolder() / "alias.bps";
    // 2 MiB of old content against 1.5 MiB of new (3 << 19 is 1572864), so the new content takes
    // one full chunk and one of half the size.
    const Bytes old = pattern(std::size_t{2} << 20, 62);
    writeFile(first, old);
    fs::create_hard_link(first, second);
    // Written whole in chunks of 1 MiB; the second one fails.
    const Bytes bytes = pattern(std::size_t{3} << 19, 63);
    const std::string error = errorOf([&] { WriteFileBytes(corePath(second), bytes); });

    Bytes expected = old;
    if (mode == "none") {
        EXPECT_EQ(error, "no error");
        // On success the file ends at 1.5 MiB; the last half MiB of the old content must be cut
        // off.
        expected = bytes;
    } else if (mode == "once") {
        // The first chunk was already written over and has been put back, so the file is expected
        // to hold its old 2 MiB.
        EXPECT_EQ(error, "Disk full");
    } else {
        EXPECT_EQ(error, "Disk full; the old bytes could not be put back, so " + corePath(second) +
                             " may hold part of its new content");
        // The first 1 MiB is new and the second still old. The length stays at 2 MiB, so the file
        // is not cut before its content has been written.
        std::copy(bytes.begin(), bytes.begin() + (1 << 20), expected.begin());
    }
    EXPECT_EQ(readFile(first), expected);
    EXPECT_EQ(readFile(second), expected);
    EXPECT_EQ(namesIn(faultFolder()), (std::set<fs::path>{"alias.bps", "colours.bps"}));
}

// What the reader takes and refuses, before it reads anything.
TEST_F(PortableRomImageTest, ReadFileBytesTakesRegularFilesWithinTheirLimit)
{
    fs::create_directory(dir / "folder.gpl");
    writeFile(dir / "limit.hex", pattern(1 << 20, 50));
    writeFile(dir / "over.hex", pattern((1 << 20) + 1, 51));
    // The limit comes with a function that raises the error, so the caller chooses the wording.
    // The number 1 only has to differ from zero, or errorOf would add its suffix.
    const TReadLimit limit{1 << 20, [](const std::string &path, std::uint64_t size) {
                               throw InOutError(path + " holds " + std::to_string(size) + " bytes",
                                                1);
                           }};
#ifdef _WIN32
    const std::string device = "NUL";
#else
    // Has no end, so a reader that started before looking at the kind of file would not come back.
    const std::string device = "/dev/zero";
#endif
    const std::string over = corePath(dir / "over.hex");
    const struct {
        const char *name;
        std::string path;
        std::string message;
    } cases[] = {
        {"missing file", corePath(dir / "missing.gpl"), "File not found"},
        {"missing folder", corePath(dir / "gone" / "p.gpl"), "File not found"},
        {"a folder", corePath(dir / "folder.gpl"), "File access denied"},
        {"a device", device, "Not a regular file (a device or a pipe) (without an error number)"},
        {"one byte over the limit", over, over + " holds 1048577 bytes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The size in the last row is 1048576 + 1. The message names it, so it was known without
        // taking in the content.
        EXPECT_EQ(errorOf([&] { ReadFileBytes(c.path, limit); }), c.message);
    }
#ifdef _WIN32
    // No permission: another program holds the file open without sharing it.
    const HANDLE other = CreateFileW((dir / "limit.hex").c_str(), GENERIC_READ, 0, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The share mode is 0, so another attempt to open the file is turned away until this handle is
    // closed.
    ASSERT_NE(other, INVALID_HANDLE_VALUE) << "CreateFileW: error " << GetLastError();
    EXPECT_EQ(errorOf([&] { ReadFileBytes(corePath(dir / "limit.hex"), limit); }),
              "File access denied");
    CloseHandle(other);
#endif
    // Exactly 1048576 bytes are still within the limit. This also has to wait until the handle
    // above is closed.
    EXPECT_EQ(ReadFileBytes(corePath(dir / "limit.hex"), limit), pattern(1 << 20, 50));
    // Without a limit the same file that was refused above is read whole.
    EXPECT_EQ(ReadFileBytes(over), pattern((1 << 20) + 1, 51));
    writeFile(dir / "empty.hex", {});
    EXPECT_EQ(ReadFileBytes(corePath(dir / "empty.hex"), limit), Bytes{});
}

#ifdef _WIN32

std::wstring lastErrorText(const char *what)
{
    // Widens the text character by character, which is right for the plain ASCII names passed in.
    // Call it directly after the failed function, before another call changes the last error.
    return std::wstring(what, what + std::char_traits<char>::length(what)) + L" failed, error " +
           std::to_wstring(GetLastError());
}

// The access list of a file in the system's text form (owner, group and DACL).
std::wstring accessListOf(const fs::path &path)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const SECURITY_INFORMATION parts =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    // The failure texts in parentheses are ordinary results. They contain no "D:P", so the caller
    // that looks for it skips instead of comparing two failures with each other.
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, parts, nullptr, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return L"(unreadable)";
    LPWSTR text = nullptr;
    std::wstring result = L"(unconvertible)";
    // The text is a second allocation by the system; it and the descriptor are each released with
    // LocalFree.
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, parts,
                                                             &text, nullptr)) {
        result = text;
        LocalFree(text);
    }
    LocalFree(descriptor);
    return result;
}

TEST_F(PortableRomImageTest, TemporaryNamesAlreadyTakenAreSteppedOver)
{
    // The names a save of this process tries first, left behind by an earlier process that had
    // the same identifier; one of them read-only.
    std::vector<fs::path> taken;
    for (int attempt = 0; attempt < 10; ++attempt) {
        // The names have to match those SaveRom builds from the process number and a counter. If
        // that scheme changes, change it here too, or the save no longer meets a taken name.
        taken.push_back(dir / (".tintora-save-" + std::to_string(GetCurrentProcessId()) + "-" +
                               std::to_string(attempt) + ".tmp"));
        // Each of the ten gets content from its own seed, so a save that wrote over one or swapped
        // two of them is found below.
        writeFile(taken.back(), pattern(8, 20 + attempt));
    }
    SetFileAttributesW(taken[3].c_str(), FILE_ATTRIBUTE_READONLY);
    const fs::path path = dir / "rom.gb";
    writeFile(path, pattern(100, 10));

    TRomImage image = imageOf(pattern(300, 11));
    SaveRom(image, corePath(path));
    EXPECT_EQ(readFile(path), pattern(300, 11));
    // The first save replaced a file and this one makes a new one; both have to find a free name.
    SaveRom(image, corePath(dir / "new.gb"));
    EXPECT_EQ(readFile(dir / "new.gb"), pattern(300, 11));

    std::set<fs::path> expected{"rom.gb", "new.gb"};
    for (std::size_t i = 0; i < taken.size(); ++i) {
        expected.insert(taken[i].filename());
        // The files left behind belong to someone else as far as the save can tell, so it may
        // neither change nor remove them.
        EXPECT_EQ(readFile(taken[i]), pattern(8, 20 + static_cast<unsigned>(i))) << taken[i];
    }
    EXPECT_EQ(namesIn(dir), expected);
}

TEST_F(PortableRomImageTest, FileOpenedWithoutSharingIsRefusedAndKept)
{
    const fs::path path = dir / "locked.gb";
    writeFile(path, pattern(128, 12));
    // Another program holding the file open without sharing it.
    const HANDLE other = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // From here to CloseHandle other attempts to open the file fail.
    ASSERT_NE(other, INVALID_HANDLE_VALUE) << lastErrorText("CreateFileW");

    TRomImage image = imageOf(pattern(16, 13));
    EXPECT_EQ(errorOf([&] { LoadRom(image, corePath(path)); }), "File access denied");
    EXPECT_EQ(image.bytes, pattern(16, 13));
    EXPECT_EQ(errorOf([&] { SaveRom(image, corePath(path)); }), "File access denied");
    // Must come before readFile, which would be locked out just like the load and the save.
    CloseHandle(other);
    EXPECT_EQ(readFile(path), pattern(128, 12));
    EXPECT_EQ(namesIn(dir), std::set<fs::path>{"locked.gb"});
}

TEST_F(PortableRomImageTest, ReplacedFileKeepsItsAttributes)
{
    const fs::path path = dir / "rom.gb";
    writeFile(path, pattern(100, 14));
    // The archive attribute is in the set because Windows turns it on when a file is written;
    // starting without it could make the final comparison differ for that reason alone.
    const DWORD wanted = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), wanted)) << lastErrorText("SetFileAttributesW");
    const DWORD before = GetFileAttributesW(path.c_str());
    // Setting can report success without effect on some file systems, so the attributes are read
    // back before anything is concluded from them.
    if ((before & wanted) != wanted)
        GTEST_SKIP() << "this file system keeps no such attributes (they read back as 0x"
                     << std::hex << before << ")";

    TRomImage image = imageOf(pattern(200, 15));
    SaveRom(image, corePath(path));
    EXPECT_EQ(readFile(path), pattern(200, 15));
    // Compared with what was read back and not with wanted, so further attributes the system keeps
    // for the file count too.
    EXPECT_EQ(GetFileAttributesW(path.c_str()), before);
}

TEST_F(PortableRomImageTest, ReplacedFileKeepsItsAccessList)
{
    const fs::path path = dir / "rom.gb";
    writeFile(path, pattern(100, 16));
    // Its own access list, not the one the folder hands down: full control for the owner and
    // read-only for everyone else.
    PSECURITY_DESCRIPTOR set = nullptr;
    // In this text form P shields the list from inheritance, FA for OW is full access for the
    // owner, and FR for WD is read access for everyone.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:P(A;;FA;;;OW)(A;;FR;;;WD)", SDDL_REVISION_1, &set, nullptr))
        << lastErrorText("ConvertStringSecurityDescriptorToSecurityDescriptorW");
    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    // acl points into the descriptor and is no copy, so the descriptor is freed only after the
    // list has been set on the file.
    ASSERT_TRUE(GetSecurityDescriptorDacl(set, &present, &acl, &defaulted));
    const std::wstring inherited = accessListOf(path);
    const DWORD result =
        SetNamedSecurityInfoW(const_cast<wchar_t *>(path.c_str()), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, acl, nullptr);
    LocalFree(set);
    const std::wstring before = accessListOf(path);
    // Skips on an error, on a list that reads the same as before, and on one without the mark for
    // a protected list. In these cases the comparison at the end would prove nothing.
    if (result != ERROR_SUCCESS || before == inherited || before.find(L"D:P") == std::wstring::npos)
        GTEST_SKIP() << "this file system keeps no access list of a file's own (set: error "
                     << result << ")";

    TRomImage image = imageOf(pattern(200, 17));
    SaveRom(image, corePath(path));
    EXPECT_EQ(readFile(path), pattern(200, 17));
    // A new file would take its list from the folder, so equality here means that the save carried
    // the old file's list over.
    EXPECT_EQ(accessListOf(path), before);
}

TEST_F(PortableRomImageTest, SymbolicLinkStaysALinkAndItsTargetGetsTheContent)
{
    const fs::path target = dir / "real.gb";
    const fs::path link = dir / "link.gb";
    writeFile(target, pattern(100, 18));
    // The flag lets a user without administrator rights make the link where the system's developer
    // mode permits it.
    if (!CreateSymbolicLinkW(link.c_str(), target.c_str(),
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        GTEST_SKIP() << "cannot make a symbolic link here (CreateSymbolicLinkW error "
                     << GetLastError() << ")";
    // wine's CreateSymbolicLinkW reports success without making anything.
    const DWORD linkAttributes = GetFileAttributesW(link.c_str());
    // The attributes are those of the link itself, and a link is marked there as a reparse point.
    if (linkAttributes == INVALID_FILE_ATTRIBUTES ||
        !(linkAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "CreateSymbolicLinkW reported success but made no link";

    TRomImage image = imageOf(pattern(200, 19));
    SaveRom(image, corePath(link));
    // Had the save replaced the link by a regular file, this mark would be gone while the bytes
    // still read correctly through link.gb.
    EXPECT_TRUE(GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(readFile(target), pattern(200, 19));
    EXPECT_EQ(namesIn(dir), (std::set<fs::path>{"real.gb", "link.gb"}));
}

// wine makes no links itself but follows those of the host system; host_link.sh makes one and
// names its folder here.
TEST_F(PortableRomImageTest, SaveThroughALinkOfTheHostReachesItsTarget)
{
    // The folder is prepared from outside, so this case uses neither the fixture's folder nor its
    // clean-up.
    const char *folder = std::getenv("TINTORA_HOST_LINK_FOLDER");
    if (folder == nullptr)
        GTEST_SKIP() << "no link of the host system here (core_tests_host_link makes one)";
    const fs::path link = fs::u8path(folder) / "link.gb";
    const fs::path target = fs::u8path(folder) / "real.gb";
    // Confirms the starting state, so that the bytes found later must come from this save. As the
    // target is then changed, the folder has to be prepared anew for another run.
    ASSERT_EQ(readFile(target), (Bytes{'o', 'l', 'd'}));

    TRomImage image = imageOf(pattern(200, 21));
    SaveRom(image, corePath(link));
    EXPECT_EQ(readFile(target), pattern(200, 21));
    // Both names are still there and no temporary file was left beside them.
    EXPECT_EQ(namesIn(fs::u8path(folder)), (std::set<fs::path>{"real.gb", "link.gb"}));
}

#endif

} // namespace
