#include "PalettePage.h"

PalettePage::PalettePage(QWidget *parent) : QWidget(parent) {}
