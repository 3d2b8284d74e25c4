#include "Unit1.h"

TForm1::TForm1(TRomImage &image, QWidget *parent) : QMainWindow(parent), image_(image)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tintora"));
}

void TForm1::setCompanions(TForm2 *colorWindow, TAboutBox *aboutBox)
{
    colorWindow_ = colorWindow;
    aboutBox_ = aboutBox;
}
