#pragma once

#include "color_look.h"

#include <QString>
#include <QWidget>

#include <array>
#include <optional>

class QFrame;
class QLabel;
class QAction;
class QLineEdit;
class QMenu;
class QScrollBar;
class SpinEdit;

// The channel values (0 to 248, steps of 8) that a pasted colour text stands for: "#RRGGBB",
// each channel down to its step (ChannelFromByte), or a word "$XXXX" / "0xXXXX" up to 7FFF, which
// wins when the text holds both (as a copied text does). Nothing for any other text.
std::optional<std::array<int, 3>> ColourFromText(const QString &text);

// The colour window "Colors Form": composes a colour from red, green and blue and shows its
// two byte texts, ready for a palette page to copy. It sits docked under the main window.
class TForm2 : public QWidget {
    Q_OBJECT
public:
    // parent is the main window; the colour window is a tool window docked under it.
    explicit TForm2(QWidget *parent = nullptr);

    // Puts the window's left edge at the main window's left and its top under the main
    // window's frame, changing only what differs (left first, then top).
    void DockColorWindow();

    // The controls are built on the first showing, or sooner by whoever reads or writes them.
    void ensureBuilt();
    bool isBuilt() const { return built_; }
    void setVisible(bool visible) override;

    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QFrame *c = nullptr; // the swatch
    SpinEdit *r = nullptr;
    SpinEdit *g = nullptr;
    SpinEdit *b = nullptr;
    QScrollBar *ScrollBar1 = nullptr; // red
    QScrollBar *ScrollBar2 = nullptr; // green
    QScrollBar *ScrollBar3 = nullptr; // blue
    QFrame *Bevel1 = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *Edit1 = nullptr; // low-byte text
    QLineEdit *Edit2 = nullptr; // high-byte text
    QLabel *Label1 = nullptr;
    QMenu *PopupMenu1 = nullptr; // the swatch's context menu
    QAction *CopyColour1 = nullptr;
    QAction *PasteColour1 = nullptr;

    // How the swatch shows the colour; in "Colours as stored" it shows the channel values as
    // they stand. Changes no value and no hex box.
    ColorLook look() const { return look_; }
    void setLook(ColorLook look);
    // Sets the three channel values as the number fields would, red first.
    void SetChannels(int red, int green, int blue);

public Q_SLOTS:
    // Any number field changed: sliders follow, then the swatch and the hex boxes.
    void rChange();
    // Any slider moved: the number fields follow.
    void ScrollBar1Change();
    void FormShow();
    // Puts "#RRGGBB $XXXX" on the clipboard: the swatch's colour as stored, then the word.
    void CopyColour1Click();
    // Takes "#RRGGBB" (each channel to the nearest step) or "$XXXX"/"0xXXXX" from the
    // clipboard; anything else beeps and changes nothing.
    void PasteColour1Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void installSwatchMenu();
    void applyLook();

    ColorLook look_ = ColorLook::ColoursAsStored;
    void buildControls();

    bool built_ = false;
};
