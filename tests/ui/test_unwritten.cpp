/*
 * Drives the real main window through Qt Test to check two separate kinds of pending work: texts
 * in a palette page's fields that the image does not hold, and image changes that the file does
 * not hold. The usual path is a generated cartridge file, openFile(), edits in page fields, the
 * page's write button, then a menu action, with the marker label, undo stack, image bytes and
 * message boxes compared afterwards. Modal boxes and dialogs block the call that opens them, so
 * their answers are armed before the action that triggers them. The window fixture is started and
 * stopped around each test row, so no row depends on another.
 */
#include "AppWindows.h"
#include "ColorSwatch.h"
#include "ModalDriver.h"
#include "MultiRowPageControl.h"
#include "PalettePage.h"
#include "TestFiles.h"
#include "Unit1.h"
#include "Unit2.h"
#include "WindowFixture.h"
#include "palette.h"
#include "palette_file.h"

#include <QAction>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <QUrl>
#include <QWindow>

namespace {

// 512 KiB, used both for the generated files and for the copies taken of the open image, so the
// two can be compared whole.
constexpr int ImageSize = 0x80000;

// The pages the cases work on.
constexpr std::size_t Routes = 0;
constexpr std::size_t Pallet = 1;
constexpr std::size_t Pewter = 3;
constexpr std::size_t Cerulean = 4;

// Makes a predictable image in which byte i is i * 5 + i / 64 + seed, cut to eight bits: with seed
// 1, byte 0 is 1 and byte 64 is 320 + 1 + 1 = 322, stored as 66. Neighbouring bytes differ by 5 or
// 6, so a slot filled with one repeated value can never match the pattern by chance. Seeds 1 apart
// differ at every offset.
QByteArray cartridge(char seed)
{
    // The buffer starts with indeterminate contents, so the loop has to set every byte.
    QByteArray bytes(ImageSize, Qt::Uninitialized);
    for (int i = 0; i < ImageSize; ++i)
        bytes[i] = static_cast<char>((i * 5 + (i >> 6) + seed) & 0xFF);
    return bytes;
}

// Gives the spelling a refreshed field is expected to show: two upper-case digits with a leading
// zero, so byte 10 becomes "0A".
QStringList hexTexts(const PaletteBytes &bytes)
{
    QStringList texts;
    for (std::uint8_t byte : bytes)
        texts << QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    return texts;
}

// The message boxes shown in a row, in order.
struct Boxes {
    // The six lists run in parallel: entry n of each belongs to the n-th box. A box without a
    // default or escape button still adds an empty string, which keeps them aligned.
    QStringList names;
    QStringList texts;
    QStringList titles;
    QList<QStringList> buttons;
    QStringList defaults;
    QStringList escapes;
};

// Answers the next boxes with `answers` in turn (an empty one: the default button). Each box
// after the first is waited for FollowMs only, so a box that should not come is seen missing.
constexpr int FollowMs = 500;

// Handles one box per call and re-arms itself with the rest of the answers, so the list's length
// is the number of boxes that can be answered. The records are held by shared pointer because a
// watcher can still be waiting after the caller has moved on.
void answerBoxes(const std::shared_ptr<Boxes> &seen, const QStringList &answers,
                 int timeoutMs = 5000)
{
    // Ends the recursion: after the last answer no further watcher is armed.
    if (answers.isEmpty())
        return;
    whenModal<QMessageBox>(
        [seen, answers](QMessageBox *box) {
            seen->names << box->objectName();
            seen->texts << box->text();
            seen->titles << box->windowTitle();
            QStringList buttons;
            QAbstractButton *chosen = nullptr;
            for (QAbstractButton *button : box->buttons()) {
                buttons << button->text();
                if (button->text() == answers.constFirst())
                    chosen = button;
            }
            // Button order differs between platforms, so the texts are sorted before they are
            // compared.
            buttons.sort();
            seen->buttons << buttons;
            seen->defaults << (box->defaultButton() ? box->defaultButton()->text() : QString());
            seen->escapes << (box->escapeButton() ? box->escapeButton()->text() : QString());
            // The next watcher must be armed before the click below, because the click closes this
            // box and the code that showed it may open the next one straight away.
            answerBoxes(seen, answers.mid(1), FollowMs);
            // An answer that matches no button text, such as the empty one, falls back to the
            // default button, and to the first button if there is no default.
            if (!chosen)
                chosen = box->defaultButton() ? box->defaultButton() : box->buttons().value(0);
            chosen->click();
        },
        timeoutMs);
}

// Lets a follower that found nothing run out.
void letFollowersEnd()
{
    // 600 ms outlasts the 500 ms a follower waits, so it has given up before the box count is
    // compared or the next row starts.
    QTest::qWait(FollowMs + 100);
}

// The caller keeps ownership: drag and drop events hold just a plain pointer to this data, so it
// must outlive them.
std::unique_ptr<QMimeData> fileDrag(const QString &path)
{
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls({QUrl::fromLocalFile(path)});
    return mime;
}

} // namespace

class TestUnwritten : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around each test function and, for the data-driven ones,
    // around each row.
    void init();
    void cleanup();

    void leavingAsksAboutUnwrittenColours_data();
    void leavingAsksAboutUnwrittenColours();
    void questionNamesThePages_data();
    void questionNamesThePages();
    void markerFollowsWritesReadsAndRefreshes();
    void plainSaveDoesNotAsk();

    void imageChangesShowOnTheChangedBuiltPages_data();
    void imageChangesShowOnTheChangedBuiltPages();
    void writeThatChangesNothingIsNoStep();

private:
    QString makeFile(const QString &name, char seed);
    PalettePage *page(std::size_t k) { return form_->PalettePages[k]; }
    void fill(std::size_t k, const QString &text);
    // Asks whether the label would show if its page were shown, so the answer also holds for pages
    // on tabs that are not current.
    bool marked(std::size_t k) { return page(k)->notWrittenLabel()->isVisibleTo(page(k)); }

    // Holds the windows and the temporary folder; the three pointers below are borrowed from it
    // and fetched again by each init().
    WindowFixture windows_;
    AppWindows *app_ = nullptr;
    QTemporaryDir *dir_ = nullptr;
    TForm1 *form_ = nullptr;
};

void TestUnwritten::init()
{
    // Has to come first, since the pointers below are read from what it sets up.
    windows_.start();
    app_ = windows_.app.get();
    dir_ = windows_.dir.get();
    form_ = windows_.form;
}

void TestUnwritten::cleanup()
{
    windows_.stop();
}

QString TestUnwritten::makeFile(const QString &name, char seed)
{
    return windows_.makeFile(name, cartridge(seed));
}

// Puts the same text into all the fields of a page with setText(), so the tab need not be current.
// The page counts as built afterwards, which the isBuilt() checks further down rely on.
void TestUnwritten::fill(std::size_t k, const QString &text)
{
    for (int i = 0; i < int(PaletteSlotSize); ++i)
        page(k)->field(i)->setText(text);
}

// Each edit way, each way of leaving the image, each answer. An unsaved write on another page is
// pending too, so the unsaved question must come second, and only after Discard.
void TestUnwritten::leavingAsksAboutUnwrittenColours_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("leave");
    QTest::addColumn<QString>("answer");
    // 3 edits x 4 ways to leave x 2 answers give 24 rows, named like "paste, drop, Cancel".
    for (const char *edit : {"typed", "Set", "paste"})
        for (const char *leave : {"Exit", "close", "Open", "drop"})
            for (const char *answer : {"Discard", "Cancel"})
                QTest::addRow("%s, %s, %s", edit, leave, answer)
                    << QString::fromLatin1(edit) << QString::fromLatin1(leave)
                    << QString::fromLatin1(answer);
}

void TestUnwritten::leavingAsksAboutUnwrittenColours()
{
    QFETCH(QString, edit);
    QFETCH(QString, leave);
    QFETCH(QString, answer);
    const QString first = makeFile(QStringLiteral("first.gb"), 1);
    const QString second = makeFile(QStringLiteral("second.gb"), 2);
    QVERIFY(form_->openFile(first));
    // Routes is written to the image but not saved, which sets up the unsaved question while
    // leaving no marker on that page.
    fill(Routes, QStringLiteral("44"));
    page(Routes)->writeButton()->click();
    QVERIFY(form_->isModified());
    QVERIFY(!marked(Routes));

    // Tab indexes are one higher than page indexes, so Pewter, page 3, is tab 4. Its tab must be
    // current because the row sends real keys and clicks to its widgets.
    form_->PageControl1->setCurrentIndex(int(Pewter) + 1);
    QLineEdit *low = page(Pewter)->field(0);
    QLineEdit *high = page(Pewter)->field(1);
    if (edit == QLatin1String("typed")) {
        QTest::keyClicks(low, QStringLiteral("AA"));
        QTest::keyClicks(high, QStringLiteral("2A"));
    } else if (edit == QLatin1String("Set")) {
        // These channels give the same two bytes as the typed row: reduced to five bits they are
        // 10, 21 and 10, and 10 + 21 * 32 + 10 * 1024 = 0x2AAA, stored low byte first as AA 2A.
        app_->Form2->SetChannels(80, 168, 80);
        QTest::mouseClick(page(Pewter)->setButton(0), Qt::LeftButton);
    } else {
        QApplication::clipboard()->setText(QStringLiteral("AA"));
        low->setFocus();
        QTest::keyClick(low, Qt::Key_V, Qt::ControlModifier);
        QApplication::clipboard()->setText(QStringLiteral("2A"));
        high->setFocus();
        QTest::keyClick(high, Qt::Key_V, Qt::ControlModifier);
    }
    const QStringList texts = {low->text(), high->text()};
    QCOMPARE(texts, (QStringList{QStringLiteral("AA"), QStringLiteral("2A")}));
    QVERIFY(page(Pewter)->isNotWritten());
    QVERIFY(marked(Pewter));
    // A deep copy of the image, so that the Cancel rows can show that not a byte moved.
    const QByteArray image(reinterpret_cast<const char *>(app_->Image.bytes.data()), ImageSize);

    // Discard, then the unsaved question, answered Discard too; Cancel ends it at once.
    const bool discard = answer == QLatin1String("Discard");
    auto seen = std::make_shared<Boxes>();
    // The second answer is armed in the Cancel rows too: if the unsaved question wrongly followed,
    // it would be recorded and the count below would be 2 instead of 1.
    answerBoxes(seen, {answer, QStringLiteral("Discard")});
    bool dialogShown = false;
    std::shared_ptr<bool> stopDialogWatch;
    if (leave == QLatin1String("Open"))
        stopDialogWatch = whenModal<QFileDialog>([&dialogShown, second](QFileDialog *dialog) {
            dialogShown = true;
            typeFileName(dialog, second);
        });
    if (leave == QLatin1String("Exit")) {
        form_->Exit1->trigger();
    } else if (leave == QLatin1String("close")) {
        form_->close();
    } else if (leave == QLatin1String("Open")) {
        form_->Open1->trigger();
    } else {
        auto mime = fileDrag(second);
        const QPoint at = form_->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        // The events go to the native window handle, so they take Qt's own route from window to
        // widget. The enter event must come first, because Qt picks the widget that receives the
        // drop from it.
        QApplication::sendEvent(form_->windowHandle(), &enter);
        QDropEvent drop(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form_->windowHandle(), &drop);
        QVERIFY(drop.isAccepted());
        // Polled because the question need not be up yet when sendEvent() returns with the drop
        // accepted.
        QTRY_VERIFY(!seen->texts.isEmpty());
    }
    letFollowersEnd();
    QCOMPARE(seen->texts.size(), discard ? 2 : 1);

    QCOMPARE(seen->names.constFirst(), QStringLiteral("UnwrittenColoursBox"));
    QCOMPARE(seen->titles.constFirst(), QStringLiteral("Tintora"));
    QCOMPARE(seen->texts.constFirst(),
             QStringLiteral("Pewter has colours that are not written to the image. Discard them?"));
    QCOMPARE(seen->buttons.constFirst(),
             (QStringList{QStringLiteral("Cancel"), QStringLiteral("Discard")}));
    QCOMPARE(seen->defaults.constFirst(), QStringLiteral("Cancel"));
    QCOMPARE(seen->escapes.constFirst(), QStringLiteral("Cancel"));
    if (discard)
        QCOMPARE(seen->names.value(1), QStringLiteral("UnsavedChangesBox"));

    // The fields stay as they were either way: Open leaves them as they are.
    QCOMPARE((QStringList{low->text(), high->text()}), texts);
    const bool leaves = leave == QLatin1String("Exit") || leave == QLatin1String("close");
    if (!discard) {
        QVERIFY(form_->isVisible());
        QVERIFY(!dialogShown);
        if (stopDialogWatch) {
            // It refers to this row's dialogShown: let it end before the row does.
            *stopDialogWatch = true;
            QTest::qWait(30);
        }
        QCOMPARE(form_->fileName(), first);
        QVERIFY(form_->isModified());
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(app_->Image.bytes.data()), ImageSize),
                 image);
        QVERIFY(marked(Pewter));
        return;
    }
    // After Discard, Exit and close take the window away, while Open and drop keep it and go on to
    // load the second file.
    QCOMPARE(form_->isVisible(), !leaves);
    if (!leaves) {
        QCOMPARE(dialogShown, leave == QLatin1String("Open"));
        QTRY_COMPARE(form_->fileName(), second);
        QVERIFY(!form_->isModified());
        // Still not in the image now open.
        QVERIFY(marked(Pewter));
    }
    // The 44s written to Routes were in memory alone, so the file on disk still holds the original
    // pattern.
    QCOMPARE(readFile(first), cartridge(1));
}

// The pages are named in page order, not in the order they were edited: {4, 3} gives "Pewter and
// Cerulean". Up to three are named; from four on just the number is given. The verb follows the
// count, "has" for one and "have" for more.
void TestUnwritten::questionNamesThePages_data()
{
    QTest::addColumn<QList<int>>("pages");
    QTest::addColumn<QString>("who");
    QTest::newRow("one") << QList<int>{3} << "Pewter has";
    QTest::newRow("two") << QList<int>{4, 3} << "Pewter and Cerulean have";
    QTest::newRow("three") << QList<int>{11, 0, 3} << "Routes, Pewter and Saffron City have";
    QTest::newRow("four") << QList<int>{0, 1, 2, 3} << "4 pages have";
    QTest::newRow("all twelve") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}
                                << "12 pages have";
}

void TestUnwritten::questionNamesThePages()
{
    QFETCH(QList<int>, pages);
    QFETCH(QString, who);
    QVERIFY(form_->openFile(makeFile(QStringLiteral("names.gb"), 3)));
    for (int k : pages)
        fill(std::size_t(k), QStringLiteral("5"));
    // Built but untouched, and written: neither is named.
    page(5)->ensureBuilt();
    // Page 7 serves as the written page except in the row that wants all twelve pending, where
    // writing it would take it off the list.
    if (!pages.contains(7)) {
        fill(7, QStringLiteral("07"));
        page(7)->writeButton()->click();
    }
    auto seen = std::make_shared<Boxes>();
    // One answer is enough: Cancel at this question ends the exit, although the write to page 7
    // has also left the image unsaved.
    answerBoxes(seen, {QStringLiteral("Cancel")});
    form_->Exit1->trigger();
    QCOMPARE(seen->texts,
             QStringList{who + QStringLiteral(" colours that are not written to the image. "
                                              "Discard them?")});
    QVERIFY(form_->isVisible());
}

// Takes one page through typing, writing, reading, a refused write and Undo, each step starting
// from the state the one before left. The marker compares the fields with the open image; it is
// not a flag that an edit merely sets.
void TestUnwritten::markerFollowsWritesReadsAndRefreshes()
{
    // Typed before any image is open: nothing can hold them.
    fill(Pallet, QStringLiteral("12"));
    QVERIFY(marked(Pallet));

    const QString path = makeFile(QStringLiteral("marker.gb"), 4);
    QVERIFY(form_->openFile(path));
    QVERIFY(marked(Pallet));
    page(Pallet)->writeButton()->click();
    QVERIFY(!marked(Pallet));
    QVERIFY(!page(Pallet)->isNotWritten());

    // Typed away and back to what the slot holds, in other spellings.
    page(Pallet)->field(2)->setText(QStringLiteral("13"));
    QVERIFY(marked(Pallet));
    // "012" and "12" are the same hexadecimal value, so the comparison is by byte and not by
    // spelling.
    page(Pallet)->field(2)->setText(QStringLiteral("012"));
    QVERIFY(!marked(Pallet));

    // Read From Rom after typing.
    page(Pallet)->field(0)->setText(QStringLiteral("zz"));
    QVERIFY(marked(Pallet));
    page(Pallet)->readButton()->click();
    QVERIFY(!marked(Pallet));
    QCOMPARE(page(Pallet)->field(0)->text(), QStringLiteral("12"));

    // A refused write keeps it; the refresh after Undo takes it away.
    page(Pallet)->field(0)->setText(QStringLiteral("zz"));
    // Armed before the click, because the error box blocks inside it.
    auto error = recordMessageBox();
    page(Pallet)->writeButton()->click();
    QCOMPARE(error->text, QStringLiteral("'$zz' is not a valid integer value."));
    QVERIFY(marked(Pallet));
    // Undoes the earlier write of the 12s, as the refused write added no step. The slot's bytes
    // change, so the page is refreshed and the unreadable "zz" goes with it.
    form_->Undo1->trigger();
    QVERIFY(!marked(Pallet));
    QCOMPARE(page(Pallet)->field(0)->text(),
             hexTexts(ReadPalette(app_->Image, PaletteSlots[Pallet])).constFirst());

    // Opening another image leaves the texts; the marker says whether that image holds them.
    const QByteArray other = cartridge(5);
    // Types in advance what the next image holds at Pewter's slot. The cast to quint8 keeps bytes
    // from 0x80 up from being formatted as negative numbers. With seeds 4 and 5 every byte
    // differs, so the marker must show until the other file is open.
    for (int i = 0; i < int(PaletteSlotSize); ++i)
        page(Pewter)->field(i)->setText(QStringLiteral("%1").arg(
            quint8(other[int(PaletteSlots[Pewter].offset) + i]), 2, 16, QLatin1Char('0')));
    QVERIFY(marked(Pewter));
    QVERIFY(form_->openFile(makeFile(QStringLiteral("other.gb"), 5)));
    QVERIFY(!marked(Pewter));
    // Pallet shows the first image's bytes but was not typed into since its refresh.
    QVERIFY(!marked(Pallet));
    // The text is compared with the first cartridge, seed 4, which shows that opening a file does
    // not refill the fields.
    QCOMPARE(
        page(Pallet)->field(0)->text(),
        QStringLiteral("%1")
            .arg(quint8(cartridge(4)[int(PaletteSlots[Pallet].offset)]), 2, 16, QLatin1Char('0'))
            .toUpper());
}

// Saving keeps the program open and loses no typed text, so the one box expected is the
// confirmation. The second armed answer is there to record an extra one.
void TestUnwritten::plainSaveDoesNotAsk()
{
    const QString path = makeFile(QStringLiteral("save.gb"), 6);
    QVERIFY(form_->openFile(path));
    fill(Pallet, QStringLiteral("21"));
    page(Pallet)->writeButton()->click();
    fill(Pewter, QStringLiteral("AB"));
    QVERIFY(marked(Pewter));
    auto seen = std::make_shared<Boxes>();
    answerBoxes(seen, {QString(), QString()});
    form_->Save1->trigger();
    letFollowersEnd();
    QCOMPARE(seen->texts, QStringList{QStringLiteral("File saved!")});
    QVERIFY(marked(Pewter));
    // Pallet's eight bytes reached the file, while Pewter's texts stay pending on their page.
    QCOMPARE(readFile(path).mid(int(PaletteSlots[Pallet].offset), 8), QByteArray(8, char(0x21)));
}

// What an image change shows: on Pallet (built, its slot changed), on Pewter (built, typed into,
// its slot not changed) and on Cerulean (its slot changed, never built).
void TestUnwritten::imageChangesShowOnTheChangedBuiltPages_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("Undo") << "undo";
    QTest::newRow("Redo") << "redo";
    QTest::newRow("Revert Palette") << "revert";
    QTest::newRow("Import Palettes") << "import";
}

// The undo stack holds two steps before each change: Cerulean's bytes at the bottom, then Pallet's
// 6B write. Each branch leaves in `shown` the bytes that Pallet's slot and fields must both hold
// at the end.
void TestUnwritten::imageChangesShowOnTheChangedBuiltPages()
{
    QFETCH(QString, change);
    QVERIFY(form_->openFile(makeFile(QStringLiteral("change.gb"), 7)));
    const PaletteBytes opened = ReadPalette(app_->Image, PaletteSlots[Pallet]);
    // Cerulean's slot gets a write of its own before, without its page being built.
    form_->applySlotBytes(QStringLiteral("Set Cerulean"), {{Cerulean, {1, 2, 3, 4, 5, 6, 7, 8}}});
    fill(Pallet, QStringLiteral("6B"));
    page(Pallet)->writeButton()->click();
    fill(Pewter, QStringLiteral("3"));
    QVERIFY(marked(Pewter));
    QVERIFY(!page(Cerulean)->isBuilt());

    PaletteBytes shown{};
    if (change == QLatin1String("undo")) {
        // Pallet's write is the top step, so one Undo brings back the bytes it had when the file
        // was opened.
        form_->Undo1->trigger();
        shown = opened;
    } else if (change == QLatin1String("redo")) {
        form_->Undo1->trigger();
        form_->Undo1->trigger();
        // Typed after both steps are undone, so that a refresh of Pallet would be noticed: the
        // first Redo must leave these texts alone and the second must replace them.
        fill(Pallet, QStringLiteral("0"));
        form_->Redo1->trigger();
        // Redo of Cerulean's step moves no byte of Pallet's slot: its texts stay.
        QCOMPARE(page(Pallet)->field(0)->text(), QStringLiteral("0"));
        QVERIFY(marked(Pallet));
        form_->Redo1->trigger();
        shown.fill(0x6B);
    } else if (change == QLatin1String("revert")) {
        // Pallet's tab is made current first, so that Revert Palette works on it.
        form_->PageControl1->setCurrentIndex(int(Pallet) + 1);
        form_->RevertPalette1->trigger();
        shown = opened;
    } else {
        PaletteWords words = ReadPaletteWords(app_->Image);
        // A page has four words of two bytes, so word 1 of Pallet is bytes 2 and 3 of its slot.
        // Words are stored low byte first, which turns 0x1234 into 34 12; the other six bytes stay
        // 6B.
        words[Pallet * 4 + 1] = 0x1234;
        words[Cerulean * 4] = 0x0777;
        const QString file = dir_->filePath(QStringLiteral("in.json"));
        const std::string text = PaletteFormatFor(".json").write(words);
        writeFile(file, QByteArray::fromStdString(text));
        whenModal<QFileDialog>([file](QFileDialog *dialog) { typeFileName(dialog, file); });
        form_->ImportPalettes1->trigger();
        // The import has to be a single step on top of the stack, although it changes the slots of
        // two pages.
        QCOMPARE(form_->UndoStack->undoText(), QStringLiteral("Import Palettes"));
        shown.fill(0x6B);
        shown[2] = 0x34;
        shown[3] = 0x12;
    }
    // The image is checked before the fields, so a failure tells a wrong change from a missed
    // refresh.
    QCOMPARE(ReadPalette(app_->Image, PaletteSlots[Pallet]), shown);
    QStringList texts;
    for (int i = 0; i < int(PaletteSlotSize); ++i)
        texts << page(Pallet)->field(i)->text();
    QCOMPARE(texts, hexTexts(shown));
    QVERIFY(!marked(Pallet));
    QVERIFY(page(Pallet)->swatch(1)->color().has_value());
    // Untouched slot, untouched page; the refresh builds no page.
    for (int i = 0; i < int(PaletteSlotSize); ++i)
        QCOMPARE(page(Pewter)->field(i)->text(), QStringLiteral("3"));
    QVERIFY(marked(Pewter));
    QVERIFY(!page(Cerulean)->isBuilt());
    // Checks all the pages, since a refresh that went through every slot could build pages nobody
    // has opened.
    for (std::size_t k = 0; k < PaletteSlotCount; ++k)
        QCOMPARE(page(k)->isBuilt(), k == Pallet || k == Pewter);
}

// Whether a write adds an undo step depends on the bytes it would change, not on the button having
// been used. Three cases are tried: a page just read, a write repeated after saving, and an import
// of the current palettes.
void TestUnwritten::writeThatChangesNothingIsNoStep()
{
    const QString path = makeFile(QStringLiteral("same.gb"), 8);
    QVERIFY(form_->openFile(path));
    form_->PageControl1->setCurrentIndex(int(Pallet) + 1);
    page(Pallet)->readButton()->click();
    // Other spellings of the same bytes, too.
    page(Pallet)->field(0)->setText(page(Pallet)->field(0)->text().toLower());
    // Leading zeros do not alter the value: a field showing "9F" would become "009F" and still
    // mean the same byte.
    page(Pallet)->field(1)->setText(QStringLiteral("00") + page(Pallet)->field(1)->text());
    QVERIFY(!marked(Pallet));
    page(Pallet)->writeButton()->click();
    QCOMPARE(form_->UndoStack->count(), 0);
    QVERIFY(!form_->isModified());
    QCOMPARE(form_->windowHandle()->title(), QStringLiteral("Tintora"));
    QVERIFY(!form_->Undo1->isEnabled());

    // After a real write and a save, the same write again leaves the clean state alone.
    fill(Pallet, QStringLiteral("5D"));
    page(Pallet)->writeButton()->click();
    QCOMPARE(form_->UndoStack->count(), 1);
    auto saved = recordMessageBox();
    form_->Save1->trigger();
    QCOMPARE(saved->text, QStringLiteral("File saved!"));
    page(Pallet)->field(3)->setText(QStringLiteral("5d"));
    QVERIFY(!marked(Pallet));
    page(Pallet)->writeButton()->click();
    // A second step here would move the stack off its saved position and make the file count as
    // modified again.
    QCOMPARE(form_->UndoStack->count(), 1);
    QVERIFY(!form_->isModified());

    // An import of what the image holds is no step either (JSON keeps every bit of a word).
    const QString file = dir_->filePath(QStringLiteral("same.json"));
    // The file is made from the image as it is now, so the import reads back exactly the words
    // already there.
    writeFile(file, QByteArray::fromStdString(
                        PaletteFormatFor(".json").write(ReadPaletteWords(app_->Image))));
    whenModal<QFileDialog>([file](QFileDialog *dialog) { typeFileName(dialog, file); });
    form_->ImportPalettes1->trigger();
    QCOMPARE(form_->UndoStack->count(), 1);
    QVERIFY(!form_->isModified());

    // Exit asks nothing about an identical image.
    auto none = std::make_shared<Boxes>();
    // The short timeout matters: with the default of 5000 ms this watcher would still be waiting
    // when letFollowersEnd() returns.
    answerBoxes(none, {QString()}, FollowMs);
    form_->Exit1->trigger();
    QVERIFY(!form_->isVisible());
    letFollowersEnd();
    QVERIFY(none->texts.isEmpty());
}

// Supplies main() with a QApplication. The moc output is included below because the Q_OBJECT class
// is declared in this source file and not in a header.
QTEST_MAIN(TestUnwritten)
#include "test_unwritten.moc"
