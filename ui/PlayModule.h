#pragma once

#include "color_look.h"
#include "rom_image.h"

class QWidget;

// The Play window as the main window sees it. It lives in a module of its own (play/), loaded
// the first time the user opens it, so start-up never maps the game core's libraries.
class PlayModule {
public:
    virtual ~PlayModule() = default;
    // Shows the window with the image running in it, from power-on when it was not running.
    // Throws std::runtime_error, with the error box's message, when the core cannot run it.
    virtual void showGame() = 0;
    // Another image is open: the game starts again on it.
    virtual void imageOpened() = 0;
    virtual void setLook(ColorLook look) = 0;
    virtual QWidget *window() = 0;
};

// The module's one entry: a Play window for the image, a child of parent.
using CreatePlayFunction = PlayModule *(*)(TRomImage &image, ColorLook look, QWidget *parent);
#define TINTORA_PLAY_ENTRY "TintoraCreatePlay"
