#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;
class QScrollBar;
class SpinEdit;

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

public Q_SLOTS:
    // Any number field changed: sliders follow, then the swatch and the hex boxes.
    void rChange();
    // Any slider moved: the number fields follow.
    void ScrollBar1Change();
    void FormShow();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();

    bool built_ = false;
};
