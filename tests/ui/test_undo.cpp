/*
 * Drives the main window through Qt Test to check that undo, redo, revert, Save As and dropped
 * files agree with the image, the file on disk and what the window shows. A test makes a file
 * whose bytes can be recomputed from a seed, opens it, acts through menu actions, buttons, keys or
 * drag events, then compares. All tests reach the window through pointers that init() takes anew
 * from the fixture. Modal boxes and dialogs block the call that opens them, so the helper that
 * answers one has to be armed before the action. Opening by a drop finishes only once the event
 * loop runs, which is why those checks wait.
 */
#include "AppWindows.h"
#include "CommandRunner.h"
#include "ModalDriver.h"
#include "MultiRowPageControl.h"
#include "PalettePage.h"
#include "TestFiles.h"
#include "Unit1.h"
#include "WindowFixture.h"
#include "palette.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <QUrl>
#include <QWindow>

namespace {

// 0x80000 is 524288 bytes. cartridge() fills the whole of it, and sequences() reads both slots at
// their offsets, so both have to lie inside this size.
constexpr int ImageSize = 0x80000;

// The two slots the sequences work on, by page: "Pallet" and "Cerulean".
constexpr std::size_t SlotA = 1;
constexpr std::size_t SlotB = 4;

// Gives the same bytes for the same seed, so a test recomputes what a file held instead of keeping
// a copy. Two seeds used here differ by less than 256, so their images differ at every offset and
// a stale byte shows wherever it is.
QByteArray cartridge(char seed)
{
    QByteArray bytes(ImageSize, Qt::Uninitialized);
    // i * 11 alone repeats every 256 bytes; adding i >> 7 makes neighbouring stretches differ.
    // With seed 1, byte 0 is 1 and byte 256 is (2816 + 2 + 1) & 0xFF = 3. The largest product,
    // about 5.8 million, fits an int.
    for (int i = 0; i < ImageSize; ++i)
        bytes[i] = static_cast<char>((i * 11 + (i >> 7) + seed) & 0xFF);
    return bytes;
}

// Makes a deep copy, so a result kept in a variable stays as it was when the image changes later;
// dropAsksAboutUnsavedWrites() relies on that for its "written" bytes. An empty image gives an
// empty array.
QByteArray imageBytes(const TRomImage &image)
{
    return QByteArray(reinterpret_cast<const char *>(image.bytes.data()),
                      static_cast<int>(image.bytes.size()));
}

// Works on any byte array laid out like an image, so it serves for the live image, a file read
// back and a fresh cartridge(). mid() stops at the end of the data, so a short input gives fewer
// bytes and the comparison fails instead of reading past the end.
QByteArray slotBytes(const QByteArray &bytes, std::size_t slot)
{
    return bytes.mid(int(PaletteSlots[slot].offset), int(PaletteSlotSize));
}

// "o" for the slot as the file held it, else one hex byte for all eight.
QByteArray expectedSlot(const QString &token, const QByteArray &original, std::size_t slot)
{
    if (token == QLatin1String("o"))
        return slotBytes(original, slot);
    // "11" is read as hexadecimal, so it becomes 0x11 in each byte of the slot. A token that is
    // not hexadecimal would turn into 0 without a message, because no success flag is asked for.
    return QByteArray(int(PaletteSlotSize), char(token.toInt(nullptr, 16)));
}

// The caller owns the result and must keep it for as long as events point to it: the drag and drop
// events take only a raw pointer to the data.
std::unique_ptr<QMimeData> urlsData(const QList<QUrl> &urls)
{
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls(urls);
    return mime;
}

// The data rows need a value of the column's exact type, QStringList; this builds one from plain
// literals.
QStringList list(std::initializer_list<const char *> texts)
{
    QStringList result;
    for (const char *text : texts)
        result << QString::fromUtf8(text);
    return result;
}

} // namespace

// Qt Test runs the private slots as tests and feeds a test from the slot of the same name ending
// in _data. Helpers are therefore kept under plain "private", where they are not taken for tests.
class TestUndo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() before and cleanup() after each test function, and for a test with data
    // once per row, so no row sees the file, stack or pages of the one before it.
    void init();
    void cleanup();

    void sequences_data();
    void sequences();
    void questionFollowsTheSavedState();
    void keysUndoAndRedo();
    void openEmptiesTheStack();
    void revertGoesBackToTheFileAsOpened();
    void appliedSlotsAreOneStep();
    void appliedSlotsThatDoNotFitChangeNothing();

    void saveAsDialog();
    void saveAsWritesTheNewFile();
    void saveAsAddsTheDefaultSuffix_data();
    void saveAsAddsTheDefaultSuffix();
    void saveAsCancelledChangesNothing();
    void saveAsFailureKeepsEverything();
    void saveAsOntoTheOpenFileIsSave();
    void saveAsAfterTheOpenFileIsGone();
    void saveAsWithoutFileIsRefused();

    void dropOpensTheFile();
    void dropOnAFieldOpensTheFile();
    void dropAsksAboutUnsavedWrites_data();
    void dropAsksAboutUnsavedWrites();
    void dropRefused_data();
    void dropRefused();
    void dropIsACopy_data();
    void dropIsACopy();
    void dropWhileADialogIsOpenDoesNothing();

private:
    // The file holds cartridge(seed), so a test can later compare the disk or the image with
    // cartridge() of the same seed.
    QString makeFile(const QString &name, char seed);
    void open(const QString &path);
    void write(std::size_t slot, const QString &text);
    void saveAsTyping(const QString &typed);
    // Returns whether the window would take the data. Nothing is opened by this; a drop() has to
    // follow.
    bool dragEnter(QWidget *over, const QMimeData *mime);
    bool drop(QWidget *over, const QMimeData *mime);
    // Reads the title of the native window, which is the one the platform shows. Qt resolves a
    // "[*]" modified marker there, while QWidget::windowTitle() would return such a marker as it
    // was set.
    QString shownTitle() const { return app_->Form1->windowHandle()->title(); }

    // Holds the windows and the temporary folder. The three pointers below only borrow from it, so
    // they are valid only between init() and cleanup().
    WindowFixture windows_;
    AppWindows *app_ = nullptr;
    QTemporaryDir *dir_ = nullptr;
    TForm1 *form_ = nullptr;
};

void TestUndo::init()
{
    // start() has to come first: the pointers read after it belong to what it sets up, and a
    // pointer kept from an earlier test must not be used.
    windows_.start();
    app_ = windows_.app.get();
    dir_ = windows_.dir.get();
    form_ = windows_.form;
}

void TestUndo::cleanup()
{
    windows_.stop();
}

QString TestUndo::makeFile(const QString &name, char seed)
{
    return windows_.makeFile(name, cartridge(seed));
}

// Opens directly through openFile(), without the file dialog. QVERIFY and QCOMPARE return from
// this helper only, so a failure here is recorded but the calling test runs on to its next line.
void TestUndo::open(const QString &path)
{
    QVERIFY(form_->openFile(path));
    QCOMPARE(form_->fileName(), path);
}

// As a user does: the slot's page, all eight fields, "Write To Rom".
void TestUndo::write(std::size_t slot, const QString &text)
{
    // Page 0 comes before the palette pages, so slot n sits at index n + 1: SlotA, 1, is page 2
    // and SlotB, 4, is page 5. The page is shown before its fields are used because showing it is
    // what builds them. It also stays the current page afterwards, which decides what Revert
    // Palette refers to.
    form_->PageControl1->setCurrentIndex(int(slot) + 1);
    PalettePage *page = form_->PalettePages[slot];
    for (int i = 0; i < int(PaletteSlotSize); ++i)
        page->field(i)->setText(text);
    // click() runs the button's handler before it returns. A text that is not hexadecimal, such as
    // "zz", opens an error box inside this call, so the caller must have armed an answer
    // beforehand.
    page->writeButton()->click();
}

void TestUndo::saveAsTyping(const QString &typed)
{
    // Armed before the action, because trigger() returns only when the dialog has closed. The text
    // is captured by value, so the callback does not depend on the caller's string.
    whenModal<QFileDialog>([typed](QFileDialog *dialog) { typeFileName(dialog, typed); });
    form_->SaveAs1->trigger();
}

// As the platform delivers a drag: to the window, at a point over `over`, which passes it
// on to the widget there that takes drops.
bool TestUndo::dragEnter(QWidget *over, const QMimeData *mime)
{
    // The events go to the QWindow and not to the target widget, so Qt's own search for a widget
    // that accepts drops is part of what is tested. The position is therefore in the window's
    // coordinates, hence mapTo().
    QWindow *window = form_->windowHandle();
    const QPoint at = over->mapTo(form_, over->rect().center());
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    // One pixel to the right of the enter; drop() uses the same shifted point, so the drop lands
    // where the last move was.
    QDragMoveEvent move(at + QPoint(1, 0), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    // Entering and moving over the same place tell the same.
    if (move.isAccepted() != enter.isAccepted())
        qWarning("drag enter and drag move disagree");
    return enter.isAccepted() && move.isAccepted();
}

// Sends the drop alone, with no enter before it, so tests can also check a drop that the drag did
// not announce as welcome. The result tells only whether the event was accepted; a file is opened
// later from the event loop, so callers wait for it.
bool TestUndo::drop(QWidget *over, const QMimeData *mime)
{
    const QPoint at = over->mapTo(form_, over->rect().center()) + QPoint(1, 0);
    QDropEvent event(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_->windowHandle(), &event);
    return event.isAccepted();
}

// Each row: steps and, after each, what the window shows:
//   "<slot A> <slot B>|<Undo text>|<Redo text>|<Revert Palette on: R, off: ->|<unsaved: *>"
// Steps: "wA 11" / "wB 22" write all eight fields of that page, "u" undo, "r" redo,
// "vA" / "vB" Revert Palette on that page, "s" save, "p0" / "pA" / "pB" go to a page,
// "wB zz" a refused write (its error box is answered).
void TestUndo::sequences_data()
{
    // Both columns must have the same number of entries, since entry n of "shown" describes the
    // window after entry n of "steps". The test checks this before it begins.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("write, undo, redo")
        << list({"wA 11", "u", "r"})
        << list({"11 o|Undo Write Pallet|Redo|R|*", "o o|Undo|Redo Write Pallet|-|",
                 "11 o|Undo Write Pallet|Redo|R|*"});
    // After the first undo the Revert column is "-" although Pallet still holds 11: the current
    // page is Cerulean, whose slot is back to what the file held.
    QTest::newRow("two slots, undone in reverse order")
        << list({"wA 11", "wB 22", "u", "u", "r", "r"})
        << list({"11 o|Undo Write Pallet|Redo|R|*", "11 22|Undo Write Cerulean|Redo|R|*",
                 "11 o|Undo Write Pallet|Redo Write Cerulean|-|*", "o o|Undo|Redo Write Pallet|-|",
                 "11 o|Undo Write Pallet|Redo Write Cerulean|-|*",
                 "11 22|Undo Write Cerulean|Redo|R|*"});
    // Two writes to one slot stay two steps: undoing 33 gives 11, not the file's bytes. Writing
    // Cerulean then removes the undone 33 from the stack, so two undos reach the start, and the
    // seventh step finds nothing to undo and changes nothing.
    QTest::newRow("a new write drops what could be redone")
        << list({"wA 11", "wA 33", "u", "wB 22", "u", "u", "u"})
        << list({"11 o|Undo Write Pallet|Redo|R|*", "33 o|Undo Write Pallet|Redo|R|*",
                 "11 o|Undo Write Pallet|Redo Write Pallet|R|*",
                 "11 22|Undo Write Cerulean|Redo|R|*",
                 "11 o|Undo Write Pallet|Redo Write Cerulean|-|*", "o o|Undo|Redo Write Pallet|-|",
                 "o o|Undo|Redo Write Pallet|-|"});
    // A revert goes from 33 straight to the file's bytes, past 11, and undoing it gives 33 again.
    // After the revert the window still shows "*" although the bytes equal the file's: unsaved is
    // judged by the position in the undo stack, not by comparing bytes.
    QTest::newRow("revert is one step")
        << list({"wA 11", "wA 33", "vA", "u", "r", "u", "u", "u"})
        << list({"11 o|Undo Write Pallet|Redo|R|*", "33 o|Undo Write Pallet|Redo|R|*",
                 "o o|Undo Revert Pallet|Redo|-|*", "33 o|Undo Write Pallet|Redo Revert Pallet|R|*",
                 "o o|Undo Revert Pallet|Redo|-|*", "33 o|Undo Write Pallet|Redo Revert Pallet|R|*",
                 "11 o|Undo Write Pallet|Redo Write Pallet|R|*", "o o|Undo|Redo Write Pallet|-|"});
    // Revert is offered only when the current page has a slot and that slot differs from the
    // opened file. So "p0" and the untouched Cerulean turn it off and "pA" turns it on again. "vB"
    // leaves Pallet at 11. At the end both slots hold the file's bytes, yet four steps lie on the
    // stack, so "*" stays.
    QTest::newRow("revert follows the page")
        << list({"wA 11", "p0", "pB", "pA", "wB 22", "vB", "pA", "vA"})
        << list({"11 o|Undo Write Pallet|Redo|R|*", "11 o|Undo Write Pallet|Redo|-|*",
                 "11 o|Undo Write Pallet|Redo|-|*", "11 o|Undo Write Pallet|Redo|R|*",
                 "11 22|Undo Write Cerulean|Redo|R|*", "11 o|Undo Revert Cerulean|Redo|-|*",
                 "11 o|Undo Revert Cerulean|Redo|R|*", "o o|Undo Revert Pallet|Redo|-|*"});
    // The refused write still moves to Cerulean, which turns Revert off. The last step checks the
    // harder half: after an undo, a refused write must also leave the Redo entry alone, while a
    // successful one would drop it.
    QTest::newRow("a refused write pushes nothing")
        << list({"wA 11", "wB zz", "u", "wB zz"})
        << list({"11 o|Undo Write Pallet|Redo|R|*", "11 o|Undo Write Pallet|Redo|-|*",
                 "o o|Undo|Redo Write Pallet|-|", "o o|Undo|Redo Write Pallet|-|"});
    // The save marks the state after one step as clean. Undoing to zero steps is then a change,
    // since the file holds 11, and redoing one step is clean again. Revert stays on right after
    // "s", because it compares with the file as opened and not with the saved one.
    QTest::newRow("save in the middle, undo back across it")
        << list({"wA 11", "s", "wB 22", "u", "u", "r", "r", "u"})
        << list({"11 o|Undo Write Pallet|Redo|R|*", "11 o|Undo Write Pallet|Redo|R|",
                 "11 22|Undo Write Cerulean|Redo|R|*",
                 "11 o|Undo Write Pallet|Redo Write Cerulean|-|", "o o|Undo|Redo Write Pallet|-|*",
                 "11 o|Undo Write Pallet|Redo Write Cerulean|-|",
                 "11 22|Undo Write Cerulean|Redo|R|*",
                 "11 o|Undo Write Pallet|Redo Write Cerulean|-|"});
    // The file holds 11 in Pallet. After the undo, writing Cerulean drops the step that led to
    // that state, so no undo or redo can reach it. Back at zero steps the window must therefore
    // still show "*".
    QTest::newRow("the saved state is gone once writes branch off before it")
        << list({"wA 11", "s", "u", "wB 22", "u"})
        << list({"11 o|Undo Write Pallet|Redo|R|*", "11 o|Undo Write Pallet|Redo|R|",
                 "o o|Undo|Redo Write Pallet|-|*", "o 22|Undo Write Cerulean|Redo|R|*",
                 "o o|Undo|Redo Write Cerulean|-|*"});
}

void TestUndo::sequences()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, shown);
    // The loop below indexes "shown" by step number, so a row with too few entries has to stop
    // here.
    QCOMPARE(steps.size(), shown.size());

    // The same seed as the file below, so "original" is what the file held when it was opened.
    const QByteArray original = cartridge(1);
    const QString path = makeFile(QStringLiteral("seq.gb"), 1);
    open(path);
    QByteArray saved = original; // what the file should hold
    // What each page's fields should show: the texts typed last, or the slot's bytes after a
    // step that changed them; and what the table said the slots held before this step.
    QStringList fields[2];
    QByteArray before[2] = {slotBytes(original, SlotA), slotBytes(original, SlotB)};

    for (int i = 0; i < steps.size(); ++i) {
        const QString &step = steps[i];
        // Any letter other than "A" counts as Cerulean, so the steps may use only "A" and "B".
        const auto slotOf = [](QChar c) { return c == QLatin1Char('A') ? SlotA : SlotB; };
        if (step.startsWith(QLatin1Char('w'))) {
            const std::size_t slot = slotOf(step[1]);
            const QString text = step.mid(3);
            // Noted before the write, because the typed text stays in the fields whether the write
            // succeeds or is refused. Index 0 stands for Pallet and 1 for Cerulean, as in the page
            // loop below.
            fields[slot == SlotA ? 0 : 1] = QStringList(int(PaletteSlotSize), text);
            if (text == QLatin1String("zz")) {
                // Must come before write(), which does not return until the error box is answered.
                auto seen = recordMessageBox();
                write(slot, text);
                QVERIFY(seen->shown);
                QCOMPARE(seen->text, QStringLiteral("'$zz' is not a valid integer value."));
            } else {
                write(slot, text);
            }
        } else if (step == QLatin1String("u")) {
            form_->Undo1->trigger(); // does nothing while disabled
        } else if (step == QLatin1String("r")) {
            form_->Redo1->trigger();
        } else if (step.startsWith(QLatin1Char('v'))) {
            // Revert Palette acts on the current page, so the page is chosen first. The same goes
            // for a row where the page is already right: setting it again changes nothing.
            form_->PageControl1->setCurrentIndex(int(slotOf(step[1])) + 1);
            form_->RevertPalette1->trigger();
        } else if (step.startsWith(QLatin1Char('p'))) {
            form_->PageControl1->setCurrentIndex(
                step[1] == QLatin1Char('0') ? 0 : int(slotOf(step[1])) + 1);
        } else if (step == QLatin1String("s")) {
            auto seen = recordMessageBox();
            form_->Save1->trigger();
            QCOMPARE(seen->text, QStringLiteral("File saved!"));
            // Taken from the image after the save. The comparison at the end of each step then
            // proves that the save wrote exactly this, and that later steps leave the file alone.
            saved = imageBytes(app_->Image);
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }

        const QString where = QStringLiteral("after step %1 \"%2\"").arg(i + 1).arg(step);
        // split() keeps empty parts, so a line ending in "|" still gives five: "o o|Undo|Redo
        // Write Pallet|-|" has an empty fifth part, which means no unsaved changes.
        const QStringList parts = shown[i].split(QLatin1Char('|'));
        QCOMPARE(parts.size(), 5);
        const QStringList bytes = parts[0].split(QLatin1Char(' '));
        const QByteArray image = imageBytes(app_->Image);
        QVERIFY2(slotBytes(image, SlotA) == expectedSlot(bytes[0], original, SlotA),
                 qPrintable(where));
        QVERIFY2(slotBytes(image, SlotB) == expectedSlot(bytes[1], original, SlotB),
                 qPrintable(where));
        // Nothing else in the image moves.
        QByteArray rest = image;
        // Both slots are blanked in both copies, and the remainder must be equal. Each replacement
        // has the same length as what it replaces; otherwise the bytes behind it would shift and
        // the second offset would be wrong.
        QByteArray restOriginal = original;
        for (std::size_t slot : {SlotA, SlotB}) {
            rest.replace(int(PaletteSlots[slot].offset), int(PaletteSlotSize),
                         QByteArray(int(PaletteSlotSize), 0));
            restOriginal.replace(int(PaletteSlots[slot].offset), int(PaletteSlotSize),
                                 QByteArray(int(PaletteSlotSize), 0));
        }
        QVERIFY2(rest == restOriginal, qPrintable(where));

        QCOMPARE(form_->Undo1->text(), parts[1]);
        // The bare word means that the stack has nothing in that direction, so the action must be
        // disabled; with a step's name behind it, it must be enabled.
        QCOMPARE(form_->Undo1->isEnabled(), parts[1] != QLatin1String("Undo"));
        QCOMPARE(form_->Redo1->text(), parts[2]);
        QCOMPARE(form_->Redo1->isEnabled(), parts[2] != QLatin1String("Redo"));
        QVERIFY2(form_->RevertPalette1->isEnabled() == (parts[3] == QLatin1String("R")),
                 qPrintable(where));
        const bool unsaved = parts[4] == QLatin1String("*");
        QVERIFY2(form_->isModified() == unsaved, qPrintable(where));
        QCOMPARE(shownTitle(), unsaved ? QStringLiteral("Tintora*") : QStringLiteral("Tintora"));

        // A write leaves the texts as typed. Undo, redo and revert show the slot's bytes on the
        // page of each slot they changed, as Read From Rom would; the other page keeps its texts.
        for (int page = 0; page < 2; ++page) {
            const std::size_t slot = page == 0 ? SlotA : SlotB;
            const QByteArray now = expectedSlot(bytes[page], original, slot);
            // Only a slot whose bytes changed gets its fields refreshed. In the refused-write row,
            // the undo changes Pallet alone, so Cerulean must go on showing "zz". Writes are left
            // out, since their texts were noted above.
            if (!step.startsWith(QLatin1Char('w')) && now != before[page]) {
                fields[page].clear();
                // Two digits, padded and in capitals: 0x0C is expected as "0C". The cast to quint8
                // is needed because char may be signed, and a byte from 0x80 up would otherwise
                // become a negative number.
                for (char byte : now)
                    fields[page] << QStringLiteral("%1")
                                        .arg(quint8(byte), 2, 16, QLatin1Char('0'))
                                        .toUpper();
            }
            // Updated after each step, writes included, so the next step is compared with the
            // state right before it.
            before[page] = now;
            // From here to the end of the loop, "shown" is the page, and hides the list of
            // expected lines.
            PalettePage *shown = form_->PalettePages[slot];
            if (fields[page].isEmpty()) {
                // Never typed into: not built, or built by showing it, with empty fields.
                for (int i = 0; shown->isBuilt() && i < int(PaletteSlotSize); ++i)
                    QVERIFY2(shown->field(i)->text().isEmpty(), qPrintable(where));
                // Such a page may have no widgets yet, so the checks below, which read its fields
                // and label, must not run for it.
                continue;
            }
            for (int i = 0; i < int(PaletteSlotSize); ++i)
                QVERIFY2(shown->field(i)->text() == fields[page][i], qPrintable(where));
            // Only the refused write leaves colours that the slot does not hold.
            const bool refused = fields[page].constFirst() == QLatin1String("zz");
            QVERIFY2(shown->isNotWritten() == refused, qPrintable(where));
            // isVisibleTo(shown) asks whether the label would show if its page did. isVisible()
            // would be false for a page that is not the current one, and the check would fail for
            // Cerulean's label while Pallet is in front.
            QVERIFY2(shown->notWrittenLabel()->isVisibleTo(shown) == refused, qPrintable(where));
        }
        // The file changes only by a save.
        QVERIFY2(readFile(path) == saved, qPrintable(where));
    }
}

// Walks the window through clean, changed, saved and clean again, and checks at each point whether
// leaving the file asks a question. The cases depend on each other, since the undo stack carries
// over from one to the next.
void TestUndo::questionFollowsTheSavedState()
{
    const QString path = makeFile(QStringLiteral("ask.gb"), 2);
    open(path);
    write(SlotA, QStringLiteral("44"));

    // Undone back to the file: Exit asks nothing.
    form_->Undo1->trigger();
    QVERIFY(!form_->isModified());
    form_->Exit1->trigger();
    QVERIFY(!form_->isVisible());
    // Exit has closed the window, so it has to be brought back and be on screen before the next
    // case uses it.
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));

    // Redone away from it: asked again, and Cancel keeps the window and the write.
    form_->Redo1->trigger();
    auto asked = recordMessageBox(QStringLiteral("Cancel"));
    form_->Exit1->trigger();
    QVERIFY(asked->shown);
    QVERIFY(form_->isVisible());
    QCOMPARE(slotBytes(imageBytes(app_->Image), SlotA), QByteArray(8, char(0x44)));

    // Saved, written and undone back to the save: Open asks nothing either.
    auto saved = recordMessageBox();
    form_->Button1Click();
    QCOMPARE(saved->text, QStringLiteral("File saved!"));
    // The save marked the state with one step. This makes it two, and the undo returns to one, so
    // the image equals the file again.
    write(SlotB, QStringLiteral("55"));
    form_->Undo1->trigger();
    bool askedBeforeDialog = false;
    // Waits for any modal widget, not a particular type, because the test is about which one comes
    // first. A message box would be the unsaved question; the file dialog means nothing was asked.
    // Either is closed so that the call below can return.
    whenModal<QWidget>([&](QWidget *modal) {
        askedBeforeDialog = qobject_cast<QMessageBox *>(modal) != nullptr;
        modal->close();
    });
    form_->Button2Click();
    QVERIFY(!askedBeforeDialog);
}

void TestUndo::keysUndoAndRedo()
{
    open(makeFile(QStringLiteral("keys.gb"), 3));
    write(SlotA, QStringLiteral("66"));
    form_->activateWindow();
    // Shortcuts fire only in the active window, so key presses sent before this could be lost.
    QVERIFY(QTest::qWaitForWindowActive(form_));
    // The focus on the page's button, where it is after a click on "Write To Rom".
    form_->PalettePages[SlotA]->writeButton()->setFocus();

    // Takes the platform's first key binding for each action, so the test does not fix one set of
    // keys.
    const QKeySequence undo = QKeySequence::keyBindings(QKeySequence::Undo).value(0);
    const QKeySequence redo = QKeySequence::keyBindings(QKeySequence::Redo).value(0);
    QTest::keySequence(form_, undo);
    QCOMPARE(slotBytes(imageBytes(app_->Image), SlotA), slotBytes(cartridge(3), SlotA));
    QVERIFY(!form_->isModified());
    QTest::keySequence(form_, redo);
    QCOMPARE(slotBytes(imageBytes(app_->Image), SlotA), QByteArray(8, char(0x66)));
    QVERIFY(form_->isModified());
}

void TestUndo::openEmptiesTheStack()
{
    open(makeFile(QStringLiteral("one.gb"), 4));
    write(SlotA, QStringLiteral("12"));
    write(SlotB, QStringLiteral("34"));
    // Leaves one step to undo and one to redo, so the checks after opening show that both
    // directions are emptied.
    form_->Undo1->trigger();
    QVERIFY(form_->Redo1->isEnabled());

    const QString other = makeFile(QStringLiteral("two.gb"), 5);
    // Two modals come in a row: the question about the unsaved write, then the file dialog. Both
    // answers are armed first, and each waits for its own type of window.
    auto asked = recordMessageBox(QStringLiteral("Discard"));
    whenModal<QFileDialog>([other](QFileDialog *dialog) { typeFileName(dialog, other); }, 10000);
    form_->Button2Click();
    QVERIFY(asked->shown);
    QCOMPARE(form_->fileName(), other);
    QVERIFY(!form_->Undo1->isEnabled());
    QVERIFY(!form_->Redo1->isEnabled());
    QCOMPARE(form_->Undo1->text(), QStringLiteral("Undo"));
    QCOMPARE(form_->Redo1->text(), QStringLiteral("Redo"));
    QCOMPARE(form_->UndoStack->count(), 0);
    QVERIFY(!form_->isModified());
    QCOMPARE(shownTitle(), QStringLiteral("Tintora"));
    // On the page of the last write, but the new image holds what its file holds.
    QCOMPARE(form_->PageControl1->currentIndex(), int(SlotB) + 1);
    QVERIFY(!form_->RevertPalette1->isEnabled());
    QCOMPARE(imageBytes(app_->Image), cartridge(5));
}

// Pins down what a revert goes back to: the bytes read at the last open, which a save leaves alone
// and a new open replaces.
void TestUndo::revertGoesBackToTheFileAsOpened()
{
    // Before any file, no page offers it.
    for (int page = 0; page <= int(PaletteSlotCount); ++page) {
        form_->PageControl1->setCurrentIndex(page);
        QVERIFY(!form_->RevertPalette1->isEnabled());
    }

    const QString path = makeFile(QStringLiteral("revert.gb"), 6);
    open(path);
    write(SlotA, QStringLiteral("7a"));
    auto saved = recordMessageBox();
    form_->Button1Click();
    QCOMPARE(saved->text, QStringLiteral("File saved!"));

    // A save does not move the point a revert goes back to.
    QVERIFY(form_->RevertPalette1->isEnabled());
    form_->RevertPalette1->trigger();
    QCOMPARE(slotBytes(imageBytes(app_->Image), SlotA), slotBytes(cartridge(6), SlotA));
    // The file now holds 7A in this slot while the image is back to the first bytes, so going back
    // to the opened state is itself an unsaved change.
    QVERIFY(form_->isModified());
    QCOMPARE(form_->Undo1->text(), QStringLiteral("Undo Revert Pallet"));
    QVERIFY(!form_->RevertPalette1->isEnabled());

    // Opening the saved file moves it.
    auto discard = recordMessageBox(QStringLiteral("Discard"));
    whenModal<QFileDialog>([path](QFileDialog *dialog) { typeFileName(dialog, path); }, 10000);
    form_->Button2Click();
    QVERIFY(discard->shown);
    QCOMPARE(form_->fileName(), path);
    form_->PageControl1->setCurrentIndex(int(SlotA) + 1);
    // The same file is read again, now with the saved 7A in it. That becomes the new point to go
    // back to, so there is nothing to revert.
    QCOMPARE(slotBytes(imageBytes(app_->Image), SlotA), QByteArray(8, char(0x7A)));
    QVERIFY(!form_->RevertPalette1->isEnabled());
}

void TestUndo::appliedSlotsAreOneStep()
{
    open(makeFile(QStringLiteral("apply.gb"), 7));
    // All sixteen values differ, so swapped slots or a wrong byte order would show.
    const PaletteBytes first{1, 2, 3, 4, 5, 6, 7, 8};
    const PaletteBytes second{0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8};
    // RunCommand() returns true when the command went through. When the command fails it shows the
    // reason in a box and returns false, which the next test uses.
    QVERIFY(RunCommand(form_, [&] {
        form_->applySlotBytes(QStringLiteral("Import Palettes A&B.pal"),
                              {{SlotA, first}, {SlotB, second}});
    }));
    QCOMPARE(ReadPalette(app_->Image, PaletteSlots[SlotA]), first);
    QCOMPARE(ReadPalette(app_->Image, PaletteSlots[SlotB]), second);
    QCOMPARE(form_->UndoStack->count(), 1);
    // One "&" shows as itself, not as an accelerator.
    QCOMPARE(form_->Undo1->text(), QStringLiteral("Undo Import Palettes A&&B.pal"));
    QCOMPARE(form_->UndoStack->text(0), QStringLiteral("Import Palettes A&B.pal"));
    QVERIFY(form_->isModified());

    form_->Undo1->trigger();
    const QByteArray original = cartridge(7);
    // Compares the whole image, so the single undo has to restore both slots and must not have
    // touched anything else.
    QCOMPARE(imageBytes(app_->Image), original);
    QVERIFY(!form_->isModified());
    QCOMPARE(form_->Redo1->text(), QStringLiteral("Redo Import Palettes A&&B.pal"));
    form_->Redo1->trigger();
    QCOMPARE(ReadPalette(app_->Image, PaletteSlots[SlotA]), first);
    QCOMPARE(ReadPalette(app_->Image, PaletteSlots[SlotB]), second);
}

void TestUndo::appliedSlotsThatDoNotFitChangeNothing()
{
    // No image at all, then one too short for "Cerulean".
    auto none = recordMessageBox();
    // The box is shown inside RunCommand(), so its recorder is armed first. Nothing may reach the
    // undo stack when the command fails.
    QVERIFY(!RunCommand(form_, [&] { form_->applySlotBytes(QStringLiteral("X"), {{0, {}}}); }));
    QCOMPARE(none->text, QStringLiteral("No cartridge image is open."));
    QCOMPARE(form_->UndoStack->count(), 0);

    const QString path = dir_->filePath(QStringLiteral("short.gb"));
    // The file ends four bytes into Cerulean's slot, so the slot begins inside the image but does
    // not fit.
    QByteArray shortImage = cartridge(8).left(int(PaletteSlots[SlotB].offset) + 4);
    writeFile(path, shortImage);
    open(path);
    auto seen = recordMessageBox();
    QVERIFY(!RunCommand(form_, [&] {
        // Pallet is listed first on purpose of the check below: the image must equal the short
        // file in full, which fails if one slot is written before the next is found not to fit.
        form_->applySlotBytes(QStringLiteral("Import"), {{SlotA, {9, 9, 9, 9, 9, 9, 9, 9}},
                                                         {SlotB, {9, 9, 9, 9, 9, 9, 9, 9}}});
    }));
    QVERIFY(seen->shown);
    QVERIFY(seen->text.contains(QStringLiteral("Cerulean")));
    QCOMPARE(imageBytes(app_->Image), shortImage);
    QCOMPARE(form_->UndoStack->count(), 0);
    QVERIFY(!form_->isModified());
    // Revert Palette is not offered where the file has no such palette.
    form_->PageControl1->setCurrentIndex(int(SlotB) + 1);
    QVERIFY(!form_->RevertPalette1->isEnabled());
}

void TestUndo::saveAsDialog()
{
    const QString path = makeFile(QStringLiteral("dialog.gb"), 9);
    open(path);
    QString name, suffix, shownFilter, folder;
    QStringList filters, selected;
    // Starts as the opposite of the expected mode, so the comparison fails if the callback never
    // runs.
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    bool isTheMember = false;
    // Only copies values out while the dialog exists; they are compared afterwards. A failed
    // QCOMPARE in here would leave just the callback, and the dialog would stay open with
    // trigger() waiting for it.
    whenModal<QFileDialog>([&](QFileDialog *dialog) {
        name = dialog->objectName();
        isTheMember = form_->SaveAsDialog == dialog;
        filters = dialog->nameFilters();
        mode = dialog->acceptMode();
        suffix = dialog->defaultSuffix();
        folder = dialog->directory().absolutePath();
        selected = dialog->selectedFiles();
        // The combo box with this name belongs to Qt's own file dialog, not to a native one. Its
        // text is the filter without the pattern in the last parentheses, which is why it is
        // shorter than the entry in "filters".
        if (auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo")))
            shownFilter = types->currentText();
        dialog->reject();
    });
    form_->SaveAs1->trigger();
    QCOMPARE(name, QStringLiteral("SaveAsDialog"));
    QVERIFY(isTheMember);
    // The member points to the dialog only while it is open and must be null again once it has
    // closed.
    QCOMPARE(form_->SaveAsDialog, nullptr);
    QCOMPARE(mode, QFileDialog::AcceptSave);
    QCOMPARE(filters, QStringList{QStringLiteral("Game Boy Files(*.gb,*.gbc) (*.gb *.gbc)")});
    QCOMPARE(shownFilter, QStringLiteral("Game Boy Files(*.gb,*.gbc)"));
    QCOMPARE(suffix, QStringLiteral("gb"));
    QCOMPARE(folder, QDir(dir_->path()).absolutePath());
    QCOMPARE(selected, QStringList{path});
}

void TestUndo::saveAsWritesTheNewFile()
{
    const QString oldPath = makeFile(QStringLiteral("old.gb"), 10);
    open(oldPath);
    write(SlotA, QStringLiteral("a1"));

    const QString newPath = dir_->filePath(QStringLiteral("new.gbc"));
    auto saved = recordMessageBox();
    saveAsTyping(newPath);
    QCOMPARE(saved->text, QStringLiteral("File saved!"));
    QCOMPARE(readFile(newPath), imageBytes(app_->Image));
    QCOMPARE(slotBytes(readFile(newPath), SlotA), QByteArray(8, char(0xA1)));
    // The write was never saved to the old file, so that one still holds what it was made with;
    // only the new file has the A1 bytes.
    QCOMPARE(readFile(oldPath), cartridge(10));
    QCOMPARE(form_->fileName(), newPath);
    QCOMPARE(form_->Label6->text(), QStringLiteral("editing: ") + newPath);
    QVERIFY(!form_->isModified());
    QCOMPARE(shownTitle(), QStringLiteral("Tintora"));
    // The step is still there to undo; undoing it is now a change against the new file.
    QCOMPARE(form_->Undo1->text(), QStringLiteral("Undo Write Pallet"));

    // Save goes to the new file from now on.
    write(SlotB, QStringLiteral("b2"));
    auto again = recordMessageBox();
    form_->Save1->trigger();
    QCOMPARE(again->text, QStringLiteral("File saved!"));
    QCOMPARE(readFile(newPath), imageBytes(app_->Image));
    QCOMPARE(slotBytes(readFile(newPath), SlotB), QByteArray(8, char(0xB2)));
    QCOMPARE(readFile(oldPath), cartridge(10));
    // entryList() sorts by name, so "new.gbc" comes first. The exact list also shows that saving
    // leaves no extra file behind.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files),
             (QStringList{QStringLiteral("new.gbc"), QStringLiteral("old.gb")}));
}

void TestUndo::saveAsAddsTheDefaultSuffix_data()
{
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("suffix");
    QTest::newRow(".gb") << "plain.gb"
                         << "gb";
    QTest::newRow(".gbc") << "colour.gbc"
                          << "gbc";
    // The suffix is carried over as written: "LOUD.GBC" leads to "copy.GBC", not "copy.gbc". The
    // row after it covers a name with no suffix, where "gb" is used.
    QTest::newRow("upper case") << "LOUD.GBC"
                                << "GBC";
    QTest::newRow("none") << "bare"
                          << "gb";
}

void TestUndo::saveAsAddsTheDefaultSuffix()
{
    QFETCH(QString, opened);
    QFETCH(QString, suffix);
    open(makeFile(opened, 11));
    // The open file's own suffix is proposed.
    QString proposed;
    whenModal<QFileDialog>([&proposed](QFileDialog *dialog) {
        proposed = dialog->defaultSuffix();
        // Types a name without a suffix in the dialog's folder. For "colour.gbc" the file written
        // must be "copy.gbc", and no file called just "copy" may appear.
        typeFileName(dialog, QFileInfo(dialog->directory(), QStringLiteral("copy")).filePath());
    });
    auto saved = recordMessageBox();
    form_->SaveAs1->trigger();
    QCOMPARE(proposed, suffix);
    QCOMPARE(saved->text, QStringLiteral("File saved!"));
    const QString expected = dir_->filePath(QStringLiteral("copy.") + suffix);
    QCOMPARE(form_->fileName(), expected);
    QCOMPARE(readFile(expected), cartridge(11));
    QVERIFY(!QFile::exists(dir_->filePath(QStringLiteral("copy"))));
}

void TestUndo::saveAsCancelledChangesNothing()
{
    const QString path = makeFile(QStringLiteral("cancel.gb"), 12);
    open(path);
    write(SlotA, QStringLiteral("c3"));
    whenModal<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); });
    form_->SaveAs1->trigger();
    QCOMPARE(form_->fileName(), path);
    QCOMPARE(form_->Label6->text(), QStringLiteral("editing: ") + path);
    QVERIFY(form_->isModified());
    QCOMPARE(readFile(path), cartridge(12));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{QStringLiteral("cancel.gb")});
}

// A failed save must leave everything as it was: name, label, title, modified flag, undo step and
// the file on disk. The target lies in a folder that is never created, so writing it cannot
// succeed.
void TestUndo::saveAsFailureKeepsEverything()
{
    const QString path = makeFile(QStringLiteral("keep.gb"), 13);
    open(path);
    write(SlotA, QStringLiteral("d4"));
    const QString target = dir_->filePath(QStringLiteral("missing/target.gb"));

    auto seen = recordMessageBox();
    saveAsTyping(target);
    QVERIFY(seen->shown);
    QCOMPARE(seen->title, QStringLiteral("Tintora"));
    QCOMPARE(seen->icon, QMessageBox::Critical);
    QCOMPARE(seen->text, QStringLiteral("File not found."));
    QVERIFY(!QFile::exists(target));
    QCOMPARE(form_->fileName(), path);
    QCOMPARE(form_->Label6->text(), QStringLiteral("editing: ") + path);
    QVERIFY(form_->isModified());
    QCOMPARE(shownTitle(), QStringLiteral("Tintora*"));
    QCOMPARE(form_->Undo1->text(), QStringLiteral("Undo Write Pallet"));
    QCOMPARE(readFile(path), cartridge(13));

    // And Save still writes the file that is open.
    auto saved = recordMessageBox();
    // Proves that the failed target was not kept as the current name: this save has to reach the
    // first file.
    form_->Button1Click();
    QCOMPARE(saved->text, QStringLiteral("File saved!"));
    QCOMPARE(readFile(path), imageBytes(app_->Image));
    QVERIFY(!form_->isModified());
}

void TestUndo::saveAsOntoTheOpenFileIsSave()
{
    const QString path = makeFile(QStringLiteral("same.gb"), 14);
    open(path);
    write(SlotA, QStringLiteral("e5"));
    // The dialog asks before replacing a file; then it is the plain Save with its box.
    QStringList boxes;
    whenModal<QMessageBox>([&](QMessageBox *box) {
        boxes << box->text();
        box->button(QMessageBox::Yes)->click();
        // Armed only after Yes was clicked, so that it catches the box after the question and not
        // the question itself. The order in "boxes" is thus the order in which they appeared.
        whenModal<QMessageBox>([&](QMessageBox *next) {
            boxes << next->text();
            next->accept();
        });
    });
    whenModal<QFileDialog>([path](QFileDialog *dialog) { typeFileName(dialog, path); });
    form_->SaveAs1->trigger();
    QCOMPARE(boxes.size(), 2);
    QVERIFY2(boxes[0].contains(QStringLiteral("already exists")), qPrintable(boxes[0]));
    QCOMPARE(boxes[1], QStringLiteral("File saved!"));
    QCOMPARE(readFile(path), imageBytes(app_->Image));
    QCOMPARE(form_->fileName(), path);
    QVERIFY(!form_->isModified());
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{QStringLiteral("same.gb")});
}

// A canonical path is empty for a file that does not exist, so telling the two names apart that
// way would make them equal and send the save to the old path. The test therefore checks that the
// old file does not come back.
void TestUndo::saveAsAfterTheOpenFileIsGone()
{
    // Neither the old name nor the new one exists: they are still two files.
    const QString oldPath = makeFile(QStringLiteral("gone.gb"), 22);
    open(oldPath);
    write(SlotA, QStringLiteral("9d"));
    QVERIFY(QFile::remove(oldPath));
    const QString newPath = dir_->filePath(QStringLiteral("rescued.gb"));
    auto saved = recordMessageBox();
    saveAsTyping(newPath);
    QCOMPARE(saved->text, QStringLiteral("File saved!"));
    QCOMPARE(readFile(newPath), imageBytes(app_->Image));
    QVERIFY(!QFile::exists(oldPath));
    QCOMPARE(form_->fileName(), newPath);
    QVERIFY(!form_->isModified());
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{QStringLiteral("rescued.gb")});
}

void TestUndo::saveAsWithoutFileIsRefused()
{
    bool dialogShown = false;
    auto seen = std::make_shared<SeenBox>();
    // Catches whatever modal opens, so that a file dialog is noticed and closed instead of
    // blocking the test. Only a message box fills in the text, so the comparison below fails if
    // something else came.
    whenModal<QWidget>([&](QWidget *modal) {
        dialogShown = qobject_cast<QFileDialog *>(modal) != nullptr;
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            seen->text = box->text();
        modal->close();
    });
    form_->SaveAs1->trigger();
    QVERIFY(!dialogShown);
    QCOMPARE(seen->text, QStringLiteral("No cartridge image is open."));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void TestUndo::dropOpensTheFile()
{
    const QString path = makeFile(QStringLiteral("dropped.gbc"), 15);
    auto mime = urlsData({QUrl::fromLocalFile(path)});
    QVERIFY(dragEnter(form_, mime.get()));
    QVERIFY(drop(form_, mime.get()));
    // The drop is accepted at once but the file is opened from the event loop, so the name has to
    // be waited for. Once it is there, the checks after it can be made directly.
    QTRY_COMPARE(form_->fileName(), path);
    QCOMPARE(form_->Label6->text(), QStringLiteral("editing: ") + path);
    QCOMPARE(imageBytes(app_->Image), cartridge(15));
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TestUndo::dropOnAFieldOpensTheFile()
{
    const QString path = makeFile(QStringLiteral("field.gb"), 16);
    form_->PageControl1->setCurrentIndex(int(SlotA) + 1);
    QLineEdit *field = form_->PalettePages[SlotA]->field(0);
    // Set without pressing "Write To Rom", so the image and the undo stack are untouched and only
    // the page knows of the text. That alone must be enough for the question.
    field->setText(QStringLiteral("1F"));
    auto mime = urlsData({QUrl::fromLocalFile(path)});
    // A file URL comes with its path as text from most file managers.
    mime->setText(path);
    // The typed text was never written: asked first; the fields stay as they are.
    auto asked = recordMessageBox(QStringLiteral("Discard"));
    QVERIFY(dragEnter(field, mime.get()));
    QVERIFY(drop(field, mime.get()));
    QTRY_COMPARE(form_->fileName(), path);
    QCOMPARE(asked->text, QStringLiteral("Pallet has colours that are not written to the image. "
                                         "Discard them?"));
    QCOMPARE(field->text(), QStringLiteral("1F"));

    // Plain text still goes into the field.
    QMimeData text;
    text.setText(QStringLiteral("7C"));
    field->clear();
    QVERIFY(dragEnter(field, &text));
    QVERIFY(drop(field, &text));
    QCOMPARE(field->text(), QStringLiteral("7C"));
    QCOMPARE(form_->fileName(), path);
}

// "opens" tells whether the second file replaces the first, "saved" whether the first file
// receives the write before that.
void TestUndo::dropAsksAboutUnsavedWrites_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("saved");
    QTest::newRow("cancel") << "Cancel" << false << false;
    QTest::newRow("discard") << "Discard" << true << false;
    QTest::newRow("save") << "Save" << true << true;
}

void TestUndo::dropAsksAboutUnsavedWrites()
{
    QFETCH(QString, answer);
    QFETCH(bool, opens);
    QFETCH(bool, saved);

    const QString first = makeFile(QStringLiteral("first.gb"), 17);
    open(first);
    write(SlotA, QStringLiteral("f6"));
    // Kept before the drop, because after it the image may hold the second file, and the last
    // check still needs the bytes that a save should have written.
    const QByteArray written = imageBytes(app_->Image);
    const QString second = makeFile(QStringLiteral("second.gb"), 18);

    auto asked = recordMessageBox(answer);
    auto mime = urlsData({QUrl::fromLocalFile(second)});
    QVERIFY(dragEnter(form_, mime.get()));
    QVERIFY(drop(form_, mime.get()));
    QTRY_VERIFY(asked->shown);
    QVERIFY(asked->text.contains(QStringLiteral("first.gb")));
    if (opens) {
        QTRY_COMPARE(form_->fileName(), second);
        QCOMPARE(imageBytes(app_->Image), cartridge(18));
        QVERIFY(!form_->isModified());
        QVERIFY(!form_->Undo1->isEnabled());
    } else {
        // When nothing is expected to happen there is no condition to wait for; the event loop
        // runs for a moment so that a wrongly queued open would show.
        QTest::qWait(50);
        QCOMPARE(form_->fileName(), first);
        QCOMPARE(form_->Label6->text(), QStringLiteral("editing: ") + first);
        QCOMPARE(imageBytes(app_->Image), written);
        QVERIFY(form_->isModified());
        QCOMPARE(form_->Undo1->text(), QStringLiteral("Undo Write Pallet"));
    }
    // Only "Save" puts the write into the first file. After "Cancel" and "Discard" it must hold
    // the bytes it was made with.
    QCOMPARE(readFile(first), saved ? written : cartridge(17));
}

void TestUndo::dropRefused_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("folder") << "folder";
    QTest::newRow("two files") << "two files";
    QTest::newRow("text") << "text";
    QTest::newRow("remote address") << "remote";
    QTest::newRow("missing file") << "missing";
}

void TestUndo::dropRefused()
{
    QFETCH(QString, what);
    const QString a = makeFile(QStringLiteral("a.gb"), 19);
    const QString b = makeFile(QStringLiteral("b.gb"), 20);
    // A folder whose name ends like a cartridge file, so a check of the name alone would let it
    // through.
    const QString folder = dir_->filePath(QStringLiteral("folder.gb"));
    QVERIFY(QDir().mkpath(folder));

    std::unique_ptr<QMimeData> mime;
    if (what == QLatin1String("folder")) {
        mime = urlsData({QUrl::fromLocalFile(folder)});
    } else if (what == QLatin1String("two files")) {
        mime = urlsData({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    } else if (what == QLatin1String("text")) {
        mime = std::make_unique<QMimeData>();
        // The path of a real file, but as text without a URL: text alone must not open anything.
        mime->setText(a);
    } else if (what == QLatin1String("remote")) {
        mime = urlsData({QUrl(QStringLiteral("https://example.org/a.gb"))});
    } else {
        mime = urlsData({QUrl::fromLocalFile(dir_->filePath(QStringLiteral("none.gb")))});
    }
    QVERIFY(!dragEnter(form_, mime.get()));
    // A drop that comes all the same does nothing.
    QVERIFY(!drop(form_, mime.get()));
    QTest::qWait(50);
    QCOMPARE(form_->fileName(), QString());
    QVERIFY(app_->Image.bytes.empty());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

// What a drag source proposes and allows; a file is always taken as a copy, even when the
// source proposes Move (a file manager does while Shift is held), and refused where it cannot
// be one.
void TestUndo::dropIsACopy_data()
{
    // Actions and modifiers travel as int because Qt Test columns need a registered type; the test
    // turns them back into flags.
    QTest::addColumn<int>("allowed");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("proposed");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("answer"); // to the unsaved question the drop brings
    const int copyMove = Qt::CopyAction | Qt::MoveAction;
    QTest::newRow("copy proposed")
        << copyMove << int(Qt::NoModifier) << int(Qt::CopyAction) << true << "Discard";
    QTest::newRow("move proposed")
        << copyMove << int(Qt::ShiftModifier) << int(Qt::MoveAction) << true << "Discard";
    QTest::newRow("move proposed, question cancelled")
        << copyMove << int(Qt::ShiftModifier) << int(Qt::MoveAction) << true << "Cancel";
    QTest::newRow("link proposed")
        << (copyMove | Qt::LinkAction) << int(Qt::ControlModifier | Qt::ShiftModifier)
        << int(Qt::LinkAction) << true << "Discard";
    QTest::newRow("move only") << int(Qt::MoveAction) << int(Qt::ShiftModifier)
                               << int(Qt::MoveAction) << false << "";
}

void TestUndo::dropIsACopy()
{
    QFETCH(int, allowed);
    QFETCH(int, modifiers);
    QFETCH(int, proposed);
    QFETCH(bool, taken);
    QFETCH(QString, answer);
    const QString first = makeFile(QStringLiteral("first.gb"), 23);
    const QString second = makeFile(QStringLiteral("second.gb"), 24);
    open(first);
    write(SlotA, QStringLiteral("e1"));
    auto mime = urlsData({QUrl::fromLocalFile(second)});
    const auto actions = Qt::DropActions(allowed);
    const auto keys = Qt::KeyboardModifiers(modifiers);
    // Over the window and over a palette field, which hands files to the window.
    QWidget *field = form_->PalettePages[SlotA]->field(0);
    // The cast gives both entries the type QWidget *, without which the braced list has no common
    // type.
    for (QWidget *over : {static_cast<QWidget *>(form_), field}) {
        const QPoint at = over->mapTo(form_, over->rect().center());
        QDragEnterEvent enter(at, actions, mime.get(), Qt::LeftButton, keys);
        // Checked before the event is sent, since handling it may change the action. It confirms
        // that Qt derives the proposal the row names from the allowed actions and the keys, for
        // example Move from Shift.
        QCOMPARE(int(enter.proposedAction()), proposed);
        QApplication::sendEvent(form_->windowHandle(), &enter);
        QDragMoveEvent move(at + QPoint(1, 0), actions, mime.get(), Qt::LeftButton, keys);
        QApplication::sendEvent(form_->windowHandle(), &move);
        QCOMPARE(enter.isAccepted(), taken);
        QCOMPARE(move.isAccepted(), taken);
        if (taken) {
            // Copy must be set even where Move was proposed. A source that is told Move may remove
            // its original after the drop, and here that is the user's file.
            QCOMPARE(enter.dropAction(), Qt::CopyAction);
            QCOMPARE(move.dropAction(), Qt::CopyAction);
        }
    }
    // A box is expected only when the drop is taken; the write above makes the image unsaved, so
    // the question has to come then.
    std::shared_ptr<SeenBox> asked = taken ? recordMessageBox(answer) : nullptr;
    QDropEvent drop(form_->rect().center(), actions, mime.get(), Qt::LeftButton, keys);
    QApplication::sendEvent(form_->windowHandle(), &drop);
    QCOMPARE(drop.isAccepted(), taken);
    if (!taken) {
        QTest::qWait(50);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(form_->fileName(), first);
        return;
    }
    // Told Copy before the question is even asked, whatever its answer.
    QCOMPARE(drop.dropAction(), Qt::CopyAction);
    QTRY_VERIFY(asked->shown);
    QTRY_COMPARE(form_->fileName(), answer == QLatin1String("Cancel") ? first : second);
    // The dropped file must still be there whatever was proposed and answered.
    QVERIFY(QFile::exists(second));
}

void TestUndo::dropWhileADialogIsOpenDoesNothing()
{
    const QString path = makeFile(QStringLiteral("modal.gb"), 21);
    auto mime = urlsData({QUrl::fromLocalFile(path)});
    // A drag that came in before the dialog opened, and one that starts while it is open.
    QVERIFY(dragEnter(form_, mime.get()));
    // All three start as true, so the test also fails if the dialog never opens and the callback
    // does not run.
    bool droppedEarlier = true, entered = true, dropped = true;
    whenModal<QFileDialog>([&](QFileDialog *dialog) {
        droppedEarlier = drop(form_, mime.get());
        entered = dragEnter(form_, mime.get());
        dropped = drop(form_, mime.get());
        // Give a queued open every chance to run while the dialog is still up.
        QTest::qWait(50);
        dialog->reject();
    });
    // No file is open, so there is no unsaved question and the file dialog comes up directly. The
    // wait after it gives a drop that was only put off until the dialog closed the chance to show
    // itself.
    form_->Button2Click();
    QTest::qWait(50);
    QVERIFY(!droppedEarlier);
    QVERIFY(!entered);
    QVERIFY(!dropped);
    QCOMPARE(form_->fileName(), QString());
    QVERIFY(app_->Image.bytes.empty());
}

// Supplies main() with the application object the widgets need. The moc output is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestUndo)
#include "test_undo.moc"
