#pragma once

#include "rom_image.h"

#include <memory>

class TForm1;
class TForm2;
class TAboutBox;

// The program's windows and its one cartridge image, created in start-up order: the main
// window first, then the colour window and the About box, both hidden.
class AppWindows {
public:
    AppWindows();
    ~AppWindows();
    AppWindows(const AppWindows &) = delete;
    AppWindows &operator=(const AppWindows &) = delete;

    TRomImage Image;
    // Owned by Form1 through Qt's parent chain.
    TForm1 *Form1 = nullptr;
    TForm2 *Form2 = nullptr;
    TAboutBox *AboutBox = nullptr;

private:
    std::unique_ptr<TForm1> form1_;
};
