#include "AppWindows.h"
#include "Fonts.h"
#include "ProjectInfo.h"
#include "Unit1.h"

#include <QApplication>
#include <QByteArray>
#include <QFileInfo>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    // The one option; answered before Qt starts so it works without a display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("tintora %s\n", ProjectInfo::Version);
        return 0;
    }
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    // Wayland does not let a program place its own windows, and the colour window docks under
    // the main window; so prefer X11 (XWayland) unless the user chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb"));
#endif
#ifdef SIGXFSZ
    // A save past the file size limit must fail with an error, not kill the program.
    std::signal(SIGXFSZ, SIG_IGN);
#endif

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tintora"));
    QApplication::setFont(msSansSerifFont(11));

    AppWindows windows;
    windows.Form1->show();
    // A file manager hands over the file to open ("Open with Tintora").
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 2) {
        const QString path = QFileInfo(arguments[1]).absoluteFilePath();
        windows.Form1->openFile(path);
    }
    return app.exec();
}
