#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The program's own pictures (PNG, compiled in), read by Qt's built-in PNG reader alone. Asked
// for a file without being told its format, Qt loads every image-format plugin to learn
// whether one of them reads PNG better, which costs more than the picture itself.
QPixmap loadPicture(const QString &path);
QIcon loadIcon(const QString &path);
// The program's icon, :/icons/tintora.png, from its pixels compiled in: the window's icon is set
// before the first paint, and reading any picture file first makes Qt list its image plugins.
QIcon loadProgramIcon();
// The same icon, read only when something first draws it or asks for its sizes: the menus'
// pictures wait until a menu opens.
QIcon loadIconWhenDrawn(const QString &path);
