#pragma once

#include "rom_image.h"

#include <QMainWindow>

class TForm2;
class TAboutBox;

// Placeholder until the main window lands.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(TRomImage &image, QWidget *parent = nullptr);
    void setCompanions(TForm2 *colorWindow, TAboutBox *aboutBox);

private:
    TRomImage &image_;
    TForm2 *colorWindow_ = nullptr;
    TAboutBox *aboutBox_ = nullptr;
};
