// The Play window against mGBA's bare core on the same generated image, in one run: CPU per
// second of play, frames per second, Write To Rom to the first frame showing it, and Play Rom
// to the first frame. The window runs in this process on a private Xvfb, as the program would.
#include "AppWindows.h"
#include "PalettePage.h"
#include "PlayModule.h"
#include "Unit1.h"
#include "bare_core.h"
#include "play_test_rom.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

// Last: Xlib defines None and other short names that Qt uses.
#include "xserver.h"

namespace {

// About 59.7275, so one frame lasts about 16.74 ms. The bare core is paced by it, and it gives the
// one-frame goal printed for Write To Rom.
constexpr double FramesPerSecond = 4194304.0 / 70224.0;

// User plus system time of all threads of this process. The Play window runs in here, so its work
// is counted, while the X server is a separate process and needs processCpuSeconds. Only
// differences between two calls are used.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// utime + stime of another process, from /proc.
double processCpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The process name stands in brackets and may itself contain spaces or brackets, so the fields
    // are counted from the last closing one. A process that is gone gives an empty line and the
    // result 0.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::vector<std::string> fields;
    std::string field;
    // close + 2 skips the bracket and the space after it. Going on to i == line.size() stores the
    // last field, which has no space behind it.
    for (std::size_t i = close + 2; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += line[i];
        }
    }
    // Fields after the name start at the state (field 3): utime is 14, stime 15.
    return fields.size() > 12 ? double(std::stoll(fields[11]) + std::stoll(fields[12])) /
                                    double(sysconf(_SC_CLK_TCK))
                              : 0;
}

// Waits inside an event loop, not in a sleep: the windows and timers live on this thread and would
// stand still otherwise.
void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Returns true as soon as done() holds, false once timeoutMs has passed. The condition is tested
// before the time, so one that already holds succeeds at once, and events are handled between
// tests so that the window can make progress.
template <class Condition> bool waitFor(Condition done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Calls the window's method by name through Qt's meta-object system, so the bench needs only a
// QWidget pointer. If the call fails, the result stays 0.
quint64 framesRun(QWidget *window)
{
    quint64 frames = 0;
    QMetaObject::invokeMethod(window, "framesRun", Q_RETURN_ARG(quint64, frames));
    return frames;
}

// Works by name like framesRun; a failed call leaves a null image.
QImage shownFrame(QWidget *window)
{
    QImage frame;
    QMetaObject::invokeMethod(window, "frame", Q_RETURN_ARG(QImage, frame));
    return frame;
}

// The least a Qt widget pays to show a new 160x144 picture each frame: the reference for what
// the Play window adds to the emulation.
class PictureWidget : public QWidget {
public:
    explicit PictureWidget(int scale) : picture_(160, 144, QImage::Format_RGB32)
    {
        // Tells Qt not to clear the background before painting. That holds because paintEvent
        // covers the whole widget.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFixedSize(160 * scale, 144 * scale);
    }
    void next()
    {
        // Odd counts fill with blue, even ones with black, so each call makes a picture that
        // differs from the one before.
        picture_.fill(qRgb(0, 0, ++count_ % 2 ? 0xF8 : 0));
        // update() only schedules a repaint, and calls that come before the event loop gets to it
        // merge into one.
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The 160x144 picture is stretched to the widget here: at scale 3 it covers 480x432
        // pixels.
        painter.drawImage(rect(), picture_);
    }

private:
    QImage picture_;
    int count_ = 0;
};

// An even count takes the upper middle value: 40 samples give values[20]. An empty list gives 0,
// which happens if no write showed up in time.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    int seconds = 10;
    int scale = 3;
    // Each argument is compared with both flags and unknown ones are passed over. --scale 9
    // becomes 6, and --seconds 0 becomes 1.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--seconds")
            seconds = std::max(1, std::atoi(argv[i + 1]));
        if (std::string(argv[i]) == "--scale")
            scale = std::clamp(std::atoi(argv[i + 1]), 1, 6);
    }

    // Locals are destroyed in reverse order: the application goes before the X server it is
    // connected to, and the folder with the server's log goes last.
    QTemporaryDir dir;
    PrivateXServer server(dir.filePath(QStringLiteral("xvfb.log")).toStdString());
    // Both variables must be set before QApplication is constructed, as it chooses its platform
    // plugin and connects to the display there.
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);

    const std::uint8_t slot[8] = {0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C, 0xFF, 0x7F};
    std::vector<std::uint8_t> image = MakePlayTestRom(slot);
    const QString path = dir.filePath(QStringLiteral("bench.gbc"));
    {
        // The inner block closes the file, which writes out its buffer before openFile reads it.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(reinterpret_cast<const char *>(image.data()), qint64(image.size()));
    }
    AppWindows windows;
    windows.Form1->show();
    waitMs(1500);
    if (!windows.Form1->openFile(path))
        return 1;

    // Play Rom to the first frame, the module loaded on the way, and to the game's picture.
    QElapsedTimer clock;
    // Started before the trigger, so loading the module counts towards the first frame.
    clock.start();
    windows.Form1->PlayRom1->trigger();
    PlayModule *play = windows.Form1->playWindow();
    if (!play)
        return 1;
    QWidget *window = play->window();
    QMetaObject::invokeMethod(window, "setScale", Q_ARG(int, scale));
    const bool first = waitFor([&] { return framesRun(window) >= 1; }, 10000);
    const double firstFrameMs = clock.nsecsElapsed() / 1e6;
    // The clock is not restarted, so pictureMs includes firstFrameMs.
    waitFor([&] { return framesRun(window) >= 3; }, 10000);
    const double pictureMs = clock.nsecsElapsed() / 1e6;
    if (!first)
        return 1;
    waitMs(1000);

    // Play with the window shown, then the bare core for as long. Once on the test image's still
    // screen, once with its stripes changing every frame (a byte of the slot flipped).
    struct Figures {
        // cpu and server are CPU seconds per second of wall time; the table multiplies them by
        // 1000, so 0.05 prints as 50 ms.
        double cpu = 0, server = 0, fps = 0;
    };
    // Takes the counters before and after the same stretch of play and divides the differences by
    // the measured time, not the requested one, since the event loop may return a little late.
    auto playWindow = [&](bool changing) {
        QTimer flipper;
        flipper.setTimerType(Qt::PreciseTimer);
        // XOR with 0x1F flips the low five bits, and a second flip restores them. The timer is
        // local, so the flipping ends when the lambda returns.
        QObject::connect(&flipper, &QTimer::timeout,
                         [&] { windows.Image.bytes[PlayRomSlotOffset] ^= 0x1F; });
        // 16 ms is a little less than the 16.74 ms of a frame, so the byte changes about 62 times
        // a second, slightly more often than frames are made.
        if (changing)
            flipper.start(16);
        const double serverBefore = processCpuSeconds(server.pid());
        const double cpuBefore = cpuSeconds();
        const quint64 framesBefore = framesRun(window);
        QElapsedTimer wall;
        wall.start();
        waitMs(seconds * 1000);
        const double elapsed = wall.nsecsElapsed() / 1e9;
        return Figures{(cpuSeconds() - cpuBefore) / elapsed,
                       (processCpuSeconds(server.pid()) - serverBefore) / elapsed,
                       double(framesRun(window) - framesBefore) / elapsed};
    };
    // The still screen comes first, since an odd number of flips would leave the byte changed for
    // the run after it.
    const Figures still = playWindow(false);
    const Figures changing = playWindow(true);
    const double windowWall = seconds;

    // Write To Rom to the first frame that shows it.
    PalettePage *page = windows.Form1->PalettePages[0];
    page->ensureBuilt();
    std::vector<double> writeMs;
    // The colour alternates between rounds, so a frame left over from the round before cannot pass
    // for the new one.
    for (int round = 0; round < 40; ++round) {
        // The pause varies from 37 to 43 ms, so that the writes do not all fall at the same point
        // of a frame.
        waitMs(37 + round % 7);
        // A 15-bit colour stored low byte first: 0x7C00 becomes 00 7C and 0x001F becomes 1F 00.
        // Only these first two bytes differ between rounds.
        const std::uint16_t color = std::uint16_t(round % 2 ? 0x001F : 0x7C00);
        PaletteBytes bytes = {std::uint8_t(color & 0xFF),
                              std::uint8_t(color >> 8),
                              0xE0,
                              0x03,
                              0x00,
                              0x7C,
                              0xFF,
                              0x7F};
        page->setBytes(bytes);
        // A full five-bit channel, 31, is shown as 31 * 8 = 0xF8. Even rounds expect blue, odd
        // ones red.
        const QRgb expected = round % 2 ? qRgb(0xF8, 0, 0) : qRgb(0, 0, 0xF8);
        QElapsedTimer since;
        since.start();
        windows.Form1->WriteToRomClick(0);
        // The mask drops the alpha byte from the comparison. A round that times out adds no
        // sample, so the count printed after the median tells how many writes were seen.
        if (waitFor(
                [&] {
                    return (shownFrame(window).pixel(0, 0) & 0xFFFFFF) == (expected & 0xFFFFFF);
                },
                2000))
            writeMs.push_back(since.nsecsElapsed() / 1e6);
    }
    // cpuSeconds covers the whole process, so work done by a visible window would be charged to
    // the bare core measured next.
    window->hide();
    windows.Form1->UndoStack->setClean();

    // The bare core on the same image, paced to the same frame rate for the same time.
    std::vector<std::uint8_t> bareImage = MakePlayTestRom(slot);
    // The core gets a raw pointer into bareImage, so the vector must outlive it and must not be
    // resized; playBare changes only a byte in place.
    TBareCore bare(bareImage.data(), bareImage.size());
    auto playBare = [&](bool changing) {
        const double before = cpuSeconds();
        timespec start{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        const double frameNs = 1e9 / FramesPerSecond;
        // The fraction is dropped: 10 s * 59.7275 gives 597 frames.
        const long total = long(windowWall * FramesPerSecond);
        for (long frames = 0; frames < total; ++frames) {
            if (changing)
                bareImage[PlayRomSlotOffset] ^= 0x1F;
            bare.RunFrames(1);
            // Each deadline is counted from the start, so oversleeping once does not shift later
            // frames. With a start at 990000000 ns, frame 0 is due at 1006742706 ns, which becomes
            // one more second and 6742706 ns.
            const double next = double(start.tv_nsec) + double(frames + 1) * frameNs;
            timespec at{start.tv_sec + time_t(next / 1e9), long(std::fmod(next, 1e9))};
            // An absolute deadline that has already passed returns at once, so a late frame is
            // caught up by the next ones.
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
        }
        timespec end{};
        clock_gettime(CLOCK_MONOTONIC, &end);
        const double elapsed =
            double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
        return Figures{(cpuSeconds() - before) / elapsed, 0, double(total) / elapsed};
    };
    const Figures bareStill = playBare(false);
    const Figures bareChanging = playBare(true);

    // A plain widget shown in the same way, repainted at the same rate, no emulation.
    PictureWidget picture(scale);
    picture.show();
    waitMs(500);
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pace, &QTimer::timeout, &picture, &PictureWidget::next);
    // The same 16 ms interval as the flipper, so the widget changes its picture as often as the
    // stripes do.
    pace.start(16);
    const double pictureBefore = cpuSeconds();
    const double pictureServerBefore = processCpuSeconds(server.pid());
    QElapsedTimer pictureWall;
    pictureWall.start();
    waitMs(seconds * 1000);
    const double pictureElapsed = pictureWall.nsecsElapsed() / 1e9;
    const double pictureCpu = (cpuSeconds() - pictureBefore) / pictureElapsed;
    const double pictureServer =
        (processCpuSeconds(server.pid()) - pictureServerBefore) / pictureElapsed;
    pace.stop();
    picture.hide();

    std::printf("Play window (screen at %dx) against the bare core, %d s each, same image, one "
                "run\n",
                scale, seconds);
    std::printf("%-48s %14s %14s %8s\n", "", "Play window", "bare core", "ratio");
    // The ratio compares this process's CPU time only; the X server's share gets a line of its own
    // and has no counterpart for the bare core.
    auto cpuRow = [](const char *what, const Figures &window, const Figures &bare) {
        std::printf("%-48s %11.1f ms %11.1f ms %7.2fx   (goal: at most 1.5x)\n", what,
                    window.cpu * 1e3, bare.cpu * 1e3, window.cpu / bare.cpu);
        std::printf("%-48s %11.1f ms %14s\n", "  the X server's, for the window",
                    window.server * 1e3, "-");
    };
    cpuRow("CPU per second of play, still screen", still, bareStill);
    cpuRow("CPU per second of play, screen changing", changing, bareChanging);
    std::printf("%-48s %11.1f ms   (%.1f ms the X server's)\n",
                "  a plain widget repainted as often, no game", pictureCpu * 1e3,
                pictureServer * 1e3);
    // Uses the changing-screen figures, because the plain widget also shows a new picture at each
    // tick.
    std::printf("%-48s %11.1f ms   (window - bare core - plain widget)\n",
                "  the Play window's own cost beyond those two",
                (changing.cpu - bareChanging.cpu - pictureCpu) * 1e3);
    std::printf("%-48s %14.3f %14.3f   (the handheld: 59.7275)\n", "Frames per second",
                (still.fps + changing.fps) / 2, (bareStill.fps + bareChanging.fps) / 2);
    // With no samples, min_element would return end(), which must not be dereferenced; 0 is
    // printed instead.
    std::printf("%-48s %8.1f ms [%.1f-%.1f] of %zu   (goal: within one frame, %.1f ms)\n",
                "Write To Rom to the first frame showing it", median(writeMs),
                writeMs.empty() ? 0 : *std::min_element(writeMs.begin(), writeMs.end()),
                writeMs.empty() ? 0 : *std::max_element(writeMs.begin(), writeMs.end()),
                writeMs.size(), 1e3 / FramesPerSecond);
    std::printf("%-48s %11.1f ms   (first use: the module and mGBA loaded)\n",
                "Play Rom to the first frame", firstFrameMs);
    std::printf("%-48s %11.1f ms\n", "Play Rom to the game's first picture (frame 3)", pictureMs);
    return 0;
}
