#pragma once

#include <QByteArray>
#include <QString>

#include <string>

// File names between the system and the window. A POSIX name is any bytes; Qt decodes it as
// UTF-8 and turns every byte that is not into U+FFFD, so the file could no longer be found or
// saved. These keep each such byte as a lone surrogate U+DC80..U+DCFF instead (as Python's
// "surrogateescape" does), which no valid UTF-8 decodes to, so the way back is exact.

// A name as the system gave it (an argument, getcwd) into a QString; lossless on POSIX.
QString fileNameFromSystem(const QByteArray &name);

// The name as the core takes it: the system's bytes on POSIX, UTF-8 on Windows (where the core
// turns it into the wide name the system takes).
std::string systemFileName(const QString &name);

// For showing: every byte kept above shown as U+FFFD.
QString readableFileName(const QString &name);
