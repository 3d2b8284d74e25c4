#pragma once

#include <QFont>

// The window fonts, by pixel height. "MS Sans Serif" and "Arial" exist on Windows; elsewhere
// Liberation Sans stands in, which has Arial's metrics.
QFont msSansSerifFont(int pixelHeight);
QFont arialFont(int pixelHeight, bool bold = false);
