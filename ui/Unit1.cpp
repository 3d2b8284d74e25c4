#include "Unit1.h"

#include "CommandRunner.h"
#include "FileNames.h"
#include "Fonts.h"
#include "MultiRowPageControl.h"
#include "PalettePage.h"
#include "PaletteWriteCommand.h"
#include "Pictures.h"
#include "PlayLoader.h"
#include "Unit2.h"
#include "Unit3.h"
#include "color_encoding.h"
#include "file_bytes.h"
#include "palette.h"
#include "palette_file.h"
#include "patch.h"
#include "rom_merge.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QUndoStack>
#include <QUrl>
#include <QWindow>
#include <QtPlugin>

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <string>

// The menu bar's overflow button takes its pictures when it is first drawn
// (MenuBarExtensionIcon.cpp).
Q_IMPORT_PLUGIN(MenuBarExtensionIconPlugin)

namespace {

constexpr int ClientWidth = 529;
constexpr int ClientHeight = 289;

const QColor Silver(0xC0, 0xC0, 0xC0);

const char *const CartridgeFilter = "Game Boy Files(*.gb,*.gbc) (*.gb *.gbc)";

const char *const NoFileNote =
    "***Note: You Have Not Picked A File To Edit And Any Thing You Do Will Not Work***";

// The core takes file names as the system spells them: bytes on POSIX, UTF-8 on Windows
// (where it turns them into the wide names the system takes).
std::string corePath(const QString &path)
{
    return systemFileName(path);
}

enum class DiskChangeAnswer { Cancel, Save, Merge };

// Asks before a save writes over a change made by someone else, or writes anew a file that was
// deleted. Cancel is the default, so a hasty Enter keeps the other change.
DiskChangeAnswer askAboutDiskChange(QWidget *parent, const QString &name, DiskChange change)
{
    if (change == DiskChange::Unchanged)
        return DiskChangeAnswer::Save;
    const bool missing = change == DiskChange::Missing;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Tintora"),
                    (missing
                         ? QStringLiteral("%1 was deleted or moved since it was opened. Save it "
                                          "again under its name with the palettes written "
                                          "here?")
                         : QStringLiteral("%1 was changed on disk since it was opened."))
                        .arg(name),
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("DiskChangeBox"));
    box.setTextFormat(Qt::PlainText);
    QPushButton *merge = nullptr;
    QPushButton *go = nullptr;
    if (missing) {
        go = box.addButton(QStringLiteral("Save"), QMessageBox::AcceptRole);
    } else {
        box.setInformativeText(QStringLiteral(
            "Merge writes the palettes changed here into the file as it is now and keeps the "
            "other program's changes. Overwrite replaces the whole file with the image here; "
            "the other program's changes are lost."));
        merge = box.addButton(QStringLiteral("Merge"), QMessageBox::AcceptRole);
        go = box.addButton(QStringLiteral("Overwrite"), QMessageBox::DestructiveRole);
    }
    QPushButton *cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    if (merge && box.clickedButton() == merge)
        return DiskChangeAnswer::Merge;
    return box.clickedButton() == go ? DiskChangeAnswer::Save : DiskChangeAnswer::Cancel;
}

// Open and Save As show the same kind of file dialog.
void setUpFileDialog(QFileDialog &dialog)
{
    dialog.setNameFilter(QLatin1String(CartridgeFilter));
    dialog.setOption(QFileDialog::HideNameFilterDetails);
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    // Elsewhere the "native" dialog depends on the desktop's plugins; Qt's own is the same
    // everywhere and can be driven by tests.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
#endif
}

// Whether two names lead to one file. QFileInfo's own comparison takes two missing files for
// the same one (both without a canonical path), and the open file may have gone meanwhile.
bool isSameFile(const QString &first, const QString &second)
{
    const QFileInfo a(first), b(second);
    if (a.absoluteFilePath() == b.absoluteFilePath())
        return true;
    const QString canonical = a.canonicalFilePath();
    return !canonical.isEmpty() && canonical == b.canonicalFilePath();
}

} // namespace

QPoint FitWindowsOnScreen(const QRect &frame, const QSize &below, const QRect &available)
{
    const QSize both(std::max(frame.width(), below.width()), frame.height() + below.height());
    auto fit = [](int at, int extent, int first, int room) {
        if (at + extent > first + room)
            at = first + room - extent;
        // Too large for the room: its start (the title bar, the left edge) stays reachable.
        return std::max(at, first);
    };
    return {fit(frame.x(), both.width(), available.x(), available.width()),
            fit(frame.y(), both.height(), available.y(), available.height())};
}

TForm1::TForm1(TRomImage &image, QWidget *parent) : QMainWindow(parent), image_(image)
{
    setObjectName(QStringLiteral("Form1"));
    // "Tintora*" while something is unsaved.
    setWindowTitle(QStringLiteral("Tintora[*]"));
    setWindowIcon(loadProgramIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFont(msSansSerifFont(11));
    QPalette colors = palette();
    colors.setColor(QPalette::Window, Silver);
    setPalette(colors);

    PageControl1 = new MultiRowPageControl(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setFixedSize(ClientWidth, ClientHeight);
    setCentralWidget(PageControl1);

    UndoStack = new QUndoStack(this);
    UndoStack->setObjectName(QStringLiteral("UndoStack"));
    connect(UndoStack, &QUndoStack::cleanChanged, this,
            [this](bool clean) { setWindowModified(!clean); });

    buildStartPage();
    buildPalettePages();
    buildMenu();
    buildViewMenu();

    connect(UndoStack, &QUndoStack::indexChanged, this, &TForm1::updateRevertPalette);
    connect(PageControl1, &MultiRowPageControl::currentChanged, this, &TForm1::updateRevertPalette);
    updateRevertPalette();
    setAcceptDrops(true);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    Timer1->start();

    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(100);
    connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
    Timer2->start();

    // The window sizes itself to the page set and the menu, and the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    move(196, 113);
}

TForm1::~TForm1()
{
    // The stack empties itself when it goes with the other children, after this window has
    // stopped being a TForm1; it must not call back then.
    UndoStack->disconnect(this);
}

void TForm1::setCompanions(TForm2 *colorWindow, TAboutBox *aboutBox)
{
    colorWindow_ = colorWindow;
    aboutBox_ = aboutBox;
}

void TForm1::buildStartPage()
{
    TabSheet13 = new QWidget;
    TabSheet13->setObjectName(QStringLiteral("TabSheet13"));

    Button2 = new QPushButton(QStringLiteral("Open Rom"), TabSheet13);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(8, 10, 75, 25);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);

    Label6 = new QLabel(QLatin1String(NoFileNote), TabSheet13);
    Label6->setObjectName(QStringLiteral("Label6"));
    // It shows a path, which may hold anything, "<b>" included; plain text is also how
    // fitStatusLine measures it.
    Label6->setTextFormat(Qt::PlainText);
    Label6->move(8, 56);
    fitStatusLine();

    Button1 = new QPushButton(QStringLiteral("Save Rom"), TabSheet13);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(8, 90, 75, 25);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);

    PageControl1->addTab(TabSheet13, QStringLiteral("Open And Save(Start Here)"));
}

void TForm1::fitStatusLine()
{
    // The line grows with its text, as a path can be long, but never below its laid-out width.
    // Measured once, as the label measures a line of plain text: its own size hint lays the
    // text out three times, which at start is most of the page's cost.
    const QRect text =
        Label6->fontMetrics().boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft, Label6->text());
    Label6->resize(std::max(404, text.width()), text.height());
}

void TForm1::buildPalettePages()
{
    for (std::size_t k = 0; k < PaletteSlots.size(); ++k) {
        auto *page = new PalettePage(PaletteSlots[k], PalettePageTable[k]);
        connect(page, &PalettePage::setClicked, this,
                [this, k](int color) { SetButtonClick(k, color); });
        connect(page, &PalettePage::writeClicked, this, [this, k] { WriteToRomClick(k); });
        connect(page, &PalettePage::readClicked, this, [this, k] { ReadFromRomClick(k); });
        connect(page, &PalettePage::swatchClicked, this,
                [this, k](int color) { SwatchClick(k, color); });
        connect(page, &PalettePage::edited, this, [this, k] { updateNotWritten(k); });
        // The fields take dragged text; a dragged file still goes to the window.
        connect(page, &PalettePage::built, this, [this, page] {
            for (int i = 0; i < int(PaletteSlotSize); ++i)
                page->field(i)->installEventFilter(this);
        });
        PalettePages.push_back(page);
        PageControl1->addTab(page, QString::fromUtf8(PaletteSlots[k].caption));
    }
    PageControl1->setCurrentIndex(0);
    // Only the tab captions exist until a page is first shown.
    connect(PageControl1, &MultiRowPageControl::currentChanged, this, [this](int index) {
        if (auto *page = qobject_cast<PalettePage *>(PageControl1->widget(index)))
            page->ensureBuilt();
    });
}

void TForm1::buildViewMenu()
{
    View1 = new QMenu(QStringLiteral("View"), MainMenu1);
    View1->setObjectName(QStringLiteral("View1"));
    MainMenu1->insertMenu(Help1->menuAction(), View1);
    LookGroup = new QActionGroup(View1);
    LookGroup->setObjectName(QStringLiteral("LookGroup"));
    LookGroup->setExclusive(true);
    auto look = [this](const char *name, const char *caption, ColorLook which) {
        QAction *action = View1->addAction(QLatin1String(caption));
        action->setObjectName(QLatin1String(name));
        action->setCheckable(true);
        action->setChecked(which == look_);
        LookGroup->addAction(action);
        connect(action, &QAction::triggered, this, [this, which] { LookClick(which); });
        return action;
    };
    ColoursAsStored1 = look("ColoursAsStored1", "Colours as stored", ColorLook::ColoursAsStored);
    ScreenCurve1 = look("ScreenCurve1", "Screen curve", ColorLook::ScreenCurve);
    ScreenColours1 = look("ScreenColours1", "Screen colours", ColorLook::ScreenColours);
    N5 = View1->addSeparator();
    N5->setObjectName(QStringLiteral("N5"));
    PlayRom1 = View1->addAction(QStringLiteral("Play Rom"));
    PlayRom1->setObjectName(QStringLiteral("PlayRom1"));
    connect(PlayRom1, &QAction::triggered, this, &TForm1::PlayRom1Click);
}

void TForm1::buildMenu()
{
    ImageList1 = {
        loadIconWhenDrawn(QStringLiteral(":/icons/menu-color.png")),
        loadIconWhenDrawn(QStringLiteral(":/icons/menu-save.png")),
        loadIconWhenDrawn(QStringLiteral(":/icons/menu-about.png")),
        loadIconWhenDrawn(QStringLiteral(":/icons/menu-exit.png")),
        loadIconWhenDrawn(QStringLiteral(":/icons/menu-open.png")),
    };

    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));

    auto item = [this](QMenu *menu, const char *name, const char *caption, int icon,
                       void (TForm1::*command)()) {
        QAction *action = menu->addAction(ImageList1[icon], QLatin1String(caption));
        action->setObjectName(QLatin1String(name));
        action->setIconVisibleInMenu(true);
        connect(action, &QAction::triggered, this, command);
        return action;
    };
    auto separator = [](QMenu *menu, const char *name) {
        QAction *action = menu->addSeparator();
        action->setObjectName(QLatin1String(name));
        return action;
    };

    File1 = MainMenu1->addMenu(QStringLiteral("File"));
    File1->setObjectName(QStringLiteral("File1"));
    Open1 = item(File1, "Open1", "Open", 4, &TForm1::Button2Click);
    Save1 = item(File1, "Save1", "Save", 1, &TForm1::Button1Click);
    SaveAs1 = File1->addAction(QStringLiteral("Save As..."));
    SaveAs1->setObjectName(QStringLiteral("SaveAs1"));
    connect(SaveAs1, &QAction::triggered, this, &TForm1::SaveAs1Click);
    auto plainItem = [this](QMenu *menu, const char *name, const char *caption,
                            void (TForm1::*command)()) {
        QAction *action = menu->addAction(QLatin1String(caption));
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, command);
        return action;
    };
    ImportPalettes1 =
        plainItem(File1, "ImportPalettes1", "Import Palettes...", &TForm1::ImportPalettes1Click);
    ExportPalettes1 =
        plainItem(File1, "ExportPalettes1", "Export Palettes...", &TForm1::ExportPalettes1Click);
    ExportPatch1 = plainItem(File1, "ExportPatch1", "Export Patch...", &TForm1::ExportPatch1Click);
    N1 = separator(File1, "N1");
    ShowColordlg1 = item(File1, "ShowColordlg1", "Show Color Form", 0, &TForm1::ShowColordlg1Click);
    N4 = separator(File1, "N4");
    Exit1 = item(File1, "Exit1", "Exit", 3, &TForm1::Exit1Click);

    EditMenu1 = MainMenu1->addMenu(QStringLiteral("Edit"));
    EditMenu1->setObjectName(QStringLiteral("EditMenu1"));
    // Qt's own texts: "Undo Write Cerulean", and "Undo" when there is nothing to undo.
    Undo1 = UndoStack->createUndoAction(this);
    Undo1->setObjectName(QStringLiteral("Undo1"));
    Undo1->setShortcuts(QKeySequence::Undo);
    EditMenu1->addAction(Undo1);
    Redo1 = UndoStack->createRedoAction(this);
    Redo1->setObjectName(QStringLiteral("Redo1"));
    Redo1->setShortcuts(QKeySequence::Redo);
    EditMenu1->addAction(Redo1);
    N2 = separator(EditMenu1, "N2");
    RevertPalette1 = EditMenu1->addAction(QStringLiteral("Revert Palette"));
    RevertPalette1->setObjectName(QStringLiteral("RevertPalette1"));
    connect(RevertPalette1, &QAction::triggered, this, &TForm1::RevertPalette1Click);

    Help1 = MainMenu1->addMenu(QStringLiteral("Help"));
    Help1->setObjectName(QStringLiteral("Help1"));
    About1 = item(Help1, "About1", "About", 2, &TForm1::About1Click);
}

void TForm1::Button2Click()
{
    if (!askToDiscardColours() || !askToKeepChanges())
        return;
    // A dialog of its own for each Open. Qt's file dialog, kept and shown again, can leave its
    // file name completions open after Enter accepts a typed path, and they then take every
    // key the user types into the other windows. Building it only here also keeps it out of
    // start-up, where it would cost more than the rest of the window.
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    setUpFileDialog(dialog);
    // Back where the user was last time, on the file being edited if it is there.
    if (!openFolder_.isEmpty())
        dialog.setDirectory(openFolder_);
    if (!fileName_.isEmpty() &&
        (openFolder_.isEmpty() || QFileInfo(fileName_).absolutePath() == openFolder_))
        dialog.selectFile(fileName_);

    OpenDialog = &dialog;
    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    OpenDialog = nullptr;
    openFolder_ = dialog.directory().absolutePath();
    // A cancelled dialog leaves everything as it was.
    if (accepted)
        openFile(dialog.selectedFiles().constFirst());
}

bool TForm1::openFile(const QString &path)
{
    return RunCommand(this, [&] {
        LoadRom(image_, corePath(path));
        // Only a file that loaded becomes the one a save writes to.
        fileName_ = path;
        // The steps of the last image cannot be undone into this one.
        UndoStack->clear();
        Label6->setText(QStringLiteral("editing: ") + readableFileName(path));
        fitStatusLine();
        updateRevertPalette();
        // The fields stay as they are; whether they say what the new image holds is another
        // matter.
        for (std::size_t k = 0; k < PalettePages.size(); ++k)
            updateNotWritten(k);
        Q_EMIT imageOpened();
    });
}

bool TForm1::save()
{
    // Someone else's change, a deletion or a folder in the file's place is reported before
    // anything is written.
    const QString name = readableFileName(QFileInfo(fileName_).fileName());
    DiskChange change = DiskChange::Unchanged;
    if (!RunCommand(this, [&] {
            if (fileName_.isEmpty())
                throw std::runtime_error("No cartridge image is open");
            change = CheckDiskCopy(image_, corePath(fileName_));
            if (change == DiskChange::NotAFile)
                throw std::runtime_error(
                    (name + QStringLiteral(" was replaced by a folder since it was opened; "
                                           "nothing was saved"))
                        .toStdString());
        }))
        return false;
    const DiskChangeAnswer answer = askAboutDiskChange(this, name, change);
    if (answer == DiskChangeAnswer::Cancel)
        return false;
    return RunCommand(this, [&] {
        if (answer == DiskChangeAnswer::Merge)
            saveMerged(name);
        else
            SaveRom(image_, corePath(fileName_));
        UndoStack->setClean();
    });
}

void TForm1::saveMerged(const QString &name)
{
    // The slots before the merge, to tell which ones the other program's changes came into.
    std::array<std::optional<PaletteBytes>, PaletteSlotCount> before;
    for (std::size_t k = 0; k < PaletteSlots.size(); ++k)
        if (image_.bytes.size() >= std::size_t{PaletteSlots[k].offset} + PaletteSlotSize)
            before[k] = ReadPalette(image_, PaletteSlots[k]);
    SaveRomMerged(image_, corePath(fileName_), name.toStdString());
    // The stack owns its steps and hands them out read-only; this window owns the stack.
    auto steps = [this] {
        std::vector<PaletteWriteCommand *> all;
        for (int i = 0; i < UndoStack->count(); ++i)
            if (auto *step = dynamic_cast<const PaletteWriteCommand *>(UndoStack->command(i)))
                all.push_back(const_cast<PaletteWriteCommand *>(step));
        return all;
    }();
    std::vector<std::size_t> cameIn;
    for (std::size_t k = 0; k < PaletteSlots.size(); ++k) {
        if (!before[k] ||
            image_.bytes.size() < std::size_t{PaletteSlots[k].offset} + PaletteSlotSize)
            continue;
        const PaletteBytes now = ReadPalette(image_, PaletteSlots[k]);
        if (now == *before[k])
            continue;
        for (PaletteWriteCommand *step : steps)
            step->rebase(k, *before[k], now);
        // Colours typed but not written stay; the other pages show what came in.
        if (!PalettePages[k]->hasEdits())
            cameIn.push_back(k);
    }
    // The other program made the file shorter than a slot that a step writes: the steps
    // cannot be undone into this image, as after an Open.
    if (!std::all_of(steps.begin(), steps.end(),
                     [](const PaletteWriteCommand *step) { return step->fitsImage(); }))
        UndoStack->clear();
    showSlotBytes(cameIn);
    for (std::size_t k = 0; k < PalettePages.size(); ++k)
        updateNotWritten(k);
    updateRevertPalette();
}

void TForm1::Button1Click()
{
    if (save())
        confirmSave();
}

void TForm1::confirmSave()
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Info"), QStringLiteral("File saved!"),
                    QMessageBox::Ok, this);
    box.exec();
}

void TForm1::SaveAs1Click()
{
    if (fileName_.isEmpty()) {
        RunCommand(this, [] { throw std::runtime_error("No cartridge image is open"); });
        return;
    }
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("SaveAsDialog"));
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    setUpFileDialog(dialog);
    // A name typed without an extension gets the open file's own.
    const QString suffix = QFileInfo(fileName_).suffix();
    dialog.setDefaultSuffix(suffix.isEmpty() ? QStringLiteral("gb") : suffix);
    dialog.setDirectory(QFileInfo(fileName_).absolutePath());
    dialog.selectFile(fileName_);

    SaveAsDialog = &dialog;
    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    SaveAsDialog = nullptr;
    if (accepted)
        saveAs(dialog.selectedFiles().constFirst());
}

void TForm1::saveAs(const QString &path)
{
    if (isSameFile(path, fileName_)) {
        Button1Click();
        return;
    }
    // Only a file that was written becomes the one being edited.
    if (!RunCommand(this, [&] { SaveRom(image_, corePath(path)); }))
        return;
    fileName_ = path;
    UndoStack->setClean();
    Label6->setText(QStringLiteral("editing: ") + readableFileName(path));
    fitStatusLine();
    confirmSave();
}

bool TForm1::askToKeepChanges()
{
    if (!isModified())
        return true;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Tintora"),
                    QStringLiteral("The palettes written to the image have not been saved.\n"
                                   "Save the changes to %1?")
                        .arg(QFileInfo(fileName_).fileName()),
                    QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("UnsavedChangesBox"));
    box.setTextFormat(Qt::PlainText);
    QPushButton *saveButton = box.addButton(QStringLiteral("Save"), QMessageBox::AcceptRole);
    QPushButton *discardButton =
        box.addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    QPushButton *cancelButton = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(saveButton);
    box.setEscapeButton(cancelButton);
    box.exec();
    if (box.clickedButton() == saveButton)
        return save();
    return box.clickedButton() == discardButton;
}

QString TForm1::exchangeFileName(const QString &objectName, const QString &title, bool save,
                                 const QStringList &filters, const QString &suggested)
{
    const bool open = RunCommand(this, [this] {
        if (fileName_.isEmpty())
            throw std::runtime_error("No cartridge image is open");
    });
    if (!open)
        return QString();
    QFileDialog dialog(this);
    dialog.setObjectName(objectName);
    dialog.setWindowTitle(title);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    dialog.setOption(QFileDialog::DontUseNativeDialog);
#endif
    dialog.setDirectory(QFileInfo(fileName_).absolutePath());
    if (save) {
        // A name without an extension gets the chosen filter's, which then picks the format.
        auto suffixOf = [](const QString &filter) {
            const int star = filter.indexOf(QLatin1String("*."));
            return filter.mid(star + 2, filter.indexOf(QLatin1Char(')'), star) - star - 2);
        };
        dialog.setDefaultSuffix(suffixOf(filters.value(0)));
        connect(&dialog, &QFileDialog::filterSelected, &dialog,
                [&dialog, suffixOf](const QString &filter) {
                    dialog.setDefaultSuffix(suffixOf(filter));
                });
        dialog.selectFile(suggested);
    }
    ExchangeDialog = &dialog;
    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    ExchangeDialog = nullptr;
    return accepted ? dialog.selectedFiles().constFirst() : QString();
}

namespace {

QStringList paletteFilters()
{
    QStringList filters;
    for (const TPaletteFormat &format : PaletteFormats)
        filters << QStringLiteral("%1 (*%2)")
                       .arg(QLatin1String(format.description), QLatin1String(format.extension));
    return filters;
}

} // namespace

void TForm1::ImportPalettes1Click()
{
    QStringList filters = paletteFilters();
    filters.prepend(QStringLiteral("Palette Files (*.gpl *.pal *.hex *.json)"));
    const QString path =
        exchangeFileName(QStringLiteral("ImportDialog"), QStringLiteral("Import Palettes"), false,
                         filters, QString());
    if (path.isEmpty())
        return;
    std::string note;
    const bool imported = RunCommand(this, [&] {
        const std::string file = corePath(path);
        const PaletteWords words = LoadPaletteFile(file);
        applySlotBytes(QStringLiteral("Import Palettes"), PaletteSlotBytes(words, file));
        note = UnusedColoursNote(words, file);
    });
    if (imported && !note.empty()) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Tintora"),
                        QString::fromUtf8(note.c_str()), QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("ImportNoteBox"));
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
}

void TForm1::ExportPalettes1Click()
{
    const QString suggested = QFileInfo(fileName_).completeBaseName() + QStringLiteral(".gpl");
    const QString path =
        exchangeFileName(QStringLiteral("ExportDialog"), QStringLiteral("Export Palettes"), true,
                         paletteFilters(), suggested);
    if (path.isEmpty())
        return;
    RunCommand(this, [&] { SavePaletteFile(corePath(path), ReadPaletteWords(image_)); });
}

void TForm1::ExportPatch1Click()
{
    const QStringList filters = {QStringLiteral("IPS Patch (*.ips)"),
                                 QStringLiteral("BPS Patch (*.bps)")};
    const QString suggested = QFileInfo(fileName_).completeBaseName() + QStringLiteral(".ips");
    const QString path = exchangeFileName(QStringLiteral("PatchDialog"),
                                          QStringLiteral("Export Patch"), true, filters, suggested);
    if (path.isEmpty())
        return;
    RunCommand(this, [&] {
        const std::string file = corePath(path);
        WriteFileBytes(file, MakePatch(file, image_.opened, image_.bytes));
    });
}

void TForm1::Exit1Click()
{
    close();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (askToDiscardColours() && askToKeepChanges())
        event->accept();
    else
        event->ignore();
}

void TForm1::About1Click()
{
    if (aboutBox_)
        aboutBox_->exec();
}

void TForm1::ShowColordlg1Click()
{
    if (!colorWindow_)
        return;
    colorWindow_->show();
    colorWindow_->raise();
    colorWindow_->activateWindow();
}

void TForm1::Timer1Timer()
{
    Timer1->stop();
    if (colorWindow_)
        colorWindow_->show();
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!placed_ && !event->spontaneous()) {
        placed_ = true;
        placeWindows();
    }
}

void TForm1::placeWindows()
{
    const QScreen *where = screen();
    if (!where)
        return;
    const QRect frame = frameGeometry();
    const QMargins margins(geometry().left() - frame.left(), geometry().top() - frame.top(),
                           frame.right() - geometry().right(),
                           frame.bottom() - geometry().bottom());
    QSize below(0, 0);
    if (colorWindow_) {
        // Until the colour window is on screen its frame is taken to be as wide as this one's.
        below = colorWindow_->frameGeometry().size();
        if (!colourWindowOnScreen())
            below = colorWindow_->size().grownBy(margins);
    }
    const QPoint place = FitWindowsOnScreen(frame, below, where->availableGeometry());
    if (place != frame.topLeft())
        move(place);
}

void TForm1::Timer2Timer()
{
    if (!colorWindow_)
        return;
    colorWindow_->DockColorWindow();
    // Both frames are known once the colour window is on screen, which they were not when this
    // window was first placed.
    if (!placedWithColours_ && colourWindowOnScreen()) {
        placedWithColours_ = true;
        placeWindows();
    }
}

bool TForm1::colourWindowOnScreen() const
{
    return colorWindow_ && colorWindow_->isVisible() && colorWindow_->windowHandle() &&
           colorWindow_->windowHandle()->isExposed();
}

void TForm1::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    // Follow at once where the system reports the move; Timer2 catches the rest.
    if (colorWindow_)
        colorWindow_->DockColorWindow();
}

void TForm1::SetButtonClick(std::size_t page, int color)
{
    if (!colorWindow_)
        return;
    // Before its first showing the colour window's boxes are built here, with their "00".
    colorWindow_->ensureBuilt();
    PalettePages[page]->setColorTexts(color, colorWindow_->Edit1->text(),
                                      colorWindow_->Edit2->text());
}

void TForm1::WriteToRomClick(std::size_t page)
{
    RunCommand(this, [&] {
        // Every text is read before the image is looked at, as WritePalette does, so a bad
        // field is reported first; a refused write pushes nothing.
        const PaletteBytes bytes = ParsePaletteTexts(PalettePages[page]->texts());
        // The page keeps its texts as typed: they now say what the slot holds.
        pushSlotBytes(QStringLiteral("Write ") + QString::fromUtf8(PaletteSlots[page].caption),
                      {{page, bytes}});
        PalettePages[page]->setWritten();
    });
}

void TForm1::applySlotBytes(const QString &stepName,
                            const std::vector<std::pair<std::size_t, PaletteBytes>> &slots)
{
    showSlotBytes(pushSlotBytes(stepName, slots));
}

std::vector<std::size_t>
TForm1::pushSlotBytes(const QString &stepName,
                      const std::vector<std::pair<std::size_t, PaletteBytes>> &slots)
{
    std::vector<PaletteWriteCommand::SlotChange> changes;
    changes.reserve(slots.size());
    std::vector<std::size_t> moved;
    for (const auto &[slot, bytes] : slots) {
        if (slot >= PaletteSlots.size())
            throw PaletteError("There is no palette number " + std::to_string(slot));
        // Refuses a slot that does not fit before anything changes.
        const PaletteBytes before = ReadPalette(image_, PaletteSlots[slot]);
        // A slot that already holds its bytes is no change, and so no step and no unsaved mark.
        if (before == bytes)
            continue;
        changes.push_back({slot, before, bytes});
        moved.push_back(slot);
    }
    if (changes.empty())
        return moved;
    // The stack runs the command's first redo(), which only stores bytes into checked slots.
    UndoStack->push(new PaletteWriteCommand(
        image_, stepName, std::move(changes),
        [this](const std::vector<std::size_t> &slots) { showSlotBytes(slots); }));
    return moved;
}

void TForm1::showSlotBytes(const std::vector<std::size_t> &slots)
{
    // Pages not built yet have nothing to show; they are built with their fields empty.
    for (std::size_t slot : slots) {
        PalettePage *page = PalettePages[slot];
        if (page->isBuilt())
            page->setBytes(ReadPalette(image_, page->slot()));
    }
}

void TForm1::updateNotWritten(std::size_t page)
{
    PalettePage *palette = PalettePages[page];
    if (!palette->isBuilt())
        return;
    bool differs = palette->hasEdits();
    if (differs) {
        const TPaletteSlot &slot = palette->slot();
        const std::optional<PaletteBytes> typed = palette->bytes();
        differs = !typed || image_.bytes.size() < std::size_t{slot.offset} + PaletteSlotSize ||
                  *typed != ReadPalette(image_, slot);
    }
    palette->setNotWritten(differs);
}

bool TForm1::askToDiscardColours()
{
    QStringList captions;
    for (PalettePage *page : PalettePages) {
        if (page->isBuilt() && page->isNotWritten())
            captions << QString::fromUtf8(page->slot().caption).trimmed();
    }
    if (captions.isEmpty())
        return true;
    QString who;
    if (captions.size() == 1)
        who = captions.constFirst() + QStringLiteral(" has");
    else if (captions.size() <= 3)
        who = QStringList(captions.mid(0, captions.size() - 1)).join(QStringLiteral(", ")) +
              QStringLiteral(" and ") + captions.constLast() + QStringLiteral(" have");
    else
        who = QStringLiteral("%1 pages have").arg(captions.size());
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Tintora"),
                    who + QStringLiteral(" colours that are not written to the image. Discard "
                                         "them?"),
                    QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("UnwrittenColoursBox"));
    box.setTextFormat(Qt::PlainText);
    QPushButton *discard = box.addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // A hasty Enter keeps the colours.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == discard;
}

void TForm1::RevertPalette1Click()
{
    const int index = PageControl1->currentIndex();
    if (index < 1)
        return;
    const auto slot = std::size_t(index - 1);
    const TPaletteSlot &where = PaletteSlots[slot];
    RunCommand(this, [&] {
        if (image_.opened.size() < std::size_t{where.offset} + PaletteSlotSize)
            throw PaletteError("The file as opened has no palette \"" + std::string(where.caption) +
                               "\"");
        PaletteBytes opened;
        std::copy_n(image_.opened.begin() + where.offset, PaletteSlotSize, opened.begin());
        applySlotBytes(QStringLiteral("Revert ") + QString::fromUtf8(where.caption),
                       {{slot, opened}});
    });
}

void TForm1::updateRevertPalette()
{
    bool differs = false;
    const int index = PageControl1->currentIndex();
    if (index >= 1 && !fileName_.isEmpty()) {
        const TPaletteSlot &where = PaletteSlots[std::size_t(index - 1)];
        const std::size_t end = std::size_t{where.offset} + PaletteSlotSize;
        if (image_.bytes.size() >= end && image_.opened.size() >= end)
            differs = !std::equal(image_.opened.begin() + where.offset, image_.opened.begin() + end,
                                  image_.bytes.begin() + where.offset);
    }
    RevertPalette1->setEnabled(differs);
}

QString TForm1::draggedFile(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls())
        return {};
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls.constFirst().isLocalFile())
        return {};
    const QString path = urls.constFirst().toLocalFile();
    return QFileInfo(path).isFile() ? path : QString();
}

bool TForm1::acceptFileDrop(QDropEvent *event)
{
    // While a dialog is open the window takes nothing, so the cursor says so. A file is only
    // ever read: told Move, a file manager would delete it.
    if (QApplication::activeModalWidget() || !(event->possibleActions() & Qt::CopyAction) ||
        draggedFile(event->mimeData()).isEmpty()) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

void TForm1::dragEnterEvent(QDragEnterEvent *event)
{
    acceptFileDrop(event);
}

void TForm1::dragMoveEvent(QDragMoveEvent *event)
{
    acceptFileDrop(event);
}

void TForm1::dropEvent(QDropEvent *event)
{
    if (!acceptFileDrop(event))
        return;
    const QString path = draggedFile(event->mimeData());
    // The question about unsaved writes is a dialog of its own; the program the file came from
    // should not wait for it to finish its drag.
    QTimer::singleShot(0, this, [this, path] { openDroppedFile(path); });
}

void TForm1::openDroppedFile(const QString &path)
{
    if (QApplication::activeModalWidget())
        return;
    if (askToDiscardColours() && askToKeepChanges())
        openFile(path);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        // Files dragged over a palette field are the window's; text stays the field's.
        if (static_cast<QDropEvent *>(event)->mimeData()->hasUrls()) {
            if (event->type() == QEvent::DragEnter)
                dragEnterEvent(static_cast<QDragEnterEvent *>(event));
            else if (event->type() == QEvent::DragMove)
                dragMoveEvent(static_cast<QDragMoveEvent *>(event));
            else
                dropEvent(static_cast<QDropEvent *>(event));
            return true;
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::ReadFromRomClick(std::size_t page)
{
    RunCommand(this, [&] {
        PalettePage *palette = PalettePages[page];
        // Read first: a failed read leaves the fields as they were.
        const PaletteBytes bytes = ReadPalette(image_, palette->slot());
        palette->setBytes(bytes);
    });
}

void TForm1::SwatchClick(std::size_t page, int color)
{
    const std::optional<std::uint16_t> word = PalettePages[page]->colorWord(color);
    if (!word || !colorWindow_) {
        QApplication::beep();
        return;
    }
    const DecodedColor channels = DecodeColorWord(*word);
    colorWindow_->SetChannels(channels.r * 8, channels.g * 8, channels.b * 8);
    // Shown if it was closed, so the colour is seen; the focus stays on the page.
    if (!colorWindow_->isVisible())
        colorWindow_->show();
}

void TForm1::LookClick(ColorLook look)
{
    look_ = look;
    const std::pair<ColorLook, QAction *> choices[] = {
        {ColorLook::ColoursAsStored, ColoursAsStored1},
        {ColorLook::ScreenCurve, ScreenCurve1},
        {ColorLook::ScreenColours, ScreenColours1}};
    for (const auto &[which, action] : choices)
        action->setChecked(which == look);
    for (PalettePage *palette : PalettePages)
        palette->setLook(look);
    if (colorWindow_)
        colorWindow_->setLook(look);
    if (play_)
        play_->setLook(look);
}

void TForm1::PlayRom1Click()
{
    RunCommand(this, [this] {
        if (fileName_.isEmpty())
            throw std::runtime_error("No cartridge image is open");
        // The game core's module is loaded here, the first time, never at start.
        if (!play_) {
            play_ = CreatePlayWindow(image_, look_, this);
            connect(this, &TForm1::imageOpened, play_->window(), [this] { play_->imageOpened(); });
        }
        play_->showGame();
    });
}
