/*
 * Drives the palette import, palette export and patch export commands through the main window and
 * checks the files, message boxes and image bytes that result. For each test row, init makes a
 * temporary folder holding a patterned image file and a fresh set of windows; the file stays
 * closed until a test calls openCartridge. A command's dialogs are answered while it runs, so
 * handlers are armed before the action is triggered and leave what they saw in shared records for
 * the test to compare. Expected files come from direct calls of the format and patch functions.
 */
#include "AppWindows.h"
#include "ModalDriver.h"
#include "PalettePage.h"
#include "Unit1.h"
#include "palette.h"
#include "palette_file.h"
#include "patch.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The pattern makes a shifted or misplaced block show: each step adds 7, and each 256-byte page
// starts one higher than the page before. Byte 0x100 is (0x700 + 1) & 0xFF = 0x01, where byte 0 is
// 0x00. The result is the same on each call, so a test can call this again to get the file as
// first written.
Bytes cartridge()
{
    Bytes bytes(0x80000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 7 + (i >> 8)) & 0xFF);
    return bytes;
}

// A file that cannot be opened gives no bytes, so comparing the result with non-empty expected
// bytes also catches a file that was not written.
Bytes readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    return Bytes(data.begin(), data.end());
}

// QVERIFY and QCOMPARE return only from the function they stand in: a failed write marks the test
// failed, but the caller goes on. The file is closed, and so flushed, when this returns; the
// program can then read it whole.
void writeFile(const QString &path, const std::string &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
             static_cast<qint64>(bytes.size()));
}

// Picks a filter in the dialog's file type list as a user does, with the signals a click gives.
void chooseFilter(QFileDialog *dialog, const QString &filter)
{
    // This is the object name of the combo box in Qt's own widget dialog, so the helper works with
    // that dialog and not with a native one.
    auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    QVERIFY(types);
    const int index = types->findText(filter);
    QVERIFY2(index >= 0, qPrintable(filter));
    // Setting the index from code moves the selection but emits neither activated nor
    // textActivated, which Qt keeps for a user's choice; the two are sent by hand below.
    types->setCurrentIndex(index);
    Q_EMIT types->activated(index);
    Q_EMIT types->textActivated(filter);
}

// Answers the next file dialog: picks `filter` (when given), then types `path` and accepts.
// What the dialog offered is kept in `seen`.
struct SeenDialog {
    bool shown = false;
    QString name;
    QStringList filters;
    QString typed; // the file name field's text after the filter was chosen
};

// Arms the handler and returns at once, so it must be called before the action that opens the
// dialog. The handler holds its own share of the record, so a caller may drop the returned
// pointer; until the dialog is answered the fields have their defaults.
std::shared_ptr<SeenDialog> answerFileDialog(const QString &path, const QString &filter = {})
{
    auto seen = std::make_shared<SeenDialog>();
    whenModal<QFileDialog>([seen, path, filter](QFileDialog *dialog) {
        seen->shown = true;
        seen->name = dialog->objectName();
        seen->filters = dialog->nameFilters();
        // The filter goes first because typeFileName accepts the dialog, after which nothing more
        // can be picked.
        if (!filter.isEmpty())
            chooseFilter(dialog, filter);
        typeFileName(dialog, path);
    });
    return seen;
}

} // namespace

class TestExchange : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void everyCommandNeedsAnOpenImage_data();
    void everyCommandNeedsAnOpenImage();
    void exportWritesTheImagesPalettes_data();
    void exportWritesTheImagesPalettes();
    void exportNameWithoutExtensionTakesTheFilters();
    void importWritesImageBytesOnlyAndMarksUnsaved();
    void importOfMoreThan48ColoursSaysWhichWereUsed();
    void refusedImportChangesNothing_data();
    void refusedImportChangesNothing();
    void cancelledDialogChangesNothing();
    void dialogsAreTitledByTheirCommand_data();
    void dialogsAreTitledByTheirCommand();
    void patchTurnsTheOpenedFileIntoTheImage_data();
    void patchTurnsTheOpenedFileIntoTheImage();
    void patchOfAnUnchangedImageIsRefused();

private:
    QString path(const QString &name) const { return dir_->filePath(name); }
    void openCartridge();

    std::unique_ptr<AppWindows> app_;
    std::unique_ptr<QTemporaryDir> dir_;
    QString rom_;
};

void TestExchange::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    app_ = std::make_unique<AppWindows>();
    app_->Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(app_->Form1));
    rom_ = path(QStringLiteral("game.gbc"));
    const Bytes bytes = cartridge();
    writeFile(rom_, std::string(bytes.begin(), bytes.end()));
}

void TestExchange::cleanup()
{
    // The windows go first, while their folder still exists. Left to the members' own destruction,
    // the folder would go before them, since it is declared after app_.
    app_.reset();
    dir_.reset();
}

void TestExchange::openCartridge()
{
    QVERIFY(app_->Form1->openFile(rom_));
    QVERIFY(!app_->Form1->isModified());
}

void TestExchange::everyCommandNeedsAnOpenImage_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("import") << "ImportPalettes1";
    QTest::newRow("export") << "ExportPalettes1";
    QTest::newRow("patch") << "ExportPatch1";
}

void TestExchange::everyCommandNeedsAnOpenImage()
{
    QFETCH(QString, action);
    auto *item = app_->Form1->findChild<QAction *>(action);
    QVERIFY(item);
    auto box = recordMessageBox();
    item->trigger();
    QVERIFY(box->shown);
    QCOMPARE(box->title, QStringLiteral("Tintora"));
    QCOMPARE(box->text, QStringLiteral("No cartridge image is open."));
    QCOMPARE(box->icon, QMessageBox::Critical);
    // Still null: the command stopped at the box without making its file dialog.
    QCOMPARE(app_->Form1->ExchangeDialog, nullptr);
}

void TestExchange::exportWritesTheImagesPalettes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");
    QTest::newRow("gpl") << "out.gpl"
                         << "GIMP Palette (*.gpl)";
    QTest::newRow("pal") << "out.pal"
                         << "JASC Palette (*.pal)";
    QTest::newRow("hex") << "out.hex"
                         << "Hex Colours (*.hex)";
    QTest::newRow("json") << "out.json"
                          << "Tintora JSON (*.json)";
}

void TestExchange::exportWritesTheImagesPalettes()
{
    QFETCH(QString, name);
    QFETCH(QString, filter);
    openCartridge();
    // A write in memory first: the export takes the image as it is now, not the file.
    PalettePage *page = app_->Form1->PalettePages[3];
    // Fills page 3's slot with 7C in each byte. A slot is eight bytes, four two-byte colours, so
    // this page holds words 12 to 15, and two equal bytes make 0x7C7C whichever comes first.
    for (int i = 0; i < int(PaletteSlotSize); ++i)
        page->field(i)->setText(QStringLiteral("7C"));
    page->writeButton()->click();
    auto seen = answerFileDialog(path(name), filter);
    app_->Form1->ExportPalettes1->trigger();
    QVERIFY(seen->shown);
    QCOMPARE(seen->name, QStringLiteral("ExportDialog"));
    QCOMPARE(seen->filters, (QStringList{QStringLiteral("GIMP Palette (*.gpl)"),
                                         QStringLiteral("JASC Palette (*.pal)"),
                                         QStringLiteral("Hex Colours (*.hex)"),
                                         QStringLiteral("Tintora JSON (*.json)")}));
    const PaletteWords words = ReadPaletteWords(app_->Image);
    QCOMPARE(words[12], std::uint16_t{0x7C7C});
    const std::string text = PaletteFormatFor(name.toStdString()).write(words);
    QCOMPARE(readFile(path(name)), Bytes(text.begin(), text.end()));
    // Exporting is no change to the image.
    QVERIFY(app_->Form1->isModified());
    QCOMPARE(readFile(rom_), cartridge());
}

void TestExchange::exportNameWithoutExtensionTakesTheFilters()
{
    openCartridge();
    // The typed name has no extension, so .hex can come just from the picked filter. The returned
    // record is not needed, as the file checks below show what happened.
    answerFileDialog(path(QStringLiteral("colours")), QStringLiteral("Hex Colours (*.hex)"));
    app_->Form1->ExportPalettes1->trigger();
    const Bytes hex = readFile(path(QStringLiteral("colours.hex")));
    const std::string text = PaletteFormatFor(".hex").write(ReadPaletteWords(app_->Image));
    QCOMPARE(hex, Bytes(text.begin(), text.end()));
    QVERIFY(!QFile::exists(path(QStringLiteral("colours"))));
}

void TestExchange::importWritesImageBytesOnlyAndMarksUnsaved()
{
    openCartridge();
    PaletteWords words(PaletteFileColors);
    // Word 1 is 0x82A5 and word 47 is 0xFC4B. The product stays below 0x8000 up to i = 47
    // (0x7C4B), so the words all differ and each has its top bit set; a colour put in the wrong
    // place or a lost top bit would show.
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::uint16_t>(0x8000 | (i * 0x2A5));
    const QString file = path(QStringLiteral("in.json"));
    writeFile(file, PaletteFormatFor(".json").write(words));
    auto seen = answerFileDialog(file);
    app_->Form1->ImportPalettes1->trigger();
    QVERIFY(seen->shown);
    QCOMPARE(seen->name, QStringLiteral("ImportDialog"));
    // One more than the export offers: the entry for all palette types together comes first, so
    // the GIMP type is at index 1.
    QCOMPARE(seen->filters.size(), 5);
    QCOMPARE(seen->filters.value(1), QStringLiteral("GIMP Palette (*.gpl)"));

    QCOMPARE(ReadPaletteWords(app_->Image), words);
    QVERIFY(app_->Form1->isModified());
    QVERIFY(app_->Form1->isWindowModified());
    // Bytes outside the slots, the fields and the file on disk stay as they were.
    Bytes expected = cartridge();
    // The slot bytes are copied from the image itself, since the words above have already settled
    // them; the comparison then tests each byte outside the slots.
    for (std::size_t slot = 0; slot < PaletteSlotCount; ++slot)
        for (std::size_t i = 0; i < PaletteSlotSize; ++i)
            expected[PaletteSlots[slot].offset + i] =
                app_->Image.bytes[PaletteSlots[slot].offset + i];
    QCOMPARE(app_->Image.bytes, expected);
    for (PalettePage *page : app_->Form1->PalettePages)
        for (int i = 0; i < int(PaletteSlotSize); ++i)
            QVERIFY(page->field(i)->text().isEmpty());
    QCOMPARE(readFile(rom_), cartridge());
}

void TestExchange::importOfMoreThan48ColoursSaysWhichWereUsed()
{
    openCartridge();
    // 256 entries, as grafx2 writes them: the first 48 are the slots' colours.
    std::string gpl = "GIMP Palette\nName: grafx2\n";
    PaletteWords words;
    for (int i = 0; i < 256; ++i) {
        const int x = i < 48 ? i % 32 : 31;
        // x << 3 | x >> 2 widens five bits to eight: 4 becomes 33 and 31 becomes 255. Entry 35 has
        // x = 3 and is written "24 8 0"; its word is 3 | 1 << 5 = 0x23, red in the low five bits
        // and green in the next five.
        gpl += std::to_string(x << 3 | x >> 2) + " " + std::to_string(i < 48 ? 8 * (i / 32) : 0) +
               " 0\tc\n";
        if (i < 48)
            words.push_back(static_cast<std::uint16_t>(x | (i / 32) << 5));
    }
    const QString file = path(QStringLiteral("gx.gpl"));
    writeFile(file, gpl);
    std::shared_ptr<SeenBox> note;
    whenModal<QFileDialog>([file, &note](QFileDialog *dialog) {
        // The box comes once the dialog has gone and the import is done.
        note = recordMessageBox();
        typeFileName(dialog, file);
    });
    app_->Form1->ImportPalettes1->trigger();
    // note is filled inside the dialog's handler and stays null if no file dialog came, so the
    // pointer is tested first.
    QVERIFY(note && note->shown);
    QCOMPARE(note->icon, QMessageBox::Information);
    QCOMPARE(note->title, QStringLiteral("Tintora"));
    QCOMPARE(note->text, QStringLiteral("%1 has 256 colours; the first 48 were used.").arg(file));
    QCOMPARE(ReadPaletteWords(app_->Image), words);
    QVERIFY(app_->Form1->isModified());
}

void TestExchange::refusedImportChangesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("message");
    QString fortySeven;
    for (int i = 0; i < 47; ++i)
        fortySeven += QStringLiteral("#00ff00\n");
    QTest::newRow("47 colours") << "short.hex" << fortySeven
                                << "%1 has 47 colours; the twelve palettes take exactly 48.";
    QTest::newRow("malformed line")
        << "bad.gpl"
        << "GIMP Palette\nName: x\n1 2 3\n1 2 three\n"
        << "%1, line 4: \"1 2 three\" is not a colour: expected red, green and blue, each 0 to "
           "255, then an optional name.";
    QTest::newRow("unknown type") << "colours.txt"
                                  << "ffffff\n"
                                  << "%1 is not a palette file type Tintora knows: name it .gpl, "
                                     ".pal, .hex or .json.";
}

void TestExchange::refusedImportChangesNothing()
{
    QFETCH(QString, name);
    QFETCH(QString, content);
    QFETCH(QString, message);
    openCartridge();
    const QString file = path(name);
    writeFile(file, content.toStdString());
    auto error = std::make_shared<SeenBox>();
    whenModal<QFileDialog>([file, error](QFileDialog *dialog) {
        chooseFilter(dialog, QStringLiteral("Palette Files (*.gpl *.pal *.hex *.json)"));
        // The error box comes once the dialog has gone.
        whenModal<QMessageBox>([error](QMessageBox *box) {
            error->shown = true;
            error->text = box->text();
            box->accept();
        });
        typeFileName(dialog, file);
    });
    app_->Form1->ImportPalettes1->trigger();
    QVERIFY(error->shown);
    QCOMPARE(error->text, message.arg(file));
    // The whole image is compared, so colours read before the error was met would show if they had
    // been written.
    QCOMPARE(app_->Image.bytes, cartridge());
    QVERIFY(!app_->Form1->isModified());
}

void TestExchange::cancelledDialogChangesNothing()
{
    openCartridge();
    whenModal<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); });
    app_->Form1->ImportPalettes1->trigger();
    whenModal<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); });
    app_->Form1->ExportPatch1->trigger();
    QCOMPARE(app_->Image.bytes, cartridge());
    QVERIFY(!app_->Form1->isModified());
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{QStringLiteral("game.gbc")});
}

void TestExchange::dialogsAreTitledByTheirCommand_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("title");
    QTest::newRow("import") << "ImportPalettes1"
                            << "Import Palettes";
    QTest::newRow("export") << "ExportPalettes1"
                            << "Export Palettes";
    QTest::newRow("patch") << "ExportPatch1"
                           << "Export Patch";
}

void TestExchange::dialogsAreTitledByTheirCommand()
{
    QFETCH(QString, action);
    QFETCH(QString, title);
    openCartridge();
    QString shown;
    whenModal<QFileDialog>([&shown](QFileDialog *dialog) {
        shown = dialog->windowTitle();
        dialog->reject();
    });
    app_->Form1->findChild<QAction *>(action)->trigger();
    QCOMPARE(shown, title);
}

void TestExchange::patchTurnsTheOpenedFileIntoTheImage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");
    // The name the file should have on disk, which differs from the typed one when the filter
    // supplies the extension.
    QTest::addColumn<QString>("written");
    QTest::newRow("ips") << "fix.ips"
                         << ""
                         << "fix.ips";
    QTest::newRow("bps by extension") << "fix.bps"
                                      << ""
                                      << "fix.bps";
    QTest::newRow("bps by filter") << "fix"
                                   << "BPS Patch (*.bps)"
                                   << "fix.bps";
}

void TestExchange::patchTurnsTheOpenedFileIntoTheImage()
{
    QFETCH(QString, name);
    QFETCH(QString, filter);
    QFETCH(QString, written);
    openCartridge();
    auto write = [this](std::size_t index, const QString &text) {
        PalettePage *page = app_->Form1->PalettePages[index];
        for (int i = 0; i < int(PaletteSlotSize); ++i)
            page->field(i)->setText(text);
        page->writeButton()->click();
    };
    // Saved or not, the patch is against the file as it was opened.
    write(11, QStringLiteral("E0"));
    auto saved = recordMessageBox();
    app_->Form1->Save1->trigger();
    QCOMPARE(saved->text, QStringLiteral("File saved!"));
    // Left unsaved, so the patch has to carry one saved change and one unsaved one.
    write(0, QStringLiteral("01"));
    auto seen = answerFileDialog(path(name), filter);
    app_->Form1->ExportPatch1->trigger();
    QVERIFY(seen->shown);
    QCOMPARE(seen->name, QStringLiteral("PatchDialog"));
    QCOMPARE(seen->filters, (QStringList{QStringLiteral("IPS Patch (*.ips)"),
                                         QStringLiteral("BPS Patch (*.bps)")}));
    const Bytes patch = readFile(path(written));
    // The base is the bytes first written, rebuilt by cartridge(). Had the file on disk been the
    // base, slot 11 would be equal on both sides and missing from the patch.
    QCOMPARE(patch, MakePatch(written.toStdString(), cartridge(), app_->Image.bytes));
    // Shows that the save really reached the disk, without which the two possible bases could not
    // be told apart.
    QVERIFY(readFile(rom_) != cartridge());
    QCOMPARE(app_->Image.bytes[PaletteSlots[0].offset], 0x01);
    QCOMPARE(app_->Image.bytes[PaletteSlots[11].offset], 0xE0);
}

void TestExchange::patchOfAnUnchangedImageIsRefused()
{
    openCartridge();
    auto error = std::make_shared<SeenBox>();
    // The refusal comes after a name is accepted, so the box's handler is armed from within the
    // dialog's.
    whenModal<QFileDialog>([error](QFileDialog *dialog) {
        whenModal<QMessageBox>([error](QMessageBox *b) {
            error->shown = true;
            error->text = b->text();
            b->accept();
        });
        typeFileName(dialog, dialog->directory().filePath(QStringLiteral("same.ips")));
    });
    app_->Form1->ExportPatch1->trigger();
    QVERIFY(error->shown);
    QCOMPARE(error->text, QStringLiteral("The original and the edited file are identical: there "
                                         "is nothing to patch."));
    QVERIFY(!QFile::exists(path(QStringLiteral("same.ips"))));
}

QTEST_MAIN(TestExchange)
#include "test_exchange.moc"
