/*
 * Creates the main window on the shared image, then hands it its two child windows.
 */
#include "AppWindows.h"

#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"

AppWindows::AppWindows() : form1_(std::make_unique<TForm1>(Image))
{
    Form1 = form1_.get();
    Form2 = new TForm2(Form1);
    AboutBox = new TAboutBox(Form1);
    Form1->setCompanions(Form2, AboutBox);
}

// Defaulted here because unique_ptr needs the complete TForm1 to delete it.
AppWindows::~AppWindows() = default;
