#pragma once

#include "AppWindows.h"
#include "PlayModule.h"
#include "Unit1.h"
#include "color_look.h"
#include "play_test_rom.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// The Play window as a user reaches it: the real main window, an image opened from a file,
// View > Play Rom. The window lives in the module the program loads, so the tests reach it
// through its object names and its invokable members, as the main window does.
namespace PlayTest {

using Colors = std::array<std::uint16_t, 4>;

inline std::vector<std::uint8_t> makeImage(const Colors &colors)
{
    std::uint8_t slot[8];
    for (int k = 0; k < 4; ++k) {
        slot[2 * k] = std::uint8_t(colors[std::size_t(k)] & 0xFF);
        slot[2 * k + 1] = std::uint8_t(colors[std::size_t(k)] >> 8);
    }
    return MakePlayTestRom(slot);
}

inline QString writeImage(const QTemporaryDir &dir, const QString &name,
                          const std::vector<std::uint8_t> &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size())) !=
            qint64(bytes.size()))
        return QString();
    return path;
}

inline QWidget *playWindow(TForm1 *form)
{
    return form->playWindow() ? form->playWindow()->window() : nullptr;
}

inline QAction *playAction(QWidget *window, const char *name)
{
    return window->findChild<QAction *>(QLatin1String(name));
}

inline void stepFrame(QWidget *window)
{
    QMetaObject::invokeMethod(window, "stepFrame");
}

inline QImage shownFrame(QWidget *window)
{
    QImage frame;
    QMetaObject::invokeMethod(window, "frame", Q_RETURN_ARG(QImage, frame));
    return frame;
}

inline quint32 gameFrame(QWidget *window)
{
    quint32 frame = 0;
    QMetaObject::invokeMethod(window, "gameFrame", Q_RETURN_ARG(quint32, frame));
    return frame;
}

inline bool loadFile(QWidget *window, const char *method, const QString &path)
{
    bool loaded = false;
    QMetaObject::invokeMethod(window, method, Q_RETURN_ARG(bool, loaded), Q_ARG(QString, path));
    return loaded;
}

// The colour a swatch shows for a 15-bit word in the look.
inline QRgb lookRgb(ColorLook look, std::uint16_t word)
{
    const ScreenColor c = LookColor(look, word & 0x1F, (word >> 5) & 0x1F, (word >> 10) & 0x1F);
    return qRgb(c.r, c.g, c.b);
}

// Stripe k of the test image's screen, every pixel of it, shows colour k; empty when it does,
// else the first pixel that does not.
inline QString stripeMismatch(const QImage &image, ColorLook look, const Colors &colors,
                              int scale = 1)
{
    if (image.width() != 160 * scale || image.height() != 144 * scale)
        return QStringLiteral("size %1x%2").arg(image.width()).arg(image.height());
    for (int y = 0; y < PlayRomStripeHeight * scale; ++y)
        for (int x = 0; x < image.width(); ++x) {
            const std::uint16_t word = colors[std::size_t(x / scale / PlayRomStripeWidth)];
            if ((image.pixel(x, y) & 0xFFFFFF) != (lookRgb(look, word) & 0xFFFFFF))
                return QStringLiteral("pixel %1,%2 is %3, not the colour of %4")
                    .arg(x)
                    .arg(y)
                    .arg(image.pixel(x, y) & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                    .arg(word, 4, 16, QLatin1Char('0'));
        }
    return QString();
}

// Frames from power-on until the test program's first picture.
constexpr int FirstPictureFrames = 3;

// The stripes once `frames` more frames have run.
inline QString stripesAfter(QWidget *window, int frames, ColorLook look, const Colors &colors)
{
    for (int i = 0; i < frames; ++i)
        stepFrame(window);
    return stripeMismatch(shownFrame(window), look, colors);
}

// The real windows and a temporary folder, made before each test and dropped after it.
struct Fixture {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<AppWindows> app;

    bool setUp()
    {
        dir = std::make_unique<QTemporaryDir>();
        app = std::make_unique<AppWindows>();
        app->Form1->show();
        return dir->isValid() && QTest::qWaitForWindowExposed(app->Form1);
    }
    void tearDown()
    {
        app.reset();
        dir.reset();
    }
    // Opens the image from a file and View > Play Rom, paused on the game's first picture;
    // the window, or null when it does not show.
    QWidget *openAndPlay(const std::vector<std::uint8_t> &image)
    {
        const QString path = writeImage(*dir, QStringLiteral("play.gbc"), image);
        if (path.isEmpty() || !app->Form1->openFile(path))
            return nullptr;
        app->Form1->PlayRom1->trigger();
        QWidget *window = playWindow(app->Form1);
        if (!window || !window->isVisible())
            return nullptr;
        playAction(window, "Pause1")->trigger();
        for (int i = 0; i < FirstPictureFrames; ++i)
            stepFrame(window);
        return window;
    }
};

} // namespace PlayTest
