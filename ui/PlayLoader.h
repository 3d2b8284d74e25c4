#pragma once

#include "PlayModule.h"

// Loads the Play window's module the first time it is called and creates the window. Throws
// std::runtime_error, with the error box's message, when this build has no module or it cannot
// be loaded.
PlayModule *CreatePlayWindow(TRomImage &image, ColorLook look, QWidget *parent);
