/*
 * Tests a three-way merge in which a base tells which bytes our image changed and which the disk
 * changed. Small 16-byte arrays drive the merge through a table, then come the wording of conflict
 * messages and full round trips through a file in a temporary folder. In those round trips an
 * image is loaded, given palettes and saved, then compared with the file and with its own copies
 * `opened` and `saved`. The base is `opened` after a load and `saved` once a save has filled it,
 * so the order of load, edit and save decides what counts as our change.
 */
#include "rom_merge.h"

#include "CoreTestFiles.h"
#include "palette.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Changes = std::initializer_list<std::pair<std::size_t, std::uint8_t>>;

// 0x10, 0x11, ...: every byte distinct from its neighbours and from the values the rows write.
Bytes counting(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(0x10 + i);
    return bytes;
}

// Works on its own copy, so one base serves every row. `at` throws on an offset past the end, so a
// mistyped row fails instead of writing outside the bytes.
Bytes with(Bytes bytes, Changes changes)
{
    for (const auto &[at, value] : changes)
        bytes.at(at) = value;
    return bytes;
}

// Growth is filled with 0xE0 plus the index, so 16 bytes resized to 20 end in 0xF0 to 0xF3, which
// neither a zero fill nor a longer counting array would give. When shrinking, the loop starts at
// or past `size` and does nothing.
Bytes resized(Bytes bytes, std::size_t size)
{
    const std::size_t was = bytes.size();
    bytes.resize(size);
    for (std::size_t i = was; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(0xE0 + i);
    return bytes;
}

// One merge and its expected outcome. An empty `merged` alone doesn't mean a conflict, since an
// empty disk with no change of ours also merges to nothing; `conflicts` tells the two apart.
struct MergeRow {
    const char *name;
    Bytes image;
    Bytes disk;
    // Ranges merged or refused as a unit: if both sides change one differently, even at different
    // bytes, the entire range is the conflict.
    std::vector<TByteRange> wholes;
    Bytes merged;                      // when there is no conflict
    std::vector<TByteRange> conflicts; // else
};

// Gives text such as "[4,8) [8,12) ", so a failed comparison prints readable ranges and needs no
// equality operator on the range type.
std::string shown(const std::vector<TByteRange> &ranges)
{
    std::string text;
    for (const TByteRange &range : ranges)
        text += "[" + std::to_string(range.begin) + "," + std::to_string(range.end) + ") ";
    return text;
}

} // namespace

// base is 16 counting bytes throughout; the palette-like wholes are [4,8) and [8,12).
TEST(RomMerge, TableOfBaseImageAndDisk)
{
    const Bytes base = counting(16);
    // Ends are exclusive, so these two touch at 8 without overlapping.
    const std::vector<TByteRange> slots = {{4, 8}, {8, 12}};
    const Bytes ours = with(base, {{5, 0xA5}});
    // Several rows come in pairs that differ only in the wholes. With ours at 4 and 7 and theirs
    // at 5, no wholes gives a merge of all three bytes, while the slots give the conflict [4,8).
    // Bytes the disk no longer has conflict only where we changed them: ours at 9 to 11 against a
    // 10-byte disk with another value at 9 gives [9,10) for the clash and a separate [10,12) for
    // the missing part.
    const std::vector<MergeRow> rows = {
        {"no change of ours",
         base,
         with(base, {{1, 0x01}, {9, 0x09}}),
         {},
         with(base, {{1, 0x01}, {9, 0x09}}),
         {}},
        {"no change of ours, disk longer", base, resized(base, 20), {}, resized(base, 20), {}},
        {"no change of ours, disk shorter", base, resized(base, 6), {}, resized(base, 6), {}},
        {"no change of ours, disk empty", base, {}, {}, {}, {}},
        {"nobody changed anything", base, base, slots, base, {}},
        {"other change before ours",
         ours,
         with(base, {{1, 0x01}}),
         {},
         with(base, {{1, 0x01}, {5, 0xA5}}),
         {}},
        {"other change after ours",
         ours,
         with(base, {{12, 0x0C}}),
         {},
         with(base, {{5, 0xA5}, {12, 0x0C}}),
         {}},
        {"other change between our ranges",
         with(base, {{3, 0xA3}, {9, 0xA9}}),
         with(base, {{6, 0x06}}),
         {},
         with(base, {{3, 0xA3}, {6, 0x06}, {9, 0xA9}}),
         {}},
        {"other change inside our range, other bytes",
         with(base, {{4, 0xA4}, {7, 0xA7}}),
         with(base, {{5, 0x05}}),
         {},
         with(base, {{4, 0xA4}, {5, 0x05}, {7, 0xA7}}),
         {}},
        {"other change inside our whole",
         with(base, {{4, 0xA4}, {7, 0xA7}}),
         with(base, {{5, 0x05}}),
         slots,
         {},
         {{4, 8}}},
        {"other change in a whole we left alone",
         ours,
         with(base, {{9, 0x09}}),
         slots,
         with(base, {{5, 0xA5}, {9, 0x09}}),
         {}},
        {"same bytes, same values",
         with(base, {{5, 0xA5}, {6, 0xA6}}),
         with(base, {{1, 0x01}, {5, 0xA5}, {6, 0xA6}}),
         {},
         with(base, {{1, 0x01}, {5, 0xA5}, {6, 0xA6}}),
         {}},
        {"same whole, same values",
         ours,
         with(base, {{1, 0x01}, {5, 0xA5}}),
         slots,
         with(base, {{1, 0x01}, {5, 0xA5}}),
         {}},
        {"same whole, our byte and one more of theirs",
         ours,
         with(base, {{5, 0xA5}, {6, 0x06}}),
         slots,
         {},
         {{4, 8}}},
        {"same byte, other value", ours, with(base, {{5, 0xB5}}), {}, {}, {{5, 6}}},
        {"overlapping runs: only the shared bytes conflict",
         with(base, {{5, 0xA5}, {6, 0xA6}, {7, 0xA7}, {8, 0xA8}}),
         with(base, {{6, 0xB6}, {7, 0xB7}, {9, 0x09}}),
         {},
         {},
         {{6, 8}}},
        {"conflicts apart stay apart",
         with(base, {{2, 0xA2}, {9, 0xA9}}),
         with(base, {{2, 0xB2}, {9, 0xB9}}),
         {},
         {},
         {{2, 3}, {9, 10}}},
        {"neighbouring wholes are named apart",
         with(base, {{7, 0xA7}, {8, 0xA8}}),
         with(base, {{7, 0xB7}, {8, 0xB8}}),
         slots,
         {},
         {{4, 8}, {8, 12}}},
        {"disk longer",
         with(base, {{3, 0xA3}}),
         resized(base, 20),
         {},
         with(resized(base, 20), {{3, 0xA3}}),
         {}},
        {"disk shorter, still holding our changes",
         with(base, {{3, 0xA3}}),
         resized(base, 10),
         {},
         with(resized(base, 10), {{3, 0xA3}}),
         {}},
        {"disk shorter than our change",
         with(base, {{3, 0xA3}, {14, 0xAE}}),
         resized(base, 12),
         {},
         {},
         {{14, 15}}},
        {"disk ends inside our whole",
         with(base, {{8, 0xA8}}),
         resized(base, 10),
         slots,
         {},
         {{8, 12}}},
        {"disk empty", with(base, {{3, 0xA3}}), {}, {}, {}, {{3, 4}}},
        {"a run is cut at the disk's end",
         with(base, {{9, 0xA9}, {10, 0xAA}, {11, 0xAB}}),
         with(resized(base, 10), {{9, 0xB9}}),
         {},
         {},
         {{9, 10}, {10, 12}}},
        {"a whole beyond the image's end is clipped",
         with(base, {{15, 0xAF}}),
         with(base, {{14, 0x0E}}),
         {{12, 40}},
         {},
         {{12, 16}}},
    };
    for (const MergeRow &row : rows) {
        // The expectations below don't stop the loop, so the trace is what ties a failure to its
        // row.
        SCOPED_TRACE(row.name);
        const TMergeResult result = MergeChanges(base, row.image, row.disk, row.wholes);
        EXPECT_EQ(shown(result.conflicts), shown(row.conflicts));
        // Checked for conflicting rows too: their expected bytes are empty, so a half-merged
        // result would fail here.
        EXPECT_EQ(result.bytes, row.merged);
    }
}

// The image must be as long as the base; only the disk may differ in length. Wholes must be
// ascending, must not overlap and must not end before they begin, and this is enforced even when
// all three inputs are equal and there is nothing to merge.
TEST(RomMerge, RefusesWhatIsNoMerge)
{
    const Bytes base = counting(16);
    EXPECT_THROW(MergeChanges(base, counting(17), base), std::invalid_argument);
    EXPECT_THROW(MergeChanges(base, base, base, {{4, 8}, {6, 10}}), std::invalid_argument);
    EXPECT_THROW(MergeChanges(base, base, base, {{8, 12}, {4, 8}}), std::invalid_argument);
    EXPECT_THROW(MergeChanges(base, base, base, {{8, 4}}), std::invalid_argument);
}

TEST(RomMerge, ConflictMessagesNameThePalettes)
{
    auto slot = [](std::size_t k) {
        return TByteRange{PaletteSlots[k].offset, PaletteSlots[k].offset + PaletteSlotSize};
    };
    // 524288 bytes, past the end of the slots used with it, so those rows get no "too short"
    // wording.
    const std::size_t full = 0x80000;
    const std::string tail = "; nothing was saved. Save again and choose Overwrite to keep the "
                             "palettes here, or Cancel.";
    // The end of a range is exclusive but the message names the last byte, so [100,102) reads 0x64
    // to 0x65. A range reaching past `diskSize` moves to the "too short" part, even if it is only
    // partly cut: slot 10 starts at 468656 and a disk of 468658 bytes holds two of its bytes. In
    // the last row the disk ends exactly where slot 11 starts, so slot 2 is an ordinary conflict
    // and slot 11 is the one that doesn't fit.
    const struct {
        std::vector<TByteRange> conflicts;
        std::size_t diskSize;
        std::string text;
    } rows[] = {
        {{slot(3)}, full, "Both this program and another changed the palette \"Pewter\" in rom.gb"},
        {{slot(3), slot(4)},
         full,
         "Both this program and another changed the palettes \"Pewter\" and \"Cerulean\" in "
         "rom.gb"},
        {{slot(1), slot(3), slot(11)},
         full,
         "Both this program and another changed the palettes \"Pallet\", \"Pewter\" and "
         "\"Saffron City\" in rom.gb"},
        {{{100, 101}}, full, "Both this program and another changed the byte at 0x64 in rom.gb"},
        {{{100, 102}},
         full,
         "Both this program and another changed the bytes 0x64 to 0x65 in rom.gb"},
        {{{100, 101}, {200, 210}, slot(0)},
         full,
         "Both this program and another changed the palette \"Routes\" and bytes at 2 places "
         "outside the palettes, the first at 0x64 in rom.gb"},
        // A range over two slots and a byte between nothing: named by what it covers.
        {{{PaletteSlots[9].offset, PaletteSlots[10].offset + 8}},
         full,
         "Both this program and another changed the palettes \"Cinnibar\" and \"Indigo\" in "
         "rom.gb"},
        {{slot(10), slot(11)},
         PaletteSlots[10].offset + 2,
         "rom.gb is now too short (468658 bytes) for the palettes \"Indigo\" and \"Saffron City\" "
         "written here"},
        {{slot(2), slot(11)},
         PaletteSlots[11].offset,
         "Both this program and another changed the palette \"Viridian\" in rom.gb, and it is now "
         "too short (468664 bytes) for the palette \"Saffron City\" written here"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(MergeConflictMessage("rom.gb", row.conflicts, row.diskSize), row.text + tail);
}

namespace {

// Supplies the path of a file that doesn't exist yet; each test writes it before loading.
class RomMergeFileTest : public TemporaryFolderTest {
protected:
    void SetUp() override
    {
        // `dir` belongs to the base class, so its set-up has to run before the path is built from
        // it.
        TemporaryFolderTest::SetUp();
        file = dir / "rom.gb";
    }
    std::string path() const
    {
#ifdef _WIN32
        // UTF-8 instead of the narrow code page that `string()` would use on Windows. It converts
        // to `std::string` only up to C++17, as C++20 changed the return type.
        return file.u8string();
#else
        return file.string();
#endif
    }

    fs::path file;
};

// Four two-byte colours, low byte first: 0x001F, 0x03E0, 0x7C00 and 0x7FFF. `Theirs` differs from
// it at each position, so a mix-up of the two shows.
const PaletteBytes Ours = {0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C, 0xFF, 0x7F};
const PaletteBytes Theirs = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x08};

} // namespace

TEST_F(RomMergeFileTest, TwoImagesOfOneFileSavedInTurnKeepBothPalettes)
{
    const Bytes original = pattern(0x80000, 5);
    writeFile(file, original);
    TRomImage first, second;
    LoadRom(first, path());
    LoadRom(second, path());
    // Addresses are compared, not contents: right after a load both copies could hold equal bytes,
    // and the test must know which one is used.
    EXPECT_EQ(&MergeBase(first), &first.opened);

    WritePaletteBytes(first, PaletteSlots[3], Ours);
    SaveRom(first, path());
    EXPECT_EQ(first.saved, first.bytes);
    EXPECT_EQ(&MergeBase(first), &first.saved);

    WritePaletteBytes(second, PaletteSlots[4], Theirs);
    // The file now holds slot 3 from the first image, while this image's base is still the
    // original. The merge therefore takes slot 3 from the disk and slot 4 from here.
    SaveRomMerged(second, path(), "rom.gb");
    const Bytes both = readFile(file);
    // The image itself takes over the merged bytes, not just the file.
    EXPECT_EQ(ReadPalette(second, PaletteSlots[3]), Ours);
    EXPECT_EQ(ReadPalette(second, PaletteSlots[4]), Theirs);
    EXPECT_EQ(second.bytes, both);
    EXPECT_EQ(second.saved, both);
    // Saving moves the base to `saved` and leaves the loaded copy as it was.
    EXPECT_EQ(second.opened, original);
    EXPECT_EQ(CheckDiskCopy(second, path()), DiskChange::Unchanged);

    // The first one again, with another palette on top of its own: its base is its last save.
    WritePaletteBytes(first, PaletteSlots[0], Theirs);
    // The second image's save added slot 4, which this image hasn't seen.
    EXPECT_EQ(CheckDiskCopy(first, path()), DiskChange::Changed);
    SaveRomMerged(first, path(), "rom.gb");
    EXPECT_EQ(ReadPalette(first, PaletteSlots[0]), Theirs);
    EXPECT_EQ(ReadPalette(first, PaletteSlots[3]), Ours);
    EXPECT_EQ(ReadPalette(first, PaletteSlots[4]), Theirs);
    EXPECT_EQ(readFile(file), first.bytes);

    // A load starts from the file anew: no base of the last one is kept.
    LoadRom(first, path());
    EXPECT_TRUE(first.saved.empty());
    EXPECT_EQ(&MergeBase(first), &first.opened);
}

// A colour word is what is merged or refused whole: other colours of the same palette merge, a
// word whose two bytes two writers changed does not.
TEST(RomMerge, ColourWordsOfAPaletteAreMergedWholeEach)
{
    // Built by hand without a file: with `saved` left empty, `opened` is the base.
    const Bytes original = pattern(0x80000, 7);
    TRomImage image;
    image.bytes = original;
    image.opened = original;
    const std::size_t pewter = PaletteSlots[3].offset;
    // XOR changes the byte whatever the pattern put there; a fixed value might happen to equal it.
    image.bytes[pewter] ^= 0x01; // Color1's low byte

    Bytes otherColour = original;
    otherColour[pewter + 6] ^= 0x02; // Color4
    const TMergeResult merged = MergeWithDisk(image, otherColour);
    ASSERT_TRUE(merged.conflicts.empty());
    // Expected result: the disk's bytes with our single changed byte laid over them.
    Bytes both = otherColour;
    both[pewter] = image.bytes[pewter];
    EXPECT_EQ(merged.bytes, both);

    Bytes sameColour = original;
    // Ours is byte 0 and theirs byte 1, so a bytewise merge would succeed and build a colour
    // nobody chose. The word [0,2) is refused instead.
    sameColour[pewter + 1] ^= 0x02; // Color1's high byte
    const TMergeResult refused = MergeWithDisk(image, sameColour);
    EXPECT_TRUE(refused.bytes.empty());
    ASSERT_EQ(refused.conflicts.size(), 1u);
    EXPECT_EQ(refused.conflicts[0].begin, pewter);
    EXPECT_EQ(refused.conflicts[0].end, pewter + 2);
}

TEST_F(RomMergeFileTest, ConflictWritesNothingAndKeepsTheImage)
{
    const Bytes original = pattern(0x80000, 6);
    writeFile(file, original);
    TRomImage image;
    LoadRom(image, path());
    WritePaletteBytes(image, PaletteSlots[3], Ours);
    const Bytes ours = image.bytes;

    Bytes theirs = original;
    // Byte 7 is the high byte of the fourth colour, the word at 6 and 7.
    theirs[PaletteSlots[3].offset + 7] ^= 0x40;
    // Changed by the other side only, so it must not appear among the conflicts.
    theirs[100] = 0x11;
    writeFile(file, theirs);
    try {
        SaveRomMerged(image, path(), "rom.gb");
        ADD_FAILURE() << "no conflict reported";
    } catch (const MergeConflict &conflict) {
        EXPECT_EQ(std::string(conflict.what()),
                  "Both this program and another changed the palette \"Pewter\" in rom.gb; nothing "
                  "was saved. Save again and choose Overwrite to keep the palettes here, or "
                  "Cancel.");
        // Fatal on purpose, since the next check indexes the first element.
        ASSERT_EQ(conflict.conflicts().size(), 1u);
        // The colour word both changed, not the whole palette.
        EXPECT_EQ(conflict.conflicts()[0].begin, PaletteSlots[3].offset + 6);
    }
    EXPECT_EQ(readFile(file), theirs);
    EXPECT_EQ(image.bytes, ours);
    // Still empty, so the base stays `opened` and another attempt compares against the same bytes.
    EXPECT_TRUE(image.saved.empty());
    EXPECT_EQ(CheckDiskCopy(image, path()), DiskChange::Changed);

    // Cut short: the palette no longer fits.
    theirs.resize(PaletteSlots[3].offset + 4);
    // Only the first two colours of the slot are left on disk; the other two lie past its end, so
    // our change to them has nowhere to go.
    writeFile(file, theirs);
    EXPECT_THROW(SaveRomMerged(image, path(), "rom.gb"), MergeConflict);
    EXPECT_EQ(readFile(file), theirs);
    EXPECT_EQ(image.bytes, ours);
}

// A missing file must not pass for an empty disk, which would be reported as a merge conflict.
TEST_F(RomMergeFileTest, FailedSaveKeepsTheImageAndItsBase)
{
    const Bytes original = pattern(4096, 7);
    writeFile(file, original);
    TRomImage image;
    LoadRom(image, path());
    image.bytes[10] ^= 0xFF;
    const Bytes ours = image.bytes;
    fs::remove(file);
    // Nothing to read: reported as the read's failure, nothing changed.
    EXPECT_THROW(SaveRomMerged(image, path(), "rom.gb"), InOutError);
    EXPECT_EQ(image.bytes, ours);
    EXPECT_TRUE(image.saved.empty());
    // The failed save must not create the file anew from the image.
    EXPECT_FALSE(fs::exists(file));
}
