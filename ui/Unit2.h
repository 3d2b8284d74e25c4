#pragma once

#include <QWidget>

class QLineEdit;

// The colour window "Colors Form": composes a colour and shows its two byte texts.
class TForm2 : public QWidget {
    Q_OBJECT
public:
    // parent is the main window; the colour window is a tool window docked under it.
    explicit TForm2(QWidget *parent = nullptr);

    // Puts the window's left edge at the main window's left and its top under the main
    // window's frame, changing only what differs (left first, then top).
    void DockColorWindow();

    QLineEdit *Edit1 = nullptr; // low-byte text
    QLineEdit *Edit2 = nullptr; // high-byte text
};
