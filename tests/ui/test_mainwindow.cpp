/*
 * Drives the program's windows through Qt Test and checks the visible state, the cartridge image
 * in memory and the files on disk against each other. Every test function, and every data row,
 * starts with new windows and a new temporary folder. A call that opens a dialog or message box
 * does not return until it is closed, so a test first arms helpers that will answer the boxes,
 * then makes the call, then reads what the helpers recorded. Test files come from a byte formula,
 * which lets the expected contents be computed again and compared whole. The usual path is to open
 * such a file, write one value into all eight fields of the first palette, then save, exit or open
 * another file.
 */
#include "AppWindows.h"
#include "CommandRunner.h"
#include "ModalDriver.h"
#include "MultiRowPageControl.h"
#include "PalettePage.h"
#include "TestFiles.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "palette.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

namespace {

// Compared letter for letter, odd spelling included, both at start and after an Open that was
// cancelled before any file was loaded.
const QString NoFileNote = QStringLiteral(
    "***Note: You Have Not Picked A File To Edit And Any Thing You Do Will Not Work***");

// Builds repeatable contents, so a test can call it again with the same arguments instead of
// keeping a copy. With seed 1, byte 0 is 1, byte 1 is 8 and byte 256 is (1792 + 1 + 1) & 0xFF = 2,
// so each 256-byte block differs from the one before. Two neighbouring seeds differ at every
// position. Size 0 gives an empty array.
QByteArray cartridge(int size, char seed)
{
    // The array starts without defined contents, which is fine because the loop sets every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + (i >> 8) + seed) & 0xFF);
    return bytes;
}

// Picks `path` in the Open dialog once it is up; `beforeLoad` runs when the dialog accepts,
// before the program reads the file.
void chooseInOpenDialog(const QString &path, std::function<void()> beforeLoad = {})
{
    // The callback runs after this function has returned, so it holds copies of the path and of
    // the function; a captured reference to the parameter would dangle by then.
    whenModal<QFileDialog>([path, beforeLoad](QFileDialog *dialog) {
        // An empty function is skipped. Hooking `accepted` lets a test delete a file after the
        // dialog has agreed that it exists but before the program reads it; deleting it earlier
        // would make an existing-file dialog refuse the name.
        if (beforeLoad)
            QObject::connect(dialog, &QDialog::accepted, dialog, beforeLoad,
                             Qt::SingleShotConnection);
        typeFileName(dialog, path);
    });
}

// Must be called before the action that opens the dialog, since that action does not return while
// the dialog is up.
void cancelOpenDialog()
{
    whenModal<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); });
}

// A message box as it was shown, with what the plain SeenBox leaves out.
struct AskedBox {
    // Stays false when no box came up in time; the other members then keep their defaults.
    bool shown = false;
    QString text;
    QStringList buttons;
    // Empty when the box has no default button; the same holds for the escape button below.
    QString defaultButton;
    QString escapeButton;
    Qt::TextFormat format = Qt::AutoText;
    // Null until this box has been seen, and also afterwards if no follow-ups were asked for.
    // Tests therefore check `shown` first and only then read through `next`.
    std::shared_ptr<AskedBox> next; // the box that came after it, if any
};

// Records the next message box and presses `press`; then records (and closes with its default
// button) up to `more` boxes that follow, each looked for within `followMs`.
std::shared_ptr<AskedBox> answerBox(const QString &press, int more = 1, int followMs = 300,
                                    int timeoutMs = 5000)
{
    // Shared between the caller and the callback, so the record outlives whichever of them
    // finishes first, even if no box ever appears.
    auto asked = std::make_shared<AskedBox>();
    whenModal<QMessageBox>(
        [asked, press, more, followMs](QMessageBox *box) {
            asked->shown = true;
            asked->text = box->text();
            asked->format = box->textFormat();
            // Read while the box is still up, as the click at the end closes it.
            if (box->defaultButton())
                asked->defaultButton = box->defaultButton()->text();
            if (box->escapeButton())
                asked->escapeButton = box->escapeButton()->text();
            // Starts from the default button and lets a matching caption replace it. An empty
            // `press` matches no captioned button, so it means "take the default"; a caption the
            // box does not have ends the same way.
            QAbstractButton *chosen = box->defaultButton();
            for (QAbstractButton *button : box->buttons()) {
                asked->buttons << button->text();
                if (button->text() == press)
                    chosen = button;
            }
            // Reached when there is neither a default button nor a match; the first button then
            // closes the box, so the program under test does not hang.
            if (!chosen)
                chosen = box->buttons().value(0);
            // Armed before the click, so it is already looking when the program goes on to its
            // next box. With `more` = 1 this calls itself once with 0, which ends the chain, and
            // that recorder gives up after `followMs` instead of the longer first limit.
            if (more > 0)
                asked->next = answerBox(QString(), more - 1, followMs, followMs);
            chosen->click();
        },
        timeoutMs);
    return asked;
}

// Lets a follow-up recorder that found nothing run out, so it cannot take a later test's box.
void letFollowUpsEnd()
{
    // Must stay longer than the follow-up limit: the recorders here give up after 300 ms, so 400
    // ms outlasts them. Raising `followMs` in a test means raising this too.
    QTest::qWait(400);
}

} // namespace

// Qt Test finds the private slots by itself. `init` and `cleanup` run around each test and each
// data row, and a slot ending in `_data` supplies the rows for the slot of the same name without
// that ending.
class TestMainWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void startsWithTheFirstPageAndTheNote();
    void windowIsFixedWithoutMaximise();
    void firstPageLayout();
    void menuItems();
    void noShortcutsAnywhere();
    void errorBoxText_data();
    void errorBoxText();

    void openShowsTheFileInTheStatusLine();
    void openFromMenuAndButtonAreTheSame();
    void openCancelledChangesNothing();
    void openDialogOffersCartridgeFiles();
    void fileHandedOverOpensLikeTheDialog();
    void openFailureKeepsStatusAndFile();
    void saveWritesTheImageAndConfirms();
    void saveWithoutFileIsRefused();
    void pathsWithSpacesAndAccentsWork();
    void saveFailureShowsNoConfirmation();
    void unsavedChangesAreAskedFor_data();
    void unsavedChangesAreAskedFor();
    void openAsksBeforeDroppingChanges();
    void saveAsksBeforeOverwritingAChangeOnDisk_data();
    void saveAsksBeforeOverwritingAChangeOnDisk();
    void saveReportsADeletedFileOrAFolderFirst_data();
    void saveReportsADeletedFileOrAFolderFirst();
    void failedSaveFromTheQuestionKeepsWindowAndWrites_data();
    void failedSaveFromTheQuestionKeepsWindowAndWrites();
    void discardThenOpenLeavesNothingUnsaved();
    void userTextsShowAsPlainText();
    void emptyFileIsTooShortForAPalette();

private:
    void openFile(const QString &path);
    void writeFirstPalette(const QString &text = QStringLiteral("1F"));

    // Replaced for every run, so unsaved writes or an open file cannot leak from one test into the
    // next.
    std::unique_ptr<AppWindows> app_;
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestMainWindow::init()
{
    // A failed check in here makes Qt Test skip the test itself, so tests can rely on an existing
    // folder and a window that is on screen.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    app_ = std::make_unique<AppWindows>();
    app_->Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(app_->Form1));
}

void TestMainWindow::cleanup()
{
    // The windows go first, while the folder holding their open file still exists. Left to the
    // destructor, the order would be the reverse, because members are destroyed from the last
    // declared to the first.
    app_.reset();
    dir_.reset();
}

// Opens a file by way of the dialog and expects success. It must be called with nothing unsaved,
// or the program would first ask a question that nobody here answers. A failed check leaves only
// this helper: the test is marked as failed but its remaining lines still run.
void TestMainWindow::openFile(const QString &path)
{
    chooseInOpenDialog(path);
    app_->Form1->Button2Click();
    QCOMPARE(app_->Form1->Label6->text(), QStringLiteral("editing: ") + path);
}

// Puts the same hexadecimal text into all eight fields and presses the page's write button, so
// "a5" becomes eight bytes of 0xA5. The write changes the image in memory and marks the window as
// modified; the file stays as it is until a save. A test that expects an error must arm a recorder
// first.
void TestMainWindow::writeFirstPalette(const QString &text)
{
    PalettePage *page = app_->Form1->PalettePages[0];
    for (int i = 0; i < 8; ++i)
        page->field(i)->setText(text);
    page->writeButton()->click();
}

void TestMainWindow::startsWithTheFirstPageAndTheNote()
{
    TForm1 *form = app_->Form1;
    QCOMPARE(form->objectName(), QStringLiteral("Form1"));
    // The title marks unsaved writes the platform's way; nothing is unsaved at start.
    QCOMPARE(form->windowTitle(), QStringLiteral("Tintora[*]"));
    // Qt replaces the [*] mark with an asterisk while the window is modified and with nothing
    // otherwise, so the native title has no trace of it here.
    QCOMPARE(form->windowHandle()->title(), QStringLiteral("Tintora"));
    QVERIFY(!form->isWindowModified());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(!app_->Form2->isVisible());
    QVERIFY(!app_->AboutBox->isVisible());

    // Thirteen captions in tab order, compared exactly, including their spelling and the leading
    // space of the last one.
    const QStringList captions = {QStringLiteral("Open And Save(Start Here)"),
                                  QStringLiteral("Routes"),
                                  QStringLiteral("Pallet"),
                                  QStringLiteral("Viridian"),
                                  QStringLiteral("Pewter"),
                                  QStringLiteral("Cerulean"),
                                  QStringLiteral("Lavender"),
                                  QStringLiteral("Vermillion"),
                                  QStringLiteral("Celadon"),
                                  QStringLiteral("Fuschia"),
                                  QStringLiteral("Cinnibar"),
                                  QStringLiteral("Indigo"),
                                  QStringLiteral(" Saffron City")};
    MultiRowPageControl *pages = form->PageControl1;
    QCOMPARE(pages->objectName(), QStringLiteral("PageControl1"));
    // Checked before the loop: a failed QCOMPARE leaves the test, so the loop cannot ask for tabs
    // that do not exist.
    QCOMPARE(pages->count(), captions.size());
    for (int i = 0; i < captions.size(); ++i)
        QCOMPARE(pages->tabText(i), captions[i]);
    // Object names do not follow tab order: the first tab is the sheet numbered 13.
    QCOMPARE(pages->widget(0)->objectName(), QStringLiteral("TabSheet13"));
    QCOMPARE(pages->currentIndex(), 0);
    // The thirteen tabs must wrap onto more than one row instead of scrolling.
    QVERIFY(pages->rowCount() > 1);
    QCOMPARE(form->Label6->text(), NoFileNote);
    QVERIFY(form->Label6->isVisible());
}

void TestMainWindow::windowIsFixedWithoutMaximise()
{
    TForm1 *form = app_->Form1;
    QCOMPARE(form->PageControl1->size(), QSize(529, 289));
    QCOMPARE(form->centralWidget(), form->PageControl1);
    // Equal minimum and maximum sizes are what fixes the window; the resize further down is
    // clamped to them.
    QCOMPARE(form->minimumSize(), form->maximumSize());
    QCOMPARE(form->pos(), QPoint(196, 113));
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!form->windowIcon().isNull());

    // Asking for a bigger window changes nothing.
    form->resize(800, 600);
    QCOMPARE(form->PageControl1->size(), QSize(529, 289));
    QCOMPARE(form->size(), form->minimumSize());
}

void TestMainWindow::firstPageLayout()
{
    TForm1 *form = app_->Form1;
    QCOMPARE(form->Button2->parentWidget(), form->TabSheet13);
    QCOMPARE(form->Button2->objectName(), QStringLiteral("Button2"));
    QCOMPARE(form->Button2->text(), QStringLiteral("Open Rom"));
    QCOMPARE(form->Button2->geometry(), QRect(8, 10, 75, 25));
    QCOMPARE(form->Button1->objectName(), QStringLiteral("Button1"));
    QCOMPARE(form->Button1->text(), QStringLiteral("Save Rom"));
    QCOMPARE(form->Button1->geometry(), QRect(8, 90, 75, 25));
    QCOMPARE(form->Label6->objectName(), QStringLiteral("Label6"));
    QCOMPARE(form->Label6->pos(), QPoint(8, 56));
    // A lower bound, unlike the exact geometry of the two buttons, so the label may be wider.
    QVERIFY(form->Label6->width() >= 404);
}

void TestMainWindow::menuItems()
{
    TForm1 *form = app_->Form1;
    QCOMPARE(form->MainMenu1->objectName(), QStringLiteral("MainMenu1"));
    const QList<QAction *> menus = form->MainMenu1->actions();
    // Guards the indexed accesses that follow; with fewer menus the test ends here.
    QCOMPARE(menus.size(), 4);
    QCOMPARE(menus[0]->text(), QStringLiteral("File"));
    QCOMPARE(menus[0]->menu()->objectName(), QStringLiteral("File1"));
    QCOMPARE(menus[1]->text(), QStringLiteral("Edit"));
    QCOMPARE(menus[1]->menu(), form->EditMenu1);
    QCOMPARE(menus[2]->text(), QStringLiteral("View"));
    QCOMPARE(menus[2]->menu()->objectName(), QStringLiteral("View1"));
    QCOMPARE(menus[3]->text(), QStringLiteral("Help"));
    QCOMPARE(menus[3]->menu()->objectName(), QStringLiteral("Help1"));

    struct Row {
        const char *name;
        const char *caption; // empty for a separator
        // Zero or above is an index into ImageList1.
        int icon;
    };
    // icon -1: a separator; -2: an item without an icon.
    const Row fileRows[] = {{"Open1", "Open", 4},
                            {"Save1", "Save", 1},
                            {"SaveAs1", "Save As...", -2},
                            {"ImportPalettes1", "Import Palettes...", -2},
                            {"ExportPalettes1", "Export Palettes...", -2},
                            {"ExportPatch1", "Export Patch...", -2},
                            {"N1", "", -1},
                            {"ShowColordlg1", "Show Color Form", 0},
                            {"N4", "", -1},
                            {"Exit1", "Exit", 3}};
    const QList<QAction *> items = form->File1->actions();
    // Must hold before the loop, which uses one index for both the menu items and the table rows.
    QCOMPARE(items.size(), int(std::size(fileRows)));
    // The File rows use icons 0, 1, 3 and 4, and About uses 2, so all five are accounted for.
    QCOMPARE(form->ImageList1.size(), 5);
    for (int i = 0; i < items.size(); ++i) {
        const Row &row = fileRows[i];
        QCOMPARE(items[i]->objectName(), QLatin1String(row.name));
        QCOMPARE(items[i]->isSeparator(), row.icon == -1);
        if (row.icon == -1)
            continue;
        QCOMPARE(items[i]->text(), QLatin1String(row.caption));
        if (row.icon == -2) {
            QVERIFY2(items[i]->icon().isNull(), row.name);
            continue;
        }
        QVERIFY2(!items[i]->icon().isNull(), row.name);
        // Copies of a QIcon share one cache key, so equal keys prove that the item carries the
        // very icon from the list, without comparing pixels.
        QCOMPARE(items[i]->icon().cacheKey(), form->ImageList1[row.icon].cacheKey());
    }
    const QList<QAction *> editItems = form->EditMenu1->actions();
    QCOMPARE(editItems,
             (QList<QAction *>{form->Undo1, form->Redo1, form->N2, form->RevertPalette1}));
    QCOMPARE(form->Undo1->text(), QStringLiteral("Undo"));
    QCOMPARE(form->Redo1->text(), QStringLiteral("Redo"));
    QVERIFY(form->N2->isSeparator());
    QCOMPARE(form->RevertPalette1->text(), QStringLiteral("Revert Palette"));
    // No file is open and nothing has been written, so there is nothing to undo, redo or revert.
    // The separator is exempt, as its enabled state means nothing to the user.
    for (QAction *action : editItems)
        QVERIFY2(!action->isEnabled() || action->isSeparator(), qPrintable(action->objectName()));
    QCOMPARE(form->Help1->actions().size(), 1);
    QCOMPARE(form->About1->text(), QStringLiteral("About"));
    QCOMPARE(form->About1->icon().cacheKey(), form->ImageList1[2].cacheKey());
    for (const QIcon &icon : form->ImageList1)
        QCOMPARE(icon.pixmap(16, 16).size(), QSize(16, 16));
}

void TestMainWindow::noShortcutsAnywhere()
{
    TForm1 *form = app_->Form1;
    // The menu's own items, and every button of the window's pages (the file dialog's
    // standard keys are Qt's, not ours). Undo and Redo alone have the platform's keys.
    QList<QAction *> actions = form->File1->actions() + form->EditMenu1->actions() +
                               form->View1->actions() + form->Help1->actions();
    actions += form->MainMenu1->actions();
    // Ten File items, four Edit items, one Help item and the four menu titles make 19, which
    // leaves five for View. A new menu item has to be counted here, which also brings it under the
    // checks below.
    QCOMPARE(actions.size(), 24);
    for (QAction *action : actions) {
        if (action == form->Undo1 || action == form->Redo1)
            continue;
        QVERIFY2(action->shortcut().isEmpty(), qPrintable(action->objectName()));
        // In Qt an ampersand in a caption marks a mnemonic, which is a key of its own even where
        // no shortcut is set.
        QVERIFY2(!action->text().contains(QLatin1Char('&')), qPrintable(action->text()));
    }
    // Every page as it is once shown.
    for (PalettePage *page : form->PalettePages)
        page->ensureBuilt();
    QCOMPARE(form->Undo1->shortcuts(), QKeySequence::keyBindings(QKeySequence::Undo));
    QCOMPARE(form->Redo1->shortcuts(), QKeySequence::keyBindings(QKeySequence::Redo));
    // Without this, the comparison above would also pass on a platform where both lists are empty.
    QVERIFY(!form->Undo1->shortcuts().isEmpty());
    QVERIFY(!form->Redo1->shortcuts().isEmpty());
    // No other action anywhere in the window has a key.
    for (QAction *action : form->findChildren<QAction *>()) {
        if (action != form->Undo1 && action != form->Redo1)
            QVERIFY2(action->shortcuts().isEmpty(), qPrintable(action->objectName()));
    }
    const auto buttons = form->PageControl1->findChildren<QAbstractButton *>();
    // Buttons exist only on pages that have been built, hence the ensureBuilt calls above. The
    // lower bound keeps the loop from passing merely because it found few or no buttons.
    QVERIFY(buttons.size() > 80);
    for (QAbstractButton *button : buttons) {
        QVERIFY2(button->shortcut().isEmpty(), qPrintable(button->text()));
        QVERIFY2(!button->text().contains(QLatin1Char('&')), qPrintable(button->text()));
    }
}

void TestMainWindow::errorBoxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("adds a full stop") << "File not found"
                                      << "File not found.";
    QTest::newRow("keeps one") << "Stopped."
                               << "Stopped.";
    QTest::newRow("quoted text") << "'$' is not a valid integer value"
                                 << "'$' is not a valid integer value.";
}

void TestMainWindow::errorBoxText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    // Checks the text function alone first, so a failure here points at the wording and not at the
    // box. A full stop is added just when the text does not already end in one.
    QCOMPARE(ErrorBoxText(message), shown);

    // And the real box, through the shared command runner.
    auto seen = recordMessageBox();
    // The command throws, and RunCommand turns that into the error box and a false result instead
    // of letting the exception through. The recorder is armed beforehand because RunCommand does
    // not return until the box is closed.
    const bool finished =
        RunCommand(app_->Form1, [&] { throw std::runtime_error(message.toStdString()); });
    QVERIFY(!finished);
    QVERIFY(seen->shown);
    QCOMPARE(seen->title, QStringLiteral("Tintora"));
    QCOMPARE(seen->icon, QMessageBox::Critical);
    QCOMPARE(seen->text, shown);
}

void TestMainWindow::openShowsTheFileInTheStatusLine()
{
    const QString path = dir_->filePath(QStringLiteral("first.gb"));
    writeFile(path, cartridge(0x80000, 1));
    openFile(path);
    QCOMPARE(app_->Form1->fileName(), path);
    // 0x80000 is 524288 bytes, enough to hold the first palette, which needs 468584. Tests that
    // write a palette successfully use this size; the smaller files serve for opening alone.
    QCOMPARE(app_->Image.length, 0x80000);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(app_->Image.bytes.data()),
                        int(app_->Image.bytes.size())),
             cartridge(0x80000, 1));

    // A second open replaces image and status line.
    const QString second = dir_->filePath(QStringLiteral("second.gbc"));
    writeFile(second, cartridge(100, 2));
    openFile(second);
    // The second file is shorter than the first, so this would fail if bytes of the old image
    // stayed behind.
    QCOMPARE(app_->Image.length, 100);
}

void TestMainWindow::openFromMenuAndButtonAreTheSame()
{
    const QString path = dir_->filePath(QStringLiteral("menu.gb"));
    writeFile(path, cartridge(64, 3));
    chooseInOpenDialog(path);
    // Goes through the menu action, while the second half presses the real button, so both
    // connections are exercised and not just the slot.
    app_->Form1->Open1->trigger();
    QCOMPARE(app_->Form1->Label6->text(), QStringLiteral("editing: ") + path);

    const QString other = dir_->filePath(QStringLiteral("button.gb"));
    writeFile(other, cartridge(32, 4));
    chooseInOpenDialog(other);
    QTest::mouseClick(app_->Form1->Button2, Qt::LeftButton);
    QCOMPARE(app_->Form1->Label6->text(), QStringLiteral("editing: ") + other);
    QCOMPARE(app_->Image.length, 32);
}

void TestMainWindow::openCancelledChangesNothing()
{
    // Before any file: still the note, nothing loaded, no error box.
    cancelOpenDialog();
    app_->Form1->Button2Click();
    QCOMPARE(app_->Form1->Label6->text(), NoFileNote);
    QVERIFY(app_->Image.bytes.empty());

    // With a file and a write not yet saved: the write stays.
    const QString path = dir_->filePath(QStringLiteral("keep.gb"));
    writeFile(path, cartridge(0x80000, 5));
    openFile(path);
    writeFirstPalette();
    QVERIFY(app_->Form1->isModified());
    // Both helpers are armed before the one call that needs them: the question about unsaved
    // changes comes first, the file dialog second.
    auto asked = recordMessageBox(QStringLiteral("Discard"));
    cancelOpenDialog();
    app_->Form1->Button2Click();
    QVERIFY(asked->shown);
    // Pressing Discard takes effect only once another file is really opened. As the dialog was
    // cancelled, the written byte, the modified mark and the file name all remain.
    QCOMPARE(app_->Image.bytes[PaletteSlots[0].offset], 0x1F);
    QVERIFY(app_->Form1->isModified());
    QCOMPARE(app_->Form1->Label6->text(), QStringLiteral("editing: ") + path);
}

void TestMainWindow::openDialogOffersCartridgeFiles()
{
    QString name;
    QStringList filters;
    QString shown;
    // Starts as a different mode from the expected one, so the last check cannot pass unless the
    // callback ran.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    bool isTheMember = false;
    // Capturing by reference works here because Button2Click returns after the dialog has closed,
    // while these locals still exist.
    whenModal<QFileDialog>([&](QFileDialog *dialog) {
        name = dialog->objectName();
        isTheMember = app_->Form1->OpenDialog == dialog;
        filters = dialog->nameFilters();
        mode = dialog->fileMode();
        // This combo box belongs to Qt's own dialog widget. If it is not found, `shown` stays
        // empty and the comparison below fails.
        if (auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo")))
            shown = types->currentText();
        dialog->reject();
    });
    app_->Form1->Button2Click();
    QCOMPARE(name, QStringLiteral("OpenDialog"));
    QVERIFY(isTheMember);
    // The member points to the dialog while it is up and is null again afterwards, so code that
    // uses it has to expect null.
    QCOMPARE(app_->Form1->OpenDialog, nullptr);
    // The last pair of brackets holds the patterns that Qt filters by; the first pair is part of
    // the visible name, which is what the combo box shows.
    QCOMPARE(filters, QStringList{QStringLiteral("Game Boy Files(*.gb,*.gbc) (*.gb *.gbc)")});
    QCOMPARE(shown, QStringLiteral("Game Boy Files(*.gb,*.gbc)"));
    QCOMPARE(mode, QFileDialog::ExistingFile);
}

void TestMainWindow::fileHandedOverOpensLikeTheDialog()
{
    const QString path = dir_->filePath(QStringLiteral("handed.gbc"));
    writeFile(path, cartridge(300, 13));
    // Calls the window's own openFile, which needs no dialog and reports success as a bool, and
    // not the helper of the same name in this class.
    QVERIFY(app_->Form1->openFile(path));
    QCOMPARE(app_->Form1->Label6->text(), QStringLiteral("editing: ") + path);
    QCOMPARE(app_->Form1->fileName(), path);
    QCOMPARE(app_->Image.length, 300);

    auto seen = recordMessageBox();
    QVERIFY(!app_->Form1->openFile(dir_->filePath(QStringLiteral("missing.gb"))));
    QCOMPARE(seen->text, QStringLiteral("File not found."));
    // A failed open leaves the earlier file in place: name and length still belong to the 300-byte
    // image.
    QCOMPARE(app_->Form1->fileName(), path);
    QCOMPARE(app_->Image.length, 300);
}

void TestMainWindow::openFailureKeepsStatusAndFile()
{
    const QString good = dir_->filePath(QStringLiteral("good.gb"));
    writeFile(good, cartridge(0x80000, 6));
    openFile(good);

    // The chosen file vanishes before it is read.
    const QString doomed = dir_->filePath(QStringLiteral("doomed.gb"));
    writeFile(doomed, cartridge(10, 7));
    auto seen = recordMessageBox();
    // The file has to exist when its name is typed and be gone when the program reads it, which is
    // why it is removed at the moment the dialog accepts.
    chooseInOpenDialog(doomed, [doomed] { QFile::remove(doomed); });
    app_->Form1->Button2Click();
    QVERIFY(seen->shown);
    QCOMPARE(seen->title, QStringLiteral("Tintora"));
    QCOMPARE(seen->icon, QMessageBox::Critical);
    QCOMPARE(seen->text, QStringLiteral("File not found."));
    QCOMPARE(app_->Form1->Label6->text(), QStringLiteral("editing: ") + good);
    QCOMPARE(app_->Image.length, 0x80000);

    // Save still goes to the file that was loaded, not the one that failed.
    auto saved = recordMessageBox();
    // Nothing has been changed since the file was loaded, yet Save still writes and confirms. Had
    // the failed name been kept, this would recreate the deleted file.
    app_->Form1->Button1Click();
    QCOMPARE(saved->text, QStringLiteral("File saved!"));
    QVERIFY(!QFile::exists(doomed));
    QCOMPARE(readFile(good), cartridge(0x80000, 6));
}

void TestMainWindow::saveWritesTheImageAndConfirms()
{
    const QString path = dir_->filePath(QStringLiteral("save.gb"));
    writeFile(path, cartridge(0x80000, 8));
    openFile(path);
    writeFirstPalette(QStringLiteral("a5"));

    auto seen = recordMessageBox();
    QTest::mouseClick(app_->Form1->Button1, Qt::LeftButton);
    QVERIFY(seen->shown);
    QCOMPARE(seen->text, QStringLiteral("File saved!"));
    QCOMPARE(seen->title, QStringLiteral("Info"));
    QCOMPARE(seen->icon, QMessageBox::Information);
    QCOMPARE(seen->buttons, QStringList{QStringLiteral("OK")});
    QVERIFY(!app_->Form1->isModified());

    // Expected contents are the original formula with eight bytes replaced. Comparing the whole
    // file also catches a save that alters anything outside the palette.
    QByteArray expected = cartridge(0x80000, 8);
    for (int i = 0; i < 8; ++i)
        expected[int(PaletteSlots[0].offset) + i] = char(0xA5);
    QCOMPARE(readFile(path), expected);

    // File > Save does the same.
    auto again = recordMessageBox();
    app_->Form1->Save1->trigger();
    QCOMPARE(again->text, QStringLiteral("File saved!"));
    QCOMPARE(readFile(path), expected);
}

void TestMainWindow::pathsWithSpacesAndAccentsWork()
{
    const QString folder = dir_->filePath(QStringLiteral("Paletten für Ärger"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/café ñ 日本.gbc");
    writeFile(path, cartridge(0x80000, 15));
    openFile(path);
    writeFirstPalette(QStringLiteral("5e"));
    auto seen = recordMessageBox();
    app_->Form1->Button1Click();
    QCOMPARE(seen->text, QStringLiteral("File saved!"));
    QCOMPARE(readFile(path)[int(PaletteSlots[0].offset)], char(0x5E));
    // The folder must hold just the one file, so a save may not leave a temporary or backup file
    // beside it.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("café ñ 日本.gbc")});
}

void TestMainWindow::saveWithoutFileIsRefused()
{
    auto seen = recordMessageBox();
    app_->Form1->Button1Click();
    QVERIFY(seen->shown);
    QCOMPARE(seen->title, QStringLiteral("Tintora"));
    QCOMPARE(seen->text, QStringLiteral("No cartridge image is open."));
    QCOMPARE(seen->icon, QMessageBox::Critical);
    // The refusal must not create a file under some made-up name either, so the temporary folder
    // has to be empty still.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void TestMainWindow::saveFailureShowsNoConfirmation()
{
    const QString path = dir_->filePath(QStringLiteral("gone/save.gb"));
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("gone")));
    writeFile(path, cartridge(0x80000, 9));
    openFile(path);
    QVERIFY(QDir(dir_->filePath(QStringLiteral("gone"))).removeRecursively());

    auto seen = recordMessageBox();
    app_->Form1->Button1Click();
    QVERIFY(seen->shown);
    QCOMPARE(seen->title, QStringLiteral("Tintora"));
    // With the whole folder gone the save ends in an error. Where just the file is missing, the
    // program offers to save it again instead, as saveReportsADeletedFileOrAFolderFirst checks.
    QCOMPARE(seen->text, QStringLiteral("File not found."));
    QVERIFY(!QFile::exists(path));
}

void TestMainWindow::unsavedChangesAreAskedFor_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("saved");
    QTest::newRow("save") << "Save" << true << true;
    QTest::newRow("discard") << "Discard" << true << false;
    QTest::newRow("cancel") << "Cancel" << false << false;
}

void TestMainWindow::unsavedChangesAreAskedFor()
{
    QFETCH(QString, answer);
    QFETCH(bool, closes);
    QFETCH(bool, saved);

    const QString path = dir_->filePath(QStringLiteral("ask.gb"));
    writeFile(path, cartridge(0x80000, 10));
    openFile(path);

    // Nothing written yet: Exit asks nothing.
    app_->Form1->Exit1->trigger();
    QVERIFY(!app_->Form1->isVisible());
    // Closing hid the window but did not destroy it, so it can be shown again with the same file
    // still open.
    app_->Form1->show();

    writeFirstPalette(QStringLiteral("3c"));
    auto asked = recordMessageBox(answer);
    app_->Form1->Exit1->trigger();
    QVERIFY(asked->shown);
    // Their order on screen is the platform's.
    asked->buttons.sort();
    QCOMPARE(asked->buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Discard"),
                                          QStringLiteral("Save")}));
    QCOMPARE(app_->Form1->isVisible(), !closes);
    // Ties disk contents to the answer: 0x3C is in the file after Save, and must not be there
    // after Discard or Cancel.
    QCOMPARE(readFile(path)[int(PaletteSlots[0].offset)] == char(0x3C), saved);

    // Closing the window by its frame asks the same while changes are pending.
    if (!closes) {
        // Only the Cancel row gets here with a visible window and a pending write. QWidget::close
        // returns false when the window refuses to close.
        auto again = recordMessageBox(QStringLiteral("Cancel"));
        QVERIFY(!app_->Form1->close());
        QVERIFY(again->shown);
        QVERIFY(app_->Form1->isVisible());
    }
}

void TestMainWindow::openAsksBeforeDroppingChanges()
{
    const QString path = dir_->filePath(QStringLiteral("drop.gb"));
    writeFile(path, cartridge(0x80000, 11));
    openFile(path);
    writeFirstPalette(QStringLiteral("77"));

    // Cancel: no dialog, the write stays.
    auto cancel = recordMessageBox(QStringLiteral("Cancel"));
    app_->Form1->Button2Click();
    QVERIFY(cancel->shown);
    QCOMPARE(app_->Image.bytes[PaletteSlots[0].offset], 0x77);

    // Save: written to the file, then the new one opens.
    const QString next = dir_->filePath(QStringLiteral("next.gb"));
    writeFile(next, cartridge(0x80000, 12));
    auto save = recordMessageBox(QStringLiteral("Save"));
    // Waits longer than the default because the question has to be answered and the save finished
    // before this dialog appears.
    whenModal<QFileDialog>([next](QFileDialog *dialog) { typeFileName(dialog, next); }, 10000);
    app_->Form1->Button2Click();
    QVERIFY(save->shown);
    QCOMPARE(readFile(path)[int(PaletteSlots[0].offset)], char(0x77));
    QCOMPARE(app_->Form1->fileName(), next);
    QVERIFY(!app_->Form1->isModified());
}

void TestMainWindow::saveAsksBeforeOverwritingAChangeOnDisk_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("overwrites");
    QTest::newRow("cancel") << "Cancel" << false;
    // An empty answer presses the default button, which shows that Enter alone does not overwrite
    // the other program's file.
    QTest::newRow("default button") << "" << false;
    QTest::newRow("overwrite") << "Overwrite" << true;
}

void TestMainWindow::saveAsksBeforeOverwritingAChangeOnDisk()
{
    QFETCH(QString, answer);
    QFETCH(bool, overwrites);
    const QString path = dir_->filePath(QStringLiteral("rom.gb"));
    writeFile(path, cartridge(0x80000, 20));
    openFile(path);
    writeFirstPalette(QStringLiteral("a5"));
    // An assembler rewrites the file meanwhile, same size, other bytes.
    const QByteArray theirs = cartridge(0x80000, 21);
    writeFile(path, theirs);

    auto asked = answerBox(answer);
    app_->Form1->Button1Click();
    // Needed before reading `next`: in the rows that save nothing, the follow-up recorder is still
    // waiting for a box that does not come.
    letFollowUpsEnd();
    QVERIFY(asked->shown);
    QCOMPARE(asked->text, QStringLiteral("rom.gb was changed on disk since it was opened."));
    asked->buttons.sort();
    QCOMPARE(asked->buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Merge"),
                                          QStringLiteral("Overwrite")}));
    QCOMPARE(asked->defaultButton, QStringLiteral("Cancel"));
    QCOMPARE(asked->escapeButton, QStringLiteral("Cancel"));
    QCOMPARE(asked->format, Qt::PlainText);
    QCOMPARE(app_->Form1->isModified(), !overwrites);
    if (!overwrites) {
        // Not saved, and nothing else shown: no error box, no "File saved!".
        QVERIFY(!asked->next->shown);
        QCOMPARE(readFile(path), theirs);
        return;
    }
    QCOMPARE(asked->next->text, QStringLiteral("File saved!"));
    QCOMPARE(readFile(path).at(int(PaletteSlots[0].offset)), char(0xA5));
    // The palette byte shows that the write arrived; the first 100 bytes show that the rest came
    // from the image in memory. Byte 0 is 20 from the opened file, where the rewritten file had
    // 21.
    QCOMPARE(readFile(path).left(100), cartridge(0x80000, 20).left(100));

    // The file is now the one saved: the next save asks nothing.
    auto again = answerBox(QString());
    // The first box seen must be the confirmation itself. Had the program kept comparing with the
    // file as first opened, the question would have come up here instead.
    app_->Form1->Save1->trigger();
    letFollowUpsEnd();
    QCOMPARE(again->text, QStringLiteral("File saved!"));
}

void TestMainWindow::saveReportsADeletedFileOrAFolderFirst_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("answer");
    QTest::newRow("deleted, cancel") << false << "Cancel";
    QTest::newRow("deleted, save again") << false << "Save";
    // The program shows an error here and not a question, so the answer is left empty and the
    // default button closes it.
    QTest::newRow("replaced by a folder") << true << "";
}

void TestMainWindow::saveReportsADeletedFileOrAFolderFirst()
{
    QFETCH(bool, folder);
    QFETCH(QString, answer);
    const QString path = dir_->filePath(QStringLiteral("rom.gb"));
    writeFile(path, cartridge(0x80000, 22));
    openFile(path);
    writeFirstPalette(QStringLiteral("3c"));
    // The file has to go first in both cases, since a folder cannot take a name that is still in
    // use.
    QVERIFY(QFile::remove(path));
    if (folder)
        QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("rom.gb")));

    auto asked = answerBox(answer);
    app_->Form1->Button1Click();
    letFollowUpsEnd();
    QVERIFY(asked->shown);
    QCOMPARE(asked->format, Qt::PlainText);
    if (folder) {
        QCOMPARE(asked->text, QStringLiteral("rom.gb was replaced by a folder since it was "
                                             "opened; nothing was saved."));
        QVERIFY(!asked->next->shown);
        QVERIFY(QFileInfo(path).isDir());
        QVERIFY(app_->Form1->isModified());
        return;
    }
    QCOMPARE(asked->text, QStringLiteral("rom.gb was deleted or moved since it was opened. Save "
                                         "it again under its name with the palettes written "
                                         "here?"));
    QCOMPARE(asked->defaultButton, QStringLiteral("Cancel"));
    // The folder row has already returned, so from here the answer alone decides: Save brings the
    // file back, clears the modified mark and is followed by the confirmation; Cancel does none of
    // these.
    const bool saved = answer == QStringLiteral("Save");
    QCOMPARE(QFile::exists(path), saved);
    QCOMPARE(app_->Form1->isModified(), !saved);
    QCOMPARE(asked->next->shown, saved);
    if (saved) {
        QCOMPARE(asked->next->text, QStringLiteral("File saved!"));
        QCOMPARE(readFile(path).at(int(PaletteSlots[0].offset)), char(0x3C));
    }
}

void TestMainWindow::failedSaveFromTheQuestionKeepsWindowAndWrites_data()
{
    QTest::addColumn<bool>("folderGone");
    QTest::addColumn<QString>("error");
    QTest::newRow("folder gone") << true << "File not found.";
    QTest::newRow("replaced by a folder")
        << false << "ask.gb was replaced by a folder since it was opened; nothing was saved.";
}

void TestMainWindow::failedSaveFromTheQuestionKeepsWindowAndWrites()
{
    QFETCH(bool, folderGone);
    QFETCH(QString, error);
    const QString folder = dir_->filePath(QStringLiteral("work"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/ask.gb");
    writeFile(path, cartridge(0x80000, 23));
    openFile(path);
    writeFirstPalette(QStringLiteral("3c"));
    // Both ways make the save fail, but at different points: either the folder that would hold the
    // file is gone, or a folder sits under the file's own name.
    if (folderGone) {
        QVERIFY(QDir(folder).removeRecursively());
    } else {
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir(folder).mkdir(QStringLiteral("ask.gb")));
    }

    // Save in the unsaved question, then the error box.
    auto asked = answerBox(QStringLiteral("Save"));
    app_->Form1->Exit1->trigger();
    letFollowUpsEnd();
    QVERIFY(asked->shown);
    QVERIFY(asked->next->shown);
    QCOMPARE(asked->next->text, error);
    // A failed save has to stop the exit; closing anyway would lose the write, which from here on
    // exists only in memory.
    QVERIFY(app_->Form1->isVisible());
    QVERIFY(app_->Form1->isModified());
    QCOMPARE(app_->Image.bytes[PaletteSlots[0].offset], 0x3C);
    QCOMPARE(app_->Form1->fileName(), path);
}

void TestMainWindow::discardThenOpenLeavesNothingUnsaved()
{
    const QString first = dir_->filePath(QStringLiteral("first.gb"));
    const QString second = dir_->filePath(QStringLiteral("second.gb"));
    writeFile(first, cartridge(0x80000, 24));
    writeFile(second, cartridge(0x80000, 25));
    openFile(first);
    writeFirstPalette(QStringLiteral("66"));

    auto asked = recordMessageBox(QStringLiteral("Discard"));
    whenModal<QFileDialog>([second](QFileDialog *dialog) { typeFileName(dialog, second); }, 10000);
    app_->Form1->Button2Click();
    QVERIFY(asked->shown);
    QCOMPARE(app_->Form1->fileName(), second);
    // The modified mark belonged to the discarded write and must not carry over to the new image,
    // even though no save ever took place.
    QVERIFY(!app_->Form1->isModified());
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(app_->Image.bytes.data()),
                        int(app_->Image.bytes.size())),
             cartridge(0x80000, 25));
    QCOMPARE(readFile(first), cartridge(0x80000, 24));

    // Nothing left to ask about: Exit closes at once.
    auto none = answerBox(QString(), 0, 0, 300);
    app_->Form1->Exit1->trigger();
    letFollowUpsEnd();
    QVERIFY(!none->shown);
    QVERIFY(!app_->Form1->isVisible());
}

void TestMainWindow::userTextsShowAsPlainText()
{
#ifdef Q_OS_WIN
    // Windows forbids < and > in a name; as markup, these entities would show as them.
    const QString name = QStringLiteral("&lt;b&gt;bold&amp;.gb");
#else
    const QString name = QStringLiteral("<b>bold<i>.gb");
#endif
    const QString path = dir_->filePath(name);
    writeFile(path, cartridge(0x80000, 26));
    openFile(path);
    // Plain text format makes the label show tags and entities as typed; with automatic detection
    // Qt could read such a name as markup.
    QCOMPARE(app_->Form1->Label6->textFormat(), Qt::PlainText);

    // A field text in the error box.
    PalettePage *page = app_->Form1->PalettePages[0];
    for (int i = 0; i < int(PaletteSlotSize); ++i)
        page->field(i)->setText(QStringLiteral("<b>"));
    auto error = answerBox(QString(), 0);
    page->writeButton()->click();
    // The message quotes the field with a $ in front, so "<b>" appears as '$<b>', with the tag
    // still visible.
    QCOMPARE(error->text, QStringLiteral("'$<b>' is not a valid integer value."));
    QCOMPARE(error->format, Qt::PlainText);

    // The file's name in the unsaved question.
    writeFirstPalette(QStringLiteral("12"));
    auto asked = answerBox(QStringLiteral("Cancel"), 0);
    app_->Form1->Exit1->trigger();
    // Including the question mark pins the name down as the end of the sentence, with no character
    // of it lost or converted.
    QVERIFY(asked->text.contains(name + QLatin1Char('?')));
    QCOMPARE(asked->format, Qt::PlainText);
}

void TestMainWindow::emptyFileIsTooShortForAPalette()
{
    const QString path = dir_->filePath(QStringLiteral("empty.gb"));
    writeFile(path, QByteArray());
    // Opening an empty file succeeds and shows it in the status line; the error comes only when a
    // palette is written.
    openFile(path);
    auto error = answerBox(QString(), 0);
    writeFirstPalette(QStringLiteral("12"));
    // The message gives both sizes: the 0 bytes present and the 468584 that the image must have
    // for this palette to fit.
    QCOMPARE(error->text, QStringLiteral("The cartridge image is empty and too small for the "
                                         "palette \"Routes\": it has 0 bytes, the palette needs "
                                         "468584."));
    // The refused write must leave no trace, or Exit would ask about changes that were never made.
    QVERIFY(!app_->Form1->isModified());
}

// Supplies main with a QApplication and runs the slots above. The .moc file has to be included
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
