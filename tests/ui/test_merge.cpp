/*
 * Drives the real application windows through saving a ROM whose file another program changed
 * after it was opened, and checks file, image, title and undo stack afterwards. A test writes
 * palettes through the pages, changes the file behind the window's back, then saves while
 * pre-armed recorders note and answer the message boxes. Expected contents are built by patching
 * copies of a synthetic image, so a stray byte anywhere fails a comparison. Recorders have to be
 * armed before the save and run out before the next one, or they would answer the wrong box.
 */
#include "AppWindows.h"
#include "ModalDriver.h"
#include "PalettePage.h"
#include "TestFiles.h"
#include "Unit1.h"
#include "palette.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QList>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <QWindow>

#include <memory>

namespace {

constexpr int ImageSize = 0x80000;
// Positions in PaletteSlots, used for the form's PalettePages as well, so both have to keep the
// same order. The expected messages spell out "Pewter" and "Cerulean", which ties these numbers to
// the slot names too.
constexpr std::size_t Routes = 0, Pewter = 3, Cerulean = 4, Lavender = 5, Saffron = 11;

// Compared word for word with the box, file name included, so init() has to call its file rom.gb.
const QString Question = QStringLiteral("rom.gb was changed on disk since it was opened.");
const QString Informative = QStringLiteral(
    "Merge writes the palettes changed here into the file as it is now and keeps the other "
    "program's changes. Overwrite replaces the whole file with the image here; the other "
    "program's changes are lost.");
// Tail shared by the conflict messages; it starts with the semicolon because each row puts its own
// reason in front.
const QString Advice = QStringLiteral(
    "; nothing was saved. Save again and choose Overwrite to keep the palettes here, or Cancel.");

// Builds an image with no repeated-byte palettes: neighbours differ by 13 or 14 modulo 256, so
// filling a slot with one value is sure to change it. With seed 30, byte 0 is 30, byte 1 is 43 and
// byte 64 is (832 + 1 + 30) & 0xFF = 95. The shifted term keeps the pattern from repeating every
// 256 bytes, where byte 256 is 34 and not 30 again, so data put at a wrong offset is more likely
// to show.
QByteArray cartridge(char seed)
{
    QByteArray bytes(ImageSize, Qt::Uninitialized);
    for (int i = 0; i < ImageSize; ++i)
        bytes[i] = static_cast<char>((i * 13 + (i >> 6) + seed) & 0xFF);
    return bytes;
}

int offsetOf(std::size_t slot)
{
    return int(PaletteSlots[slot].offset);
}

// Takes a deep copy, so a snapshot kept by a test does not follow later changes to the image.
QByteArray imageBytes(const TRomImage &image)
{
    return QByteArray(reinterpret_cast<const char *>(image.bytes.data()),
                      static_cast<int>(image.bytes.size()));
}

// Takes out as many bytes as it puts in, so the length stays the same as long as the patch lies
// inside the array. The array comes by value and the caller's copy is left alone, which lets calls
// be nested to build up an expected file.
QByteArray withBytes(QByteArray bytes, int at, const QByteArray &put)
{
    bytes.replace(at, put.size(), put);
    return bytes;
}

// The bytes a slot holds after write() has put the same two hex digits in all its fields: "5a"
// gives filled(0x5A).
QByteArray filled(char byte)
{
    return QByteArray(int(PaletteSlotSize), byte);
}

// Another program changes the file as a user's shell would: bytes written into it at an offset.
void changeWithDd(const QString &path, int at, const QByteArray &bytes)
{
#ifdef Q_OS_WIN
    // No POSIX shell under Windows: a handle of its own writes the bytes in place, as the other
    // program's would.
    QFile other(path);
    // ReadWrite keeps the present contents; WriteOnly alone would truncate the file and lose
    // everything around the patch.
    QVERIFY(other.open(QIODevice::ReadWrite));
    QVERIFY(other.seek(at));
    QCOMPARE(other.write(bytes), bytes.size());
    other.close();
#else
    QString octal;
    // Three octal digits for each byte, so 0x21 becomes \041. The fixed width keeps printf from
    // reading a following digit as part of the escape, and no byte needs shell quoting.
    for (char byte : bytes)
        octal += QStringLiteral("\\%1").arg(uint(uchar(byte)), 3, 8, QLatin1Char('0'));
    QProcess shell;
    // The path travels as $0 and is not pasted into the script, so spaces or quotes in a temporary
    // path do no harm. conv=notrunc makes dd leave the bytes after the patch in place; without it
    // the file would end there.
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("printf '%1' | dd of=\"$0\" bs=1 seek=%2 "
                                "conv=notrunc 2>/dev/null")
                     .arg(octal)
                     .arg(at),
                 path});
    QVERIFY(shell.waitForFinished(10000));
    QCOMPARE(shell.exitCode(), 0);
#endif
}

// What one message box showed, copied while it was open, since the box may be gone by the time the
// test looks.
struct AskedBox {
    bool shown = false;
    QString text;
    QString informative;
    QStringList buttons; // sorted: their order on screen is the platform's
    QString defaultButton;
    QString escapeButton;
};
using AskedBoxes = std::shared_ptr<QList<AskedBox>>;

// Records the message boxes that come one after another and presses presses[i] in the i-th
// (its default button when empty); each after the first is looked for within followMs.
void answerBoxes(AskedBoxes seen, QStringList presses, int timeoutMs = 5000)
{
    if (presses.isEmpty())
        return;
    whenModal<QMessageBox>(
        [seen, presses](QMessageBox *box) mutable {
            AskedBox asked;
            asked.shown = true;
            asked.text = box->text();
            asked.informative = box->informativeText();
            // Stays an empty string when the box has no default button set; the same goes for the
            // escape button.
            if (box->defaultButton())
                asked.defaultButton = box->defaultButton()->text();
            if (box->escapeButton())
                asked.escapeButton = box->escapeButton()->text();
            QAbstractButton *chosen = box->defaultButton();
            // Shortens the lambda's own copy of the list, hence the mutable. What is left goes to
            // the next recorder, and the early return above guarantees at least one entry here.
            const QString press = presses.takeFirst();
            for (QAbstractButton *button : box->buttons()) {
                asked.buttons << button->text();
                if (!press.isEmpty() && button->text() == press)
                    chosen = button;
            }
            // A box without a default button, answered with an empty press, gets its first button.
            if (!chosen)
                chosen = box->buttons().value(0);
            asked.buttons.sort();
            seen->append(asked);
            // Has to come before the click: the click lets the save go on, and that may open the
            // next box before click() or the save returns.
            answerBoxes(seen, presses, 300);
            chosen->click();
        },
        timeoutMs);
}

AskedBoxes answer(const QStringList &presses)
{
    auto seen = std::make_shared<QList<AskedBox>>();
    answerBoxes(seen, presses);
    return seen;
}

// Lets a recorder that found nothing run out, so it cannot take a later test's box.
void letRecordersEnd()
{
    // Longer than the 300 ms a follow-up recorder waits, so a spare one has given up by the time
    // this returns.
    QTest::qWait(400);
}

// Presses Save Rom and answers the boxes that come with presses; what they showed.
QList<AskedBox> saveAnswering(TForm1 *form, const QStringList &presses)
{
    // Armed first, because a modal box can hold the save call until somebody answers it.
    AskedBoxes seen = answer(presses);
    form->Button1Click();
    letRecordersEnd();
    return *seen;
}

} // namespace

// Each test, and each data row, starts from a fresh directory, file and window made by init(), so
// no undo steps or saved state carry over.
class TestMerge : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void questionOnAFileChangedByAShellCommand_data();
    void questionOnAFileChangedByAShellCommand();
    void mergeKeepsTheOtherChangeAndTheNextSaveAsksNothing();
    void conflictIsNamedAndWritesNothing_data();
    void conflictIsNamedAndWritesNothing();
    void undoAndRedoAfterMerge();
    void undoStepsKeepAPaletteThatCameInByMerge();
    void mergeOntoAShorterFileDropsStepsThatNoLongerFit();
    void pagesShowWhatCameInAndKeepTypedColours();
    void twoWindowsSavingInTurnKeepBothPalettes();

private:
    std::unique_ptr<AppWindows> open(const QString &path);
    static void write(TForm1 *form, std::size_t slot, const QString &text);
    // Two steps in the first window: the slot written, then its bytes as opened put back.
    void writeAndPutBack(std::size_t slot, const QString &text);
    // Pewter written here, Cerulean by a shell command, then Save and Merge: the file after.
    void mergePewterWithTheirCerulean(QByteArray &merged);
    // Reads the title from the native window, where Qt has already turned a "[*]" placeholder into
    // a star or nothing; windowTitle() would return the placeholder itself. The native window
    // exists only once the form has been shown, which open() sees to.
    static QString shownTitle(TForm1 *form) { return form->windowHandle()->title(); }

    // Declared before app_, so that the windows are destroyed ahead of the directory holding their
    // file.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<AppWindows> app_;
    QString path_;
    // The file as init() wrote it, and the base from which expected contents are patched together.
    QByteArray original_;
};

void TestMerge::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    path_ = dir_->filePath(QStringLiteral("rom.gb"));
    original_ = cartridge(30);
    writeFile(path_, original_);
    app_ = open(path_);
    QVERIFY(app_);
}

// Windows go first, so none is still around when its file and directory are removed.
void TestMerge::cleanup()
{
    app_.reset();
    dir_.reset();
}

// Gives back null when the window does not appear or the file does not open. QVERIFY cannot be
// used here, since on failure it does a plain return and this function has a result; callers check
// the pointer instead.
std::unique_ptr<AppWindows> TestMerge::open(const QString &path)
{
    auto app = std::make_unique<AppWindows>();
    app->Form1->show();
    if (!QTest::qWaitForWindowExposed(app->Form1) || !app->Form1->openFile(path))
        return nullptr;
    return app;
}

// As a user does: all eight fields of the slot's page, then "Write To Rom".
void TestMerge::write(TForm1 *form, std::size_t slot, const QString &text)
{
    PalettePage *page = form->PalettePages[slot];
    for (int i = 0; i < int(PaletteSlotSize); ++i)
        page->field(i)->setText(text);
    page->writeButton()->click();
}

void TestMerge::writeAndPutBack(std::size_t slot, const QString &text)
{
    // Taken from original_ and not from the image, so the second step restores the opened bytes
    // whatever the image holds by now. The net change is nil, yet two steps remain on the undo
    // stack.
    const QByteArray opened = original_.mid(offsetOf(slot), int(PaletteSlotSize));
    PaletteBytes back;
    std::copy(opened.begin(), opened.end(), back.begin());
    write(app_->Form1, slot, text);
    app_->Form1->applySlotBytes(QStringLiteral("Put back"), {{slot, back}});
}

// Hands the file back through a reference because the QCOMPARE lines need a void function. A
// failure leaves only this helper, so callers have to ask currentTestFailed() before they use
// merged.
void TestMerge::mergePewterWithTheirCerulean(QByteArray &merged)
{
    write(app_->Form1, Pewter, QStringLiteral("5a"));
    changeWithDd(path_, offsetOf(Cerulean), filled(0x21));
    const QList<AskedBox> seen = saveAnswering(app_->Form1, {QStringLiteral("Merge"), QString()});
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(1).text, QStringLiteral("File saved!"));
    merged = readFile(path_);
    // The literal 8 has to agree with PaletteSlotSize, which sets the length of filled().
    QCOMPARE(merged.mid(offsetOf(Cerulean), 8), filled(0x21));
    QCOMPARE(merged.mid(offsetOf(Pewter), 8), filled(0x5A));
}

void TestMerge::questionOnAFileChangedByAShellCommand_data()
{
    QTest::addColumn<QString>("press");
    QTest::newRow("Cancel") << "Cancel";
    // An empty press takes the default button, so this row has to end like Cancel.
    QTest::newRow("Enter (the default)") << "";
    QTest::newRow("Overwrite") << "Overwrite";
    QTest::newRow("Merge") << "Merge";
}

void TestMerge::questionOnAFileChangedByAShellCommand()
{
    QFETCH(QString, press);
    TForm1 *form = app_->Form1;
    write(form, Pewter, QStringLiteral("5a"));
    // Two bytes away from the palette written here, so both changes can live side by side in a
    // merge.
    changeWithDd(path_, 100, QByteArray("\x11\x22"));
    const QByteArray theirs = withBytes(original_, 100, QByteArray("\x11\x22"));
    QCOMPARE(readFile(path_), theirs);

    // The second entry answers "File saved!" where it comes. After Cancel it finds nothing, and a
    // size of 1 then shows that no second box followed.
    const QList<AskedBox> seen = saveAnswering(form, {press, QString()});
    QVERIFY(!seen.isEmpty());
    const AskedBox &asked = seen.at(0);
    QCOMPARE(asked.text, Question);
    QCOMPARE(asked.informative, Informative);
    // In alphabetical order, as the recorder sorts the texts.
    QCOMPARE(asked.buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Merge"),
                                         QStringLiteral("Overwrite")}));
    QCOMPARE(asked.defaultButton, QStringLiteral("Cancel"));
    QCOMPARE(asked.escapeButton, QStringLiteral("Cancel"));

    // The result of Overwrite: the other program's two bytes at 100 are back to their opened
    // values.
    const QByteArray ours = withBytes(original_, offsetOf(Pewter), filled(0x5A));
    if (press == QLatin1String("Overwrite") || press == QLatin1String("Merge")) {
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.at(1).text, QStringLiteral("File saved!"));
        QCOMPARE(readFile(path_), press == QLatin1String("Merge")
                                      ? withBytes(theirs, offsetOf(Pewter), filled(0x5A))
                                      : ours);
        QCOMPARE(imageBytes(app_->Image), readFile(path_));
        QVERIFY(!form->isModified());
    } else {
        // Nothing written, nothing else shown, the write still unsaved.
        QCOMPARE(seen.size(), 1);
        QCOMPARE(readFile(path_), theirs);
        QCOMPARE(imageBytes(app_->Image), ours);
        QVERIFY(form->isModified());
    }
}

void TestMerge::mergeKeepsTheOtherChangeAndTheNextSaveAsksNothing()
{
    TForm1 *form = app_->Form1;
    write(form, Pewter, QStringLiteral("5a"));
    QCOMPARE(shownTitle(form), QStringLiteral("Tintora*"));
    // The other program also made the file longer.
    QByteArray theirs = withBytes(original_, 0x150, QByteArray("\x01\x02\x03"));
    // The file grows from 524288 to 528384 bytes, so the merge has to take over the new length in
    // the image as well as in the file.
    theirs += QByteArray(4096, '\x44');
    writeFile(path_, theirs);

    // This save goes through the menu action and not the button, so the recorders are armed by
    // hand.
    auto seen = answer({QStringLiteral("Merge"), QString()});
    form->Save1->trigger();
    letRecordersEnd();
    QCOMPARE(seen->size(), 2);
    QCOMPARE(seen->at(1).text, QStringLiteral("File saved!"));
    const QByteArray merged = withBytes(theirs, offsetOf(Pewter), filled(0x5A));
    QCOMPARE(readFile(path_), merged);
    QCOMPARE(imageBytes(app_->Image), merged);
    QCOMPARE(shownTitle(form), QStringLiteral("Tintora"));
    QVERIFY(form->UndoStack->isClean());

    // The file is now what was saved: the next save asks nothing and keeps it all.
    write(form, Cerulean, QStringLiteral("3c"));
    // Two empty answers although one box is expected: should the question come up again, it would
    // be recorded and the count would be 2.
    const QList<AskedBox> again = saveAnswering(form, {QString(), QString()});
    QCOMPARE(again.size(), 1);
    QCOMPARE(again.at(0).text, QStringLiteral("File saved!"));
    QCOMPARE(readFile(path_), withBytes(merged, offsetOf(Cerulean), filled(0x3C)));
}

void TestMerge::conflictIsNamedAndWritesNothing_data()
{
    QTest::addColumn<QByteArray>("theirs");
    QTest::addColumn<QString>("error"); // empty: no conflict
    // Built anew because Qt Test runs the data function before init(), when original_ is not yet
    // filled for this test. The seed has to match the one in init().
    const QByteArray original = cartridge(30);
    const int pewter = offsetOf(Pewter), cerulean = offsetOf(Cerulean);
    // Only the last two bytes of Pewter differ, and the harmless change at 100 must not be merged
    // on its own either. The explicit length 2 is needed because the literal begins with a zero
    // byte, where a plain conversion would stop.
    QTest::newRow("same palette, other colours")
        << withBytes(withBytes(original, 100, "\x11\x22"), pewter + 6, QByteArray("\x00\x01", 2))
        << QStringLiteral("Both this program and another changed the palette \"Pewter\" in "
                          "rom.gb") +
               Advice;
    // One byte at the very start of one slot and one at the very end of the other: a single
    // changed byte is enough to name a palette.
    QTest::newRow("two palettes")
        << withBytes(withBytes(original, pewter, "\x77"), cerulean + 7, "\x66")
        << QStringLiteral("Both this program and another changed the palettes \"Pewter\" and "
                          "\"Cerulean\" in rom.gb") +
               Advice;
    // The file ends in the middle of Pewter. 468604 is that slot's offset plus 4, so the row
    // relies on an offset of 468600 and changes with the slot table.
    QTest::newRow("cut short")
        << original.left(pewter + 4)
        << QStringLiteral("rom.gb is now too short (468604 bytes) for the palettes \"Pewter\" "
                          "and \"Cerulean\" written here") +
               Advice;
    // Both sides wrote the same bytes to Pewter, and Cerulean was changed only here, so there is
    // nothing to choose between and the merge goes through.
    QTest::newRow("same palettes, same colours")
        << withBytes(withBytes(original, 100, "\x11\x22"), pewter, filled(0x5A)) << QString();
}

void TestMerge::conflictIsNamedAndWritesNothing()
{
    QFETCH(QByteArray, theirs);
    QFETCH(QString, error);
    TForm1 *form = app_->Form1;
    write(form, Pewter, QStringLiteral("5a"));
    write(form, Cerulean, QStringLiteral("3c"));
    const QByteArray ours = imageBytes(app_->Image);
    writeFile(path_, theirs);

    const QList<AskedBox> seen = saveAnswering(form, {QStringLiteral("Merge"), QString()});
    QCOMPARE(seen.size(), 2);
    if (error.isEmpty()) {
        QCOMPARE(seen.at(1).text, QStringLiteral("File saved!"));
        QVERIFY(!form->isModified());
        QCOMPARE(readFile(path_), imageBytes(app_->Image));
        return;
    }
    // A refused merge is all or nothing: file and image both stay byte for byte as they were, and
    // the title keeps its star.
    QCOMPARE(seen.at(1).text, error);
    QCOMPARE(readFile(path_), theirs);
    QCOMPARE(imageBytes(app_->Image), ours);
    QVERIFY(form->isModified());
    QCOMPARE(shownTitle(form), QStringLiteral("Tintora*"));

    // As the message says: Overwrite keeps the palettes here.
    const QList<AskedBox> overwrite = saveAnswering(form, {QStringLiteral("Overwrite"), QString()});
    QCOMPARE(overwrite.size(), 2);
    QCOMPARE(overwrite.at(1).text, QStringLiteral("File saved!"));
    QCOMPARE(readFile(path_), ours);
}

void TestMerge::undoAndRedoAfterMerge()
{
    TForm1 *form = app_->Form1;
    QByteArray merged;
    mergePewterWithTheirCerulean(merged);
    if (QTest::currentTestFailed())
        return;

    // Undo takes back this program's write only; the other program's palette stays.
    QVERIFY(form->Undo1->isEnabled());
    QCOMPARE(form->Undo1->text(), QStringLiteral("Undo Write Pewter"));
    form->Undo1->trigger();
    QCOMPARE(imageBytes(app_->Image),
             withBytes(merged, offsetOf(Pewter), original_.mid(offsetOf(Pewter), 8)));
    QCOMPARE(shownTitle(form), QStringLiteral("Tintora*"));
    form->Redo1->trigger();
    QCOMPARE(imageBytes(app_->Image), merged);
    QCOMPARE(shownTitle(form), QStringLiteral("Tintora"));

    // Undone and saved: the file has the other palette and this one as it was opened.
    form->Undo1->trigger();
    // The file is what the merge saved, so this save asks nothing even though the undo stack
    // stands before the saved step.
    const QList<AskedBox> save = saveAnswering(form, {QString(), QString()});
    QCOMPARE(save.size(), 1);
    QCOMPARE(save.at(0).text, QStringLiteral("File saved!"));
    QCOMPARE(readFile(path_), withBytes(original_, offsetOf(Cerulean), filled(0x21)));
}

// A step that wrote a palette and one that put it back, then another program writes it: the
// steps must lead back to that program's palette, not to the one they saw, or the image at the
// saved state would differ from the file while the title says it is saved.
void TestMerge::undoStepsKeepAPaletteThatCameInByMerge()
{
    TForm1 *form = app_->Form1;
    // The stack will hold three steps: Cerulean written, Cerulean put back, Pewter written. The
    // first two cancel out, so the other program's Cerulean is no conflict.
    writeAndPutBack(Cerulean, QStringLiteral("3c"));
    QByteArray merged;
    mergePewterWithTheirCerulean(merged);
    if (QTest::currentTestFailed())
        return;

    // Takes back Pewter, then the putting back, which brings the 3c of the first step into view
    // again.
    form->Undo1->trigger();
    form->Undo1->trigger();
    QCOMPARE(imageBytes(app_->Image).mid(offsetOf(Cerulean), 8), filled(0x3C));
    form->Undo1->trigger();
    // Before the merge this undo would have led to the opened bytes; now it has to lead to the
    // 0x21 that came in.
    QCOMPARE(imageBytes(app_->Image).mid(offsetOf(Cerulean), 8), filled(0x21));
    QCOMPARE(imageBytes(app_->Image).mid(offsetOf(Pewter), 8), original_.mid(offsetOf(Pewter), 8));
    // Redoing the putting back must end at 0x21 too, or the image at the clean step would not
    // equal the merged file.
    for (int i = 0; i < 3; ++i)
        form->Redo1->trigger();
    QVERIFY(form->UndoStack->isClean());
    QCOMPARE(imageBytes(app_->Image), merged);
}

// Undoing a step whose slot the file no longer holds would have nowhere to write.
void TestMerge::mergeOntoAShorterFileDropsStepsThatNoLongerFit()
{
    TForm1 *form = app_->Form1;
    // Saffron ends up as it was opened, so the shorter file is no conflict for it; only its two
    // steps on the stack still refer to the slot.
    writeAndPutBack(Saffron, QStringLiteral("11"));
    write(form, Pewter, QStringLiteral("5a"));
    // Ends right behind Cerulean, which leaves Pewter inside and its write mergeable.
    const QByteArray theirs = original_.left(offsetOf(Cerulean) + 8);
    writeFile(path_, theirs);

    const QList<AskedBox> seen = saveAnswering(form, {QStringLiteral("Merge"), QString()});
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(1).text, QStringLiteral("File saved!"));
    const QByteArray merged = withBytes(theirs, offsetOf(Pewter), filled(0x5A));
    QCOMPARE(readFile(path_), merged);
    QCOMPARE(imageBytes(app_->Image), merged);
    QVERIFY(!form->Undo1->isEnabled());
    // Pewter's own step goes as well, though its slot still fits: the stack is emptied as a whole.
    QCOMPARE(form->UndoStack->count(), 0);
    QVERIFY(!form->isModified());
}

void TestMerge::pagesShowWhatCameInAndKeepTypedColours()
{
    TForm1 *form = app_->Form1;
    PalettePage *cerulean = form->PalettePages[Cerulean];
    PalettePage *lavender = form->PalettePages[Lavender];
    cerulean->ensureBuilt();
    // Fills the page from the image, so its fields hold the opened colours and count as written;
    // such a page should follow the merge.
    cerulean->readButton()->click();
    lavender->ensureBuilt();
    // Typed without pressing the write button, so the image still has the opened Lavender and the
    // other program's 0x42 can come in without a conflict.
    for (int i = 0; i < int(PaletteSlotSize); ++i)
        lavender->field(i)->setText(QStringLiteral("77"));
    QVERIFY(lavender->isNotWritten());
    write(form, Pewter, QStringLiteral("5a"));
    writeFile(path_, withBytes(withBytes(original_, offsetOf(Cerulean), filled(0x21)),
                               offsetOf(Lavender), filled(0x42)));

    const QList<AskedBox> seen = saveAnswering(form, {QStringLiteral("Merge"), QString()});
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(1).text, QStringLiteral("File saved!"));
    QCOMPARE(imageBytes(app_->Image).mid(offsetOf(Lavender), 8), filled(0x42));
    for (const std::string &text : cerulean->texts())
        QCOMPARE(QString::fromStdString(text), QStringLiteral("21"));
    QVERIFY(!cerulean->isNotWritten());
    // Typed and not written: kept, and still marked, as they are not what the slot holds.
    for (const std::string &text : lavender->texts())
        QCOMPARE(QString::fromStdString(text), QStringLiteral("77"));
    QVERIFY(lavender->isNotWritten());
}

void TestMerge::twoWindowsSavingInTurnKeepBothPalettes()
{
    // Opened before either window writes, so both start from the same file contents.
    std::unique_ptr<AppWindows> other = open(path_);
    QVERIFY(other);
    write(app_->Form1, Pewter, QStringLiteral("5a"));
    write(other->Form1, Cerulean, QStringLiteral("3c"));

    // The first save finds the file as both opened it.
    const QList<AskedBox> first = saveAnswering(app_->Form1, {QString(), QString()});
    QCOMPARE(first.size(), 1);
    QCOMPARE(first.at(0).text, QStringLiteral("File saved!"));

    // The first window's save is the outside change for this one, which is why the question
    // appears without any other program.
    const QList<AskedBox> second =
        saveAnswering(other->Form1, {QStringLiteral("Merge"), QString()});
    QCOMPARE(second.size(), 2);
    QCOMPARE(second.at(0).text, Question);
    QCOMPARE(second.at(1).text, QStringLiteral("File saved!"));
    const QByteArray both = withBytes(withBytes(original_, offsetOf(Pewter), filled(0x5A)),
                                      offsetOf(Cerulean), filled(0x3C));
    QCOMPARE(readFile(path_), both);

    // And back to the first, with one more palette: all three end in the file.
    write(app_->Form1, Routes, QStringLiteral("7e"));
    const QList<AskedBox> third = saveAnswering(app_->Form1, {QStringLiteral("Merge"), QString()});
    QCOMPARE(third.size(), 2);
    QCOMPARE(third.at(1).text, QStringLiteral("File saved!"));
    QCOMPARE(readFile(path_), withBytes(both, offsetOf(Routes), filled(0x7E)));
    QCOMPARE(imageBytes(app_->Image), readFile(path_));
    QVERIFY(!app_->Form1->isModified());
}

// The .moc include below is needed because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TestMerge)
#include "test_merge.moc"
