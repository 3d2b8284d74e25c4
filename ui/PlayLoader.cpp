#include "PlayLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <stdexcept>

#ifndef TINTORA_PLAY_MODULE
PlayModule *CreatePlayWindow(TRomImage &, ColorLook, QWidget *)
{
    throw std::runtime_error("This build of Tintora has no game core, so it cannot play the "
                             "image");
}
#else
namespace {

// Where the install puts the module, from the program's folder; else the build tree's own, for
// the program and the tests run from there.
QString modulePath()
{
    const QString installed = QDir(QCoreApplication::applicationDirPath())
                                  .filePath(QStringLiteral(TINTORA_PLAY_MODULE_INSTALLED));
    if (QFileInfo::exists(installed))
        return installed;
    return QStringLiteral(TINTORA_PLAY_MODULE);
}

} // namespace

PlayModule *CreatePlayWindow(TRomImage &image, ColorLook look, QWidget *parent)
{
    // Never unloaded: the window's code stays mapped as long as the window may exist.
    static QLibrary library(modulePath());
    auto create = reinterpret_cast<CreatePlayFunction>(library.resolve(TINTORA_PLAY_ENTRY));
    if (!create)
        throw std::runtime_error("The game core could not be loaded: " +
                                 library.errorString().toStdString());
    return create(image, look, parent);
}
#endif
