/*
 * Loads save states and battery files into the play window and checks that good ones take effect
 * and bad ones are refused with the game running on. States come from a bare core that runs the
 * test image without a window, and battery contents from a seeded generator. Each test starts the
 * game through the fixture, writes the bytes to a file in the fixture's directory and passes its
 * path to the window's loader by name. The game's frame count tells whether a load changed,
 * restarted or spared the game, and the stripe colours tell whether the picture is right.
 */
#include "ModalDriver.h"
#include "PlayTestWindow.h"
#include "bare_core.h"

#include <mgba/flags.h>

#include <mgba-util/vfs.h>
#include <mgba/core/core.h>
#include <mgba/core/serialize.h>

#include <QRandomGenerator>

#include <memory>

using namespace PlayTest;

namespace {

// Fifteen-bit colours with red in the low five bits: pure red, green and blue, then white.
const Colors FirstColors = {0x001F, 0x03E0, 0x7C00, 0x7FFF};

// A state as mGBA's own program saves it, of the image after `frames` frames; the game's frame
// count then into *frameCount.
QByteArray mgbaState(std::vector<std::uint8_t> image, int frames, int flags,
                     quint32 *frameCount = nullptr)
{
    TBareCore core(image.data(), image.size());
    core.RunFrames(frames);
    if (frameCount)
        *frameCount = core.FrameCounter();
    // A memory file that grows as the state is written, so no size has to be known beforehand.
    VFile *file = VFileMemChunk(nullptr, 0);
    QByteArray bytes;
    // A failed save leaves the result empty, which stateOfThisGameLoads checks before it opens the
    // game.
    if (mCoreSaveStateNamed(core.Core(), file, flags)) {
        bytes.resize(qsizetype(file->size(file)));
        // Reading starts at the file's current position, which saving may have moved, so go back
        // to the start first.
        file->seek(file, 0, SEEK_SET);
        file->read(file, bytes.data(), size_t(bytes.size()));
    }
    file->close(file);
    return bytes;
}

// The test image on a cartridge with 8 KiB of battery RAM.
std::vector<std::uint8_t> withBattery(std::vector<std::uint8_t> image)
{
    image[0x147] = 0x1B; // MBC5, RAM, battery
    image[0x149] = 0x02; // 8 KiB
    return image;
}

// The fixed seed gives the same bytes on each run, so a failure can be repeated. A shorter result
// is the beginning of a longer one.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(23);
    for (char &byte : bytes)
        byte = char(generator.generate());
    return bytes;
}

} // namespace

class TestPlayFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void stateOfThisGameLoads_data();
    void stateOfThisGameLoads();
    void badStateIsRefusedAndTheGameRunsOn_data();
    void badStateIsRefusedAndTheGameRunsOn();
    void batterySaveOfThisGameLoads_data();
    void batterySaveOfThisGameLoads();
    void badBatterySaveIsRefusedAndTheGameRunsOn_data();
    void badBatterySaveIsRefusedAndTheGameRunsOn();

private:
    QWidget *openAndPlay(const std::vector<std::uint8_t> &image)
    {
        return fixture_.openAndPlay(image);
    }
    // Returns the full path, or an empty string when the file cannot be opened or not all bytes
    // are taken.
    QString write(const QString &name, const QByteArray &bytes);

    Fixture fixture_;
};

void TestPlayFiles::init()
{
    QVERIFY(fixture_.setUp());
}

void TestPlayFiles::cleanup()
{
    fixture_.tearDown();
}

QString TestPlayFiles::write(const QString &name, const QByteArray &bytes)
{
    const QString path = fixture_.dir->filePath(name);
    // Closed, and so flushed, when the function returns; the loader then finds the complete file.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

void TestPlayFiles::stateOfThisGameLoads_data()
{
    // Each row is a set of mGBA's save flags. Without the screenshot flag the state is raw; with
    // it the state is wrapped in a PNG, so the loader has to recognise both forms.
    QTest::addColumn<int>("flags");
    QTest::newRow("raw") << 0;
    QTest::newRow("PNG with screenshot") << int(SAVESTATE_SCREENSHOT | SAVESTATE_RTC);
    QTest::newRow("everything") << int(SAVESTATE_ALL);
}

void TestPlayFiles::stateOfThisGameLoads()
{
    QFETCH(int, flags);
    const std::vector<std::uint8_t> image = makeImage(FirstColors);
    quint32 saved = 0;
    const QByteArray state = mgbaState(image, 200, flags, &saved);
    QVERIFY(!state.isEmpty());
    QWidget *window = openAndPlay(image);
    QVERIFY(window);
    // The window's game must still be short of the saved frame, or the equal counts below would
    // prove nothing.
    QVERIFY(gameFrame(window) < saved);
    QVERIFY(loadFile(window, "loadStateFile", write(QStringLiteral("game.ss1"), state)));
    // Loading sets the count to the saved one and runs no frame itself; the step after it has to
    // add exactly one.
    QCOMPARE(gameFrame(window), saved);
    stepFrame(window);
    QCOMPARE(gameFrame(window), saved + 1);
    const QString mismatch =
        stripeMismatch(shownFrame(window), ColorLook::ColoursAsStored, FirstColors);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestPlayFiles::badStateIsRefusedAndTheGameRunsOn_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    const std::vector<std::uint8_t> image = makeImage(FirstColors);
    std::vector<std::uint8_t> other = image;
    const char title[] = "ANOTHER GAME";
    // Overwrites the title in the cartridge header, 12 characters at 0x134 to 0x13F, without the
    // terminating zero. The rest of the image stays equal, so only the header tells the two games
    // apart.
    std::copy(title, title + sizeof title - 1, other.begin() + 0x134);
    const QByteArray raw = mgbaState(image, 50, 0);
    const QByteArray png = mgbaState(image, 50, SAVESTATE_SCREENSHOT);
    const QString notState = QStringLiteral("bad.ss1 is not a state of this game.");
    QTest::newRow("another game's") << mgbaState(other, 50, 0) << notState;
    QTest::newRow("another game's, PNG") << mgbaState(other, 50, SAVESTATE_SCREENSHOT) << notState;
    QTest::newRow("truncated") << raw.left(raw.size() / 2) << notState;
    QTest::newRow("truncated PNG") << png.left(png.size() / 2) << notState;
    // As long as a good raw state, so the size alone cannot give it away.
    QTest::newRow("random bytes") << randomBytes(int(raw.size())) << notState;
    QTest::newRow("empty") << QByteArray() << notState;
    QTest::newRow("too large") << QByteArray(5 * 1024 * 1024, '\0')
                               << QStringLiteral("bad.ss1 is too large to be a state of this "
                                                 "game.");
}

void TestPlayFiles::badStateIsRefusedAndTheGameRunsOn()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QWidget *window = openAndPlay(makeImage(FirstColors));
    QVERIFY(window);
    const quint32 before = gameFrame(window);
    const QString path = write(QStringLiteral("bad.ss1"), bytes);
    QVERIFY(!path.isEmpty());
    // Has to be set up before the load: the message box blocks inside loadFile, and only the
    // watch's timer can close it from there.
    auto seen = recordMessageBox();
    QVERIFY(!loadFile(window, "loadStateFile", path));
    QVERIFY(seen->shown);
    QCOMPARE(seen->text, message);
    QVERIFY(window->isVisible());
    // The refusal left the count alone, although the message box ran an event loop meanwhile.
    QCOMPARE(gameFrame(window), before);
    stepFrame(window);
    QCOMPARE(gameFrame(window), before + 1);
    const QString mismatch =
        stripeMismatch(shownFrame(window), ColorLook::ColoursAsStored, FirstColors);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestPlayFiles::batterySaveOfThisGameLoads_data()
{
    // The battery RAM is 8192 bytes; a clock adds 44 or 48, making files of 8236 or 8240 bytes.
    // The test cartridge has no clock, yet such files are accepted too.
    QTest::addColumn<int>("size");
    QTest::newRow("the RAM") << 8192;
    QTest::newRow("with a clock, 32-bit time") << 8192 + 44;
    QTest::newRow("with a clock, 64-bit time") << 8192 + 48;
}

void TestPlayFiles::batterySaveOfThisGameLoads()
{
    QFETCH(int, size);
    QWidget *window = openAndPlay(withBattery(makeImage(FirstColors)));
    QVERIFY(window);
    // Puts the count at 20 or more, so that a count below 5 after the load can only come from a
    // restart.
    for (int i = 0; i < 20; ++i)
        stepFrame(window);
    QVERIFY(
        loadFile(window, "loadBatteryFile", write(QStringLiteral("game.sav"), randomBytes(size))));
    // As with a cartridge swapped in: the game starts from power-on with that RAM.
    stepFrame(window);
    QVERIFY(gameFrame(window) < 5);
    // A restarted game needs a few frames before its picture is up.
    for (int i = 0; i < 3; ++i)
        stepFrame(window);
    const QString mismatch =
        stripeMismatch(shownFrame(window), ColorLook::ColoursAsStored, FirstColors);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestPlayFiles::badBatterySaveIsRefusedAndTheGameRunsOn_data()
{
    // The first column chooses the cartridge: with 8 KiB of battery RAM, or the plain test image,
    // which has none.
    QTest::addColumn<bool>("battery");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("truncated") << true << randomBytes(4096)
                               << QStringLiteral("bad.sav is not a battery save of this game: it "
                                                 "has 4096 bytes, the game's battery RAM 8192.");
    QTest::newRow("another game's") << true << randomBytes(32768)
                                    << QStringLiteral("bad.sav is not a battery save of this "
                                                      "game: it has 32768 bytes, the game's "
                                                      "battery RAM 8192.");
    QTest::newRow("empty") << true << QByteArray()
                           << QStringLiteral("bad.sav is not a battery save of this game: it has "
                                             "0 bytes, the game's battery RAM 8192.");
    QTest::newRow("too large") << true << QByteArray(5 * 1024 * 1024, '\0')
                               << QStringLiteral("bad.sav is too large to be a battery save of "
                                                 "this game.");
    // 8192 bytes would fit the battery cartridge, so here the refusal rests on the cartridge and
    // not on the file.
    QTest::newRow("a game without battery")
        << false << randomBytes(8192)
        << QStringLiteral("bad.sav cannot be loaded: this game keeps no battery save.");
}

void TestPlayFiles::badBatterySaveIsRefusedAndTheGameRunsOn()
{
    QFETCH(bool, battery);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    const std::vector<std::uint8_t> image = makeImage(FirstColors);
    QWidget *window = openAndPlay(battery ? withBattery(image) : image);
    QVERIFY(window);
    const quint32 before = gameFrame(window);
    const QString path = write(QStringLiteral("bad.sav"), bytes);
    QVERIFY(!path.isEmpty());
    auto seen = recordMessageBox();
    QVERIFY(!loadFile(window, "loadBatteryFile", path));
    QVERIFY(seen->shown);
    QCOMPARE(seen->text, message);
    QVERIFY(window->isVisible());
    // A battery file that is accepted restarts the game; after a refused one the count simply goes
    // on by one.
    stepFrame(window);
    QCOMPARE(gameFrame(window), before + 1);
}

// Supplies main() with a QApplication. The moc output is included below because the Q_OBJECT class
// is defined in this source file and not in a header.
QTEST_MAIN(TestPlayFiles)
#include "test_play_files.moc"
