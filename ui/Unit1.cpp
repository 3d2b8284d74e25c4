#include "Unit1.h"

#include "CommandRunner.h"
#include "Fonts.h"
#include "MultiRowPageControl.h"
#include "PalettePage.h"
#include "Pictures.h"
#include "Unit2.h"
#include "Unit3.h"
#include "palette.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

constexpr int ClientWidth = 529;
constexpr int ClientHeight = 289;

const QColor Silver(0xC0, 0xC0, 0xC0);

const char *const NoFileNote =
    "***Note: You Have Not Picked A File To Edit And Any Thing You Do Will Not Work***";

// The core takes file names as the system spells them: bytes on POSIX, UTF-8 on Windows
// (where it turns them into the wide names the system takes).
std::string corePath(const QString &path)
{
#ifdef Q_OS_WIN
    return path.toStdString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

} // namespace

TForm1::TForm1(TRomImage &image, QWidget *parent) : QMainWindow(parent), image_(image)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tintora"));
    setWindowIcon(loadIcon(QStringLiteral(":/icons/tintora.png")));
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

    buildStartPage();
    buildPalettePages();
    buildMenu();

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
    // Always plain text, which is how fitStatusLine measures it.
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
        PalettePages.push_back(page);
        PageControl1->addTab(page, QString::fromUtf8(PaletteSlots[k].caption));
    }
    PageControl1->setCurrentIndex(0);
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
    N1 = separator(File1, "N1");
    ShowColordlg1 = item(File1, "ShowColordlg1", "Show Color Form", 0, &TForm1::ShowColordlg1Click);
    N4 = separator(File1, "N4");
    Exit1 = item(File1, "Exit1", "Exit", 3, &TForm1::Exit1Click);

    Help1 = MainMenu1->addMenu(QStringLiteral("Help"));
    Help1->setObjectName(QStringLiteral("Help1"));
    About1 = item(Help1, "About1", "About", 2, &TForm1::About1Click);
}

void TForm1::Button2Click()
{
    if (!askToKeepChanges())
        return;
    // A dialog of its own for each Open. Qt's file dialog, kept and shown again, can leave its
    // file name completions open after Enter accepts a typed path, and they then take every
    // key the user types into the other windows. Building it only here also keeps it out of
    // start-up, where it would cost more than the rest of the window.
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(QStringLiteral("Game Boy Files(*.gb,*.gbc) (*.gb *.gbc)"));
    dialog.setOption(QFileDialog::HideNameFilterDetails);
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    // Elsewhere the "native" dialog depends on the desktop's plugins; Qt's own is the same
    // everywhere and can be driven by tests.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
#endif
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
        setWindowModified(false);
        Label6->setText(QStringLiteral("editing: ") + path);
        fitStatusLine();
    });
}

bool TForm1::save()
{
    return RunCommand(this, [&] {
        if (fileName_.isEmpty())
            throw std::runtime_error("No cartridge image is open");
        SaveRom(image_, corePath(fileName_));
        setWindowModified(false);
    });
}

void TForm1::Button1Click()
{
    if (!save())
        return;
    QMessageBox box(QMessageBox::Information, QStringLiteral("Info"), QStringLiteral("File saved!"),
                    QMessageBox::Ok, this);
    box.exec();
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

void TForm1::Exit1Click()
{
    close();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (askToKeepChanges())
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

void TForm1::Timer2Timer()
{
    if (colorWindow_)
        colorWindow_->DockColorWindow();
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
        const PalettePage *palette = PalettePages[page];
        WritePalette(image_, palette->slot(), palette->texts());
        setWindowModified(true);
    });
}
