#include "AppWindows.h"
#include "FileNames.h"
#include "Fonts.h"
#include "ProjectInfo.h"
#include "Unit1.h"

#include <QApplication>
#include <QByteArray>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QThreadPool>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>

#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace {

// The arguments with every file name exactly as the system gave it (FileNames.h).
QStringList programArguments(int argc, char *argv[])
{
    QStringList arguments;
#ifdef Q_OS_WIN
    // argv holds the ANSI code page's rendering; the wide command line has every name.
    (void)argv;
    int count = 0;
    LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 0; wide && i < count; ++i)
        arguments << QString::fromWCharArray(wide[i]);
    LocalFree(wide);
    if (count != 0)
        return arguments;
#endif
    for (int i = 0; i < argc; ++i)
        arguments << fileNameFromSystem(QByteArray(argv[i]));
    return arguments;
}

QString absoluteName(const QString &name)
{
#ifdef Q_OS_WIN
    return QFileInfo(name).absoluteFilePath();
#else
    // QFileInfo and QDir::currentPath would turn bytes that are not UTF-8 into U+FFFD; cleanPath
    // only works on the text.
    if (name.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(name);
    QByteArray folder(4096, '\0');
    while (!::getcwd(folder.data(), static_cast<std::size_t>(folder.size()))) {
        if (errno != ERANGE)
            return name;
        folder.resize(folder.size() * 2);
    }
    folder.truncate(static_cast<qsizetype>(std::strlen(folder.constData())));
    return QDir::cleanPath(fileNameFromSystem(folder) + QLatin1Char('/') + name);
#endif
}

// What the command line asks for: a status to exit with at once, or the file (maybe none) to
// open in the window.
struct Request {
    int exitStatus = -1;
    QString file;
};

// Answers --help, --version and a wrong command line on the terminal, before any display is
// needed; a short-lived QCoreApplication only lends the parser the program's name.
Request parseCommandLine(int &argc, char *argv[])
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Palette editor for Game Boy cartridge images"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("The cartridge image to open (.gb, .gbc). Put -- "
                                                "before a name that begins with -."),
                                 QStringLiteral("[FILE]"));

    QString mistake;
    if (!parser.parse(programArguments(argc, argv)))
        mistake = parser.errorText();
    else if (!parser.isSet(help) && !parser.isSet(version) &&
             parser.positionalArguments().size() > 1)
        mistake = QStringLiteral("Only one FILE can be opened.");

    Request request;
    if (mistake.isEmpty() && !parser.isSet(help) && !parser.isSet(version)) {
        if (!parser.positionalArguments().isEmpty())
            request.file = absoluteName(parser.positionalArguments().constFirst());
        return request;
    }
    QCoreApplication name(argc, argv);
    if (!mistake.isEmpty()) {
        std::fprintf(stderr, "tintora: %s\n\n%s", qPrintable(mistake),
                     qPrintable(parser.helpText()));
        request.exitStatus = 2;
    } else if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        request.exitStatus = 0;
    } else {
        std::printf("tintora %s\n", ProjectInfo::Version);
        request.exitStatus = 0;
    }
    return request;
}

QtMessageHandler qtMessages = nullptr;

// While the window system starts: Qt ends a failed start with an abort and a hint to reinstall,
// after its own line on what failed; say it plainly instead and exit as a failed program does.
void startupMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg) {
        qtMessages(type, context, message);
        return;
    }
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    std::fprintf(stderr,
                 "tintora: cannot open a window: the window system did not start (Qt platform "
                 "\"%s\", DISPLAY \"%s\")\n",
                 qPrintable(platform.isEmpty() ? QStringLiteral("default") : platform),
                 qPrintable(qEnvironmentVariable("DISPLAY")));
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

int main(int argc, char *argv[])
{
    const Request request = parseCommandLine(argc, argv);
    if (request.exitStatus >= 0)
        return request.exitStatus;
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
            std::fputs("tintora: cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are "
                       "not set)\n",
                       stderr);
            return 1;
        }
        // Wayland does not let a program place its own windows, and the colour window docks
        // under the main window; so prefer X11 (XWayland) unless the user chose a platform.
        if (!qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb"));
    }
#endif
#ifdef SIGXFSZ
    // A save past the file size limit must fail with an error, not kill the program.
    std::signal(SIGXFSZ, SIG_IGN);
#endif

    // The command line is ours alone: Qt would take a file named like one of its options.
    int qtArgc = 1;
    qtMessages = qInstallMessageHandler(startupMessages);
    QApplication app(qtArgc, argv);
    qInstallMessageHandler(qtMessages);
    QApplication::setApplicationName(QStringLiteral("Tintora"));
    QApplication::setFont(msSansSerifFont(11));
    // Qt's raster engine hands every fill of more than a few dozen lines to the global thread
    // pool, which starts a thread per core on first use: nine of them before the first frame
    // on a 15-core machine, for a window of 529 by 307 pixels. One helper thread is plenty.
    QThreadPool::globalInstance()->setMaxThreadCount(1);

    AppWindows windows;
    windows.Form1->show();
    // A file manager hands over the file to open ("Open with Tintora").
    if (!request.file.isEmpty())
        windows.Form1->openFile(request.file);
    return app.exec();
}
