// A minute of play in the real windows, for no_writes.sh: the image is opened, then the part
// between the two markers (which strace logs as access() calls) is the Play window running:
// keys, snapshots, a state and a battery save read, writes to the image.
#include "PlayTestWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>

#include <unistd.h>

#include <cstdio>

using namespace PlayTest;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    QTemporaryDir dir;
    std::vector<std::uint8_t> image = makeImage({0x001F, 0x03E0, 0x7C00, 0x7FFF});
    image[0x147] = 0x1B; // with battery RAM, which the game is given in memory only
    image[0x149] = 0x02;
    const QString path = writeImage(dir, QStringLiteral("minute.gbc"), image);
    const QString battery = dir.filePath(QStringLiteral("minute.sav"));
    {
        QFile file(battery);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(8192, '\x5A')) != 8192)
            return 1;
    }
    AppWindows windows;
    windows.Form1->show();
    if (path.isEmpty() || !windows.Form1->openFile(path))
        return 1;

    ::access("/tintora-play-starts-here", F_OK);
    windows.Form1->PlayRom1->trigger();
    QWidget *window = playWindow(windows.Form1);
    if (!window || !window->isVisible())
        return 1;
    QWidget *screen = window->findChild<QWidget *>(QStringLiteral("PlayScreen"));
    QElapsedTimer clock;
    clock.start();
    int step = 0;
    QTimer actions;
    QObject::connect(&actions, &QTimer::timeout, [&] {
        const Qt::Key keys[] = {Qt::Key_X,  Qt::Key_Z,    Qt::Key_Return, Qt::Key_Backspace,
                                Qt::Key_Up, Qt::Key_Down, Qt::Key_Left,   Qt::Key_Right};
        const Qt::Key key = keys[step % 8];
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(screen, step % 2 ? &release : &press);
        switch (step % 40) {
        case 5:
            playAction(window, "Snapshot1")->trigger();
            break;
        case 15:
            playAction(window, "BackToSnapshot1")->trigger();
            break;
        case 25:
            loadFile(window, "loadBatteryFile", battery);
            break;
        case 35: {
            // A write into the image, as Write To Rom makes.
            TRomImage &bytes = windows.Image;
            bytes.bytes[PlayRomSlotOffset] ^= 0x1F;
            break;
        }
        default:
            break;
        }
        ++step;
        if (clock.elapsed() >= seconds * 1000) {
            ::access("/tintora-play-ends-here", F_OK);
            std::fprintf(stderr, "%llu frames in %d s\n",
                         static_cast<unsigned long long>(gameFrame(window)), seconds);
            app.quit();
        }
    });
    actions.start(100);
    return app.exec();
}
