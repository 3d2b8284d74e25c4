#pragma once

#include "color_look.h"
#include "palette.h"
#include "rom_image.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QString>

#include <cstddef>
#include <utility>
#include <vector>

class MultiRowPageControl;
class QPoint;
class QRect;
class QSize;
class PalettePage;
class PlayModule;
class QAction;
class QActionGroup;
class QFileDialog;
class QLabel;
class QMenu;
class QMenuBar;
class QMimeData;
class QPushButton;
class QTimer;
class QUndoStack;
class TAboutBox;
class TForm2;

// Where a window frame goes that is wanted at `frame`, with a frame of size `below` docked under
// its left edge: at `frame` where both lie inside `available`, else the least move from there
// that puts them inside (their top left corner where they are larger than it).
QPoint FitWindowsOnScreen(const QRect &frame, const QSize &below, const QRect &available);

// The main window: the page set with the Open/Save page and the twelve palette pages, and
// the menu. Holds no image of its own; it edits the process's one TRomImage.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(TRomImage &image, QWidget *parent = nullptr);
    ~TForm1() override;

    // The colour window and the About box are created after this window, as at start-up.
    void setCompanions(TForm2 *colorWindow, TAboutBox *aboutBox);

    // The file being edited: the one last opened successfully; empty before that.
    QString fileName() const { return fileName_; }
    // Loads the file as the Open command does after its dialog; false after the error box.
    // Used for a file handed over on the command line, as a file manager does.
    bool openFile(const QString &path);
    // Whether the image holds palette writes that are not saved yet: the undo stack is away
    // from its clean state.
    bool isModified() const { return isWindowModified(); }
    // Puts the given bytes into the slots (indices into PaletteSlots) as one undoable step,
    // "Undo <stepName>", and shows them on the built pages of the slots that changed. Slots that
    // already hold their bytes are left out; when none is left, no step is pushed. Throws
    // PaletteError, changing nothing, when a slot does not fit the image; call it inside
    // RunCommand.
    void applySlotBytes(const QString &stepName,
                        const std::vector<std::pair<std::size_t, PaletteBytes>> &slots);

    MultiRowPageControl *PageControl1 = nullptr;
    QWidget *TabSheet13 = nullptr;
    QPushButton *Button2 = nullptr;          // "Open Rom"
    QLabel *Label6 = nullptr;                // status line
    QPushButton *Button1 = nullptr;          // "Save Rom"
    std::vector<PalettePage *> PalettePages; // in PaletteSlots order
    QFileDialog *OpenDialog = nullptr;       // while the Open command's dialog is up
    QFileDialog *ExchangeDialog = nullptr;   // while an import or export dialog is up
    QFileDialog *SaveAsDialog = nullptr;     // while the Save As dialog is up
    QUndoStack *UndoStack = nullptr;         // palette writes; clean where the file was saved
    QTimer *Timer1 = nullptr;
    QTimer *Timer2 = nullptr;

    QMenuBar *MainMenu1 = nullptr;
    QList<QIcon> ImageList1;
    QMenu *File1 = nullptr;
    QAction *Open1 = nullptr;
    QAction *Save1 = nullptr;
    QAction *ImportPalettes1 = nullptr;
    QAction *ExportPalettes1 = nullptr;
    QAction *ExportPatch1 = nullptr;
    QAction *SaveAs1 = nullptr;
    QAction *N1 = nullptr;
    QAction *ShowColordlg1 = nullptr;
    QAction *N4 = nullptr;
    QAction *Exit1 = nullptr;
    QMenu *View1 = nullptr;
    QActionGroup *LookGroup = nullptr; // the three looks, one checked
    QAction *ColoursAsStored1 = nullptr;
    QAction *ScreenCurve1 = nullptr;
    QAction *ScreenColours1 = nullptr;
    QAction *N5 = nullptr;
    QAction *PlayRom1 = nullptr; // "Play Rom"
    QMenu *EditMenu1 = nullptr;
    QAction *Undo1 = nullptr;
    QAction *Redo1 = nullptr;
    QAction *N2 = nullptr;
    QAction *RevertPalette1 = nullptr;
    QMenu *Help1 = nullptr;
    QAction *About1 = nullptr;

public Q_SLOTS:
    void Button2Click(); // Open
    void Button1Click(); // Save
    void ImportPalettes1Click();
    void ExportPalettes1Click();
    void ExportPatch1Click(); // the image in memory against the file as it was opened
    void SaveAs1Click();
    void RevertPalette1Click();
    void Exit1Click();
    void About1Click();
    void ShowColordlg1Click();
    void Timer1Timer();
    void Timer2Timer();
    // The "Set" button of colour `color` (0..3) and "Write To Rom" of palette page `page`.
    void SetButtonClick(std::size_t page, int color);
    void WriteToRomClick(std::size_t page);
    // "Read From Rom" of palette page `page`: its slot's bytes into its eight fields.
    void ReadFromRomClick(std::size_t page);
    // A click on the swatch of colour `color` (0..3): that colour into the colour window.
    void SwatchClick(std::size_t page, int color);
    // View > one of the looks: every swatch and preview, and the colour window's swatch.
    void LookClick(ColorLook look);
    // View > "Play Rom": the image in memory running in the Play window.
    void PlayRom1Click();

    ColorLook look() const { return look_; }
    // The Play window once it has been opened, else null.
    PlayModule *playWindow() const { return play_; }

Q_SIGNALS:
    // Another image replaced the one in memory (Open, a dropped file).
    void imageOpened();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenu();
    void buildStartPage();
    void buildPalettePages();
    void buildViewMenu();
    void fitStatusLine();
    // Moves this window, where it and the colour window docked under it would leave the
    // screen's available area, the least distance that brings both inside.
    void placeWindows();
    bool colourWindowOnScreen() const;
    // Saves the image to the file being edited; false (after the error box) when it fails.
    bool save();
    // Save's Merge: the changes here onto the file as another program left it (named `name`
    // in a conflict's message); the palettes that came from that program stay in the undo
    // steps. Throws.
    void saveMerged(const QString &name);
    // Saves to another file, which then becomes the one being edited.
    void saveAs(const QString &path);
    void confirmSave();
    // Revert Palette is there only where the current page's slot differs from the file as opened.
    void updateRevertPalette();
    // The one local file a drag carries, or empty when it carries anything else.
    static QString draggedFile(const QMimeData *mime);
    void openDroppedFile(const QString &path);
    // Before unsaved writes would be dropped: true to go on, false to stop.
    bool askToKeepChanges();
    // The file the user picks for an import or export, empty when cancelled; refuses (with the
    // error box) when no image is open.
    QString exchangeFileName(const QString &objectName, const QString &title, bool save,
                             const QStringList &filters, const QString &suggested);
    // Pushes the bytes that differ from the slots' as one step; returns those slots (no step
    // when there are none). Throws as applySlotBytes does.
    std::vector<std::size_t>
    pushSlotBytes(const QString &stepName,
                  const std::vector<std::pair<std::size_t, PaletteBytes>> &slots);
    // Every built page of these slots shows its slot's bytes, as Read From Rom does.
    void showSlotBytes(const std::vector<std::size_t> &slots);
    // "not written yet" on the page while its edited fields do not say what its slot holds.
    void updateNotWritten(std::size_t page);
    // Before colours typed on a page but not written would be lost: true to go on.
    bool askToDiscardColours();
    // Takes a dragged file as a copy; refuses anything else.
    bool acceptFileDrop(QDropEvent *event);

    TRomImage &image_;
    TForm2 *colorWindow_ = nullptr;
    TAboutBox *aboutBox_ = nullptr;
    QString fileName_;
    QString openFolder_; // where the Open dialog was left last time
    ColorLook look_ = ColorLook::ColoursAsStored;
    bool placed_ = false;            // on the first showing
    bool placedWithColours_ = false; // once the colour window is on screen
    PlayModule *play_ = nullptr;     // owned through Qt's parent chain
};
