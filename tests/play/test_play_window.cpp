/*
 * Drives the play window together with the main window whose cartridge image it plays. Tests
 * change that image through the main window's commands, or directly in memory, then step the
 * paused game and compare the stripes it draws with the expected colours. Frame counts show
 * whether the game went on, went back or restarted, and message boxes and file dialogs are
 * answered by watches set up before the call that opens them. The fixture is built and torn down
 * around each test, but the process is shared, so the check that no game core is mapped at start
 * has to come first.
 */
#include "ModalDriver.h"
#include "MultiRowPageControl.h"
#include "PalettePage.h"
#include "PlayTestWindow.h"
#include "palette.h"
#include "palette_file.h"

#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QUndoStack>

#include <memory>

using namespace PlayTest;

// Makes the enum known to Qt's meta-type system, through which addColumn and QFETCH store and
// fetch a row's look.
Q_DECLARE_METATYPE(ColorLook)

namespace {

// The three sets differ from each other in each of the four positions, so a stripe left over from
// an earlier set cannot pass for the expected one.
const Colors FirstColors = {0x001F, 0x03E0, 0x7C00, 0x7FFF};
const Colors WrittenColors = {0x1234, 0x0421, 0x5AD6, 0x2D6B};
const Colors ImportedColors = {0x7C1F, 0x03FF, 0x4210, 0x0000};

// Which libraries of the game core this process maps.
QStringList mappedGameCore()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    QStringList found;
    // The placeholder keeps an unreadable map from looking like an empty result, which would let
    // the start-up check pass without having looked.
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no /proc/self/maps)")};
    // The path is what follows the last space of a line: one ending in " /usr/lib/libmgba.so"
    // yields "/usr/lib/libmgba.so". A library is usually mapped in several pieces, one line each,
    // hence the removal of duplicates below.
    for (const QByteArray &line : maps.readAll().split('\n'))
        if (line.contains("libmgba") || line.contains("tintora_play"))
            found << QString::fromUtf8(line.mid(line.lastIndexOf(' ') + 1));
    found.removeDuplicates();
    return found;
}

} // namespace

class TestPlayWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    // Runs first: nothing before it has loaded the module.
    void startUpMapsNoGameCore();
    void playRomWithoutImage();
    void playRomItemLikeTheOthers();
    void imageTheCoreRefuses_data();
    void imageTheCoreRefuses();
    void screenShowsTheSlotInEachLook_data();
    void screenShowsTheSlotInEachLook();
    void scaleIsWholeAndNearest();
    void writeUndoRedoImportShowOnTheNextFrame();
    void snapshotAndBackToSnapshot();
    void keysReachTheGame_data();
    void keysReachTheGame();
    void anotherImageRestartsTheGame();
    void movedImageIsFollowed();
    void imageMadeUnplayableStopsTheGame();
    void runsOnlyWhileShown();
    void saveScreenWritesTheScreenAtOneTimes();

private:
    QWidget *openAndPlay(const Colors &colors) { return fixture_.openAndPlay(makeImage(colors)); }

    // Must stay ahead of the two references below, which are bound to its members in order of
    // declaration.
    Fixture fixture_;
    // Refers to the fixture's pointer itself and not to the object behind it, so it stays right
    // when the fixture puts in a new object.
    std::unique_ptr<QTemporaryDir> &dir_ = fixture_.dir;
    std::unique_ptr<AppWindows> &app_ = fixture_.app;
};

void TestPlayWindow::init()
{
    QVERIFY(fixture_.setUp());
}

void TestPlayWindow::cleanup()
{
    // The main window asks about unsaved writes when it closes; these are thrown away.
    app_->Form1->UndoStack->setClean();
    fixture_.tearDown();
}

void TestPlayWindow::startUpMapsNoGameCore()
{
    // The main window is up as at start, and the colour window has shown itself.
    QTest::qWait(1200);
    // Empty until a game is played. The second look, after Play Rom, must find the library, which
    // also proves that the search can find it at all.
    QCOMPARE(mappedGameCore(), QStringList());
    QWidget *window = openAndPlay(FirstColors);
    QVERIFY(window);
    const QStringList mapped = mappedGameCore();
    QVERIFY2(mapped.join(QLatin1Char(' ')).contains(QLatin1String("libmgba")),
             qPrintable(mapped.join(QLatin1Char(' '))));
}

void TestPlayWindow::playRomWithoutImage()
{
    // The watch comes first because trigger() returns only after the box has been closed.
    auto seen = recordMessageBox();
    app_->Form1->PlayRom1->trigger();
    QVERIFY(seen->shown);
    QCOMPARE(seen->title, QStringLiteral("Tintora"));
    QCOMPARE(seen->text, QStringLiteral("No cartridge image is open."));
    QCOMPARE(seen->icon, QMessageBox::Critical);
    // The window may not have been created at all, or may exist hidden; either will do.
    QVERIFY(!playWindow(app_->Form1) || !playWindow(app_->Form1)->isVisible());
}

void TestPlayWindow::playRomItemLikeTheOthers()
{
    QAction *item = app_->Form1->PlayRom1;
    QCOMPARE(item->text(), QStringLiteral("Play Rom"));
    QVERIFY(item->shortcut().isEmpty());
    // An ampersand would give the item a mnemonic.
    QVERIFY(!item->text().contains(QLatin1Char('&')));
    QVERIFY(app_->Form1->View1->actions().contains(item));
    // The looks stay where they were, first in the menu.
    QCOMPARE(app_->Form1->View1->actions().value(0), app_->Form1->ColoursAsStored1);
}

void TestPlayWindow::imageTheCoreRefuses_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    std::vector<std::uint8_t> image = makeImage(FirstColors);
    QByteArray whole(reinterpret_cast<const char *>(image.data()), int(image.size()));
    QByteArray noLogo = whole;
    // The first byte of the logo area in the cartridge header. One changed byte is enough for the
    // image to count as having no header, while its size stays valid.
    noLogo[0x104] = char(0x00);
    QTest::newRow("no cartridge header")
        << noLogo
        << QStringLiteral("The game core cannot run this image: it has no Game Boy cartridge "
                          "header.");
    // Two whole banks of 16384 bytes and 100 bytes more: 32868.
    QTest::newRow("part of a bank")
        << whole.left(0x8000 + 100)
        << QStringLiteral("The game core runs only images made of whole 16 KiB banks, at least "
                          "32 KiB; this image has 32868 bytes.");
    // The header ends at 0x14F, so these 336 bytes hold all of it, and the message is about the
    // size.
    QTest::newRow("header only")
        << whole.left(0x150)
        << QStringLiteral("The game core runs only images made of whole 16 KiB banks, at least "
                          "32 KiB; this image has 336 bytes.");
    QTest::newRow("empty") << QByteArray()
                           << QStringLiteral("The game core runs only images made of whole 16 "
                                             "KiB banks, at least 32 KiB; this image has 0 "
                                             "bytes.");
}

void TestPlayWindow::imageTheCoreRefuses()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    const QString path = dir_->filePath(QStringLiteral("refused.gbc"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    // The main window opens the image all the same; only playing it is refused.
    QVERIFY(app_->Form1->openFile(path));
    auto seen = recordMessageBox();
    app_->Form1->PlayRom1->trigger();
    QVERIFY(seen->shown);
    QCOMPARE(seen->text, message);
    // The refused attempt does create the play window, but leaves it hidden.
    QWidget *window = playWindow(app_->Form1);
    QVERIFY(window);
    QVERIFY(!window->isVisible());
    // A good image afterwards plays.
    QVERIFY(openAndPlay(FirstColors));
}

void TestPlayWindow::screenShowsTheSlotInEachLook_data()
{
    QTest::addColumn<ColorLook>("look");
    QTest::newRow("as stored") << ColorLook::ColoursAsStored;
    QTest::newRow("screen curve") << ColorLook::ScreenCurve;
    QTest::newRow("screen colours") << ColorLook::ScreenColours;
}

void TestPlayWindow::screenShowsTheSlotInEachLook()
{
    QFETCH(ColorLook, look);
    QWidget *window = openAndPlay(FirstColors);
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("Play"));
    // No frame is stepped between choosing the look and reading the picture, so the look has to
    // apply to the frame already shown, even while the game is paused.
    app_->Form1->LookClick(look);
    const QString frame = stripeMismatch(shownFrame(window), look, FirstColors);
    QVERIFY2(frame.isEmpty(), qPrintable(frame));
    // What is painted, at the first scale of three.
    auto *screen = window->findChild<QWidget *>(QStringLiteral("PlayScreen"));
    QVERIFY(screen);
    // grab() renders the widget as it would paint itself, so this checks the enlarged picture and
    // not just the frame behind it.
    const QString painted = stripeMismatch(screen->grab().toImage(), look, FirstColors, 3);
    QVERIFY2(painted.isEmpty(), qPrintable(painted));
}

void TestPlayWindow::scaleIsWholeAndNearest()
{
    QWidget *window = openAndPlay(FirstColors);
    QVERIFY(window);
    auto *screen = window->findChild<QWidget *>(QStringLiteral("PlayScreen"));
    // The starting scale of three: 160 x 3 by 144 x 3.
    QCOMPARE(screen->size(), QSize(480, 432));
    for (int factor = 1; factor <= 6; ++factor) {
        // The actions are named Scale1x to Scale6x. The temporary Latin-1 string lives until the
        // end of the whole statement, so the pointer passed on is valid throughout the call.
        playAction(window, QStringLiteral("Scale%1x").arg(factor).toLatin1().constData())
            ->trigger();
        QCOMPARE(screen->size(), QSize(160 * factor, 144 * factor));
        // With the factor given, the enlarged picture is held against the same four colours;
        // smoothing between pixels would bring in blended ones.
        const QString painted = stripeMismatch(screen->grab().toImage(), ColorLook::ColoursAsStored,
                                               FirstColors, factor);
        QVERIFY2(painted.isEmpty(), qPrintable(painted));
    }
}

void TestPlayWindow::writeUndoRedoImportShowOnTheNextFrame()
{
    QWidget *window = openAndPlay(FirstColors);
    QVERIFY(window);
    const ColorLook look = ColorLook::ColoursAsStored;
    // Runs exactly one frame before comparing: a change of the image has to show on the very next
    // frame, without a restart.
    auto expectOneFrameLater = [&](const Colors &colors) {
        return stripesAfter(window, 1, look, colors);
    };

    PalettePage *page = app_->Form1->PalettePages[0];
    page->ensureBuilt();
    PaletteBytes bytes;
    // Colours are stored low byte first: 0x1234 becomes 0x34, then 0x12.
    for (int k = 0; k < 4; ++k) {
        bytes[std::size_t(2 * k)] = std::uint8_t(WrittenColors[std::size_t(k)] & 0xFF);
        bytes[std::size_t(2 * k + 1)] = std::uint8_t(WrittenColors[std::size_t(k)] >> 8);
    }
    page->setBytes(bytes);
    app_->Form1->WriteToRomClick(0);
    QString mismatch = expectOneFrameLater(WrittenColors);
    QVERIFY2(mismatch.isEmpty(), qPrintable(QStringLiteral("Write To Rom: ") + mismatch));

    app_->Form1->Undo1->trigger();
    // The expected colours alternate from step to step, so a command that does nothing is caught
    // by the stripes of the step before.
    mismatch = expectOneFrameLater(FirstColors);
    QVERIFY2(mismatch.isEmpty(), qPrintable(QStringLiteral("Undo: ") + mismatch));

    app_->Form1->Redo1->trigger();
    mismatch = expectOneFrameLater(WrittenColors);
    QVERIFY2(mismatch.isEmpty(), qPrintable(QStringLiteral("Redo: ") + mismatch));

    // Revert Palette of the first page: the slot as the file was opened.
    app_->Form1->PageControl1->setCurrentIndex(1);
    app_->Form1->RevertPalette1->trigger();
    mismatch = expectOneFrameLater(FirstColors);
    QVERIFY2(mismatch.isEmpty(), qPrintable(QStringLiteral("Revert Palette: ") + mismatch));

    // Import Palettes through its dialog, a palette file whose first colours are new.
    PaletteWords words = ReadPaletteWords(app_->Image);
    std::copy(ImportedColors.begin(), ImportedColors.end(), words.begin());
    const QString palettes = dir_->filePath(QStringLiteral("new.gpl"));
    SavePaletteFile(palettes.toStdString(), words);
    // Set up before the import, whose dialog blocks until it is answered. The path is captured by
    // value, as the watch keeps its own copy of the function.
    whenModal<QFileDialog>([palettes](QFileDialog *dialog) { typeFileName(dialog, palettes); });
    app_->Form1->ImportPalettes1Click();
    mismatch = expectOneFrameLater(ImportedColors);
    QVERIFY2(mismatch.isEmpty(), qPrintable(QStringLiteral("Import Palettes: ") + mismatch));
}

void TestPlayWindow::snapshotAndBackToSnapshot()
{
    QWidget *window = openAndPlay(FirstColors);
    QVERIFY(window);
    QAction *back = playAction(window, "BackToSnapshot1");
    // There is nothing to go back to until a snapshot has been taken.
    QVERIFY(!back->isEnabled());
    for (int i = 0; i < 5; ++i)
        stepFrame(window);
    playAction(window, "Snapshot1")->trigger();
    QVERIFY(back->isEnabled());
    // Read after the snapshot, so it is the count the snapshot holds; going back must give exactly
    // this number without running a frame.
    const quint32 taken = gameFrame(window);
    for (int i = 0; i < 30; ++i)
        stepFrame(window);
    QCOMPARE(gameFrame(window), taken + 30);
    back->trigger();
    QCOMPARE(gameFrame(window), taken);
    stepFrame(window);
    QCOMPARE(gameFrame(window), taken + 1);
    // Again from the same snapshot, which stays.
    back->trigger();
    QCOMPARE(gameFrame(window), taken);
    // Reset starts the game from power-on.
    playAction(window, "Reset1")->trigger();
    stepFrame(window);
    // At least five frames had run when the snapshot was taken, so one frame after power-on lies
    // below it.
    QVERIFY(gameFrame(window) < taken);
}

void TestPlayWindow::keysReachTheGame_data()
{
    QTest::addColumn<int>("key");
    // The bit is also the number of the key's box in the bottom row of the test game's picture,
    // counted from the left.
    QTest::addColumn<int>("bit");
    QTest::newRow("X is A") << int(Qt::Key_X) << 0;
    QTest::newRow("Z is B") << int(Qt::Key_Z) << 1;
    QTest::newRow("Backspace is Select") << int(Qt::Key_Backspace) << 2;
    QTest::newRow("Enter is Start") << int(Qt::Key_Return) << 3;
    QTest::newRow("keypad Enter is Start") << int(Qt::Key_Enter) << 3;
    QTest::newRow("Right") << int(Qt::Key_Right) << 4;
    QTest::newRow("Left") << int(Qt::Key_Left) << 5;
    QTest::newRow("Up") << int(Qt::Key_Up) << 6;
    QTest::newRow("Down") << int(Qt::Key_Down) << 7;
}

void TestPlayWindow::keysReachTheGame()
{
    QFETCH(int, key);
    QFETCH(int, bit);
    QWidget *window = openAndPlay(FirstColors);
    QVERIFY(window);
    auto *screen = window->findChild<QWidget *>(QStringLiteral("PlayScreen"));
    // The screen widget takes the keys, not the window around it.
    screen->setFocus();
    // Which key boxes of the bottom row show pressed.
    auto pressed = [&] {
        const QImage frame = shownFrame(window);
        const QRgb down = lookRgb(ColorLook::ColoursAsStored, PlayRomKeyDownColor);
        QList<int> bits;
        // Samples one point inside each box, 8 pixels from its left edge and 4 below its top; box
        // 3 is read at x = 3 * PlayRomKeyWidth + 8. The masks drop the alpha byte, which may
        // differ between image formats without the colour being different.
        for (int n = 0; n < 8; ++n)
            if ((frame.pixel(n * PlayRomKeyWidth + 8, PlayRomKeyRowTop + 4) & 0xFFFFFF) ==
                (down & 0xFFFFFF))
                bits << n;
        return bits;
    };
    // The game reads the joypad once a frame; two frames let it show what it read.
    stepFrame(window);
    stepFrame(window);
    QCOMPARE(pressed(), QList<int>());
    QTest::keyPress(screen, Qt::Key(key));
    stepFrame(window);
    stepFrame(window);
    // Exactly one box: the key must press its own button and no other.
    QCOMPARE(pressed(), QList<int>{bit});
    QTest::keyRelease(screen, Qt::Key(key));
    stepFrame(window);
    stepFrame(window);
    QCOMPARE(pressed(), QList<int>());
    // A key still held when the screen loses the focus is let go.
    QTest::keyPress(screen, Qt::Key(key));
    app_->Form1->activateWindow();
    app_->Form1->setFocus();
    // Whether the window system really moves the focus depends on the platform, so the event is
    // also delivered directly. No key release follows, so the boxes can only clear because the
    // focus was lost.
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(screen, &out);
    stepFrame(window);
    stepFrame(window);
    QCOMPARE(pressed(), QList<int>());
}

void TestPlayWindow::anotherImageRestartsTheGame()
{
    QWidget *window = openAndPlay(FirstColors);
    QVERIFY(window);
    for (int i = 0; i < 20; ++i)
        stepFrame(window);
    // Taken so that there is a snapshot to drop when the other image is opened.
    playAction(window, "Snapshot1")->trigger();
    const QString other = writeImage(*dir_, QStringLiteral("other.gbc"), makeImage(WrittenColors));
    QVERIFY(app_->Form1->openFile(other));
    QVERIFY(window->isVisible());
    const QString mismatch =
        stripesAfter(window, FirstPictureFrames, ColorLook::ColoursAsStored, WrittenColors);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // The first game had run 20 frames or more, so a count below 10 shows that the game started
    // over with the new image.
    QVERIFY(gameFrame(window) < 10);
    // The last image's snapshot is not this one's.
    QVERIFY(!playAction(window, "BackToSnapshot1")->isEnabled());
}

void TestPlayWindow::movedImageIsFollowed()
{
    QWidget *window = openAndPlay(FirstColors);
    QVERIFY(window);
    for (int i = 0; i < 10; ++i)
        stepFrame(window);
    const quint32 before = gameFrame(window);
    // Bytes replaced by a longer copy, as a merge on save may do: the old buffer is freed.
    TRomImage &image = app_->Image;
    std::vector<std::uint8_t> longer(image.bytes);
    // Adds one whole bank of 16 KiB, so the longer image still has a size the core accepts.
    longer.resize(longer.size() + 0x4000, 0xFF);
    // Writes the new colours into the slot, low byte first: 0x0421 at k = 1 puts 0x21 at offset 2
    // and 0x04 at offset 3. Their appearance on screen proves that the game reads the new buffer.
    for (int k = 0; k < 4; ++k) {
        longer[PlayRomSlotOffset + 2 * k] = std::uint8_t(WrittenColors[std::size_t(k)] & 0xFF);
        longer[PlayRomSlotOffset + 2 * k + 1] = std::uint8_t(WrittenColors[std::size_t(k)] >> 8);
    }
    // The assignment sends no signal and runs no command, so the play window has to notice by
    // itself that its image has moved.
    image.bytes = std::move(longer);
    // A command on the game follows the move first, as a frame does.
    playAction(window, "Snapshot1")->trigger();
    // Following the move and taking the snapshot run no frame.
    QCOMPARE(gameFrame(window), before);
    stepFrame(window);
    const QString mismatch =
        stripeMismatch(shownFrame(window), ColorLook::ColoursAsStored, WrittenColors);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // The game went on where it was.
    QCOMPARE(gameFrame(window), before + 1);
}

void TestPlayWindow::imageMadeUnplayableStopsTheGame()
{
    QWidget *window = openAndPlay(FirstColors);
    QVERIFY(window);
    // One byte more than two banks: 32769. Nothing is reported yet; the play window finds out when
    // it is about to run the next frame.
    app_->Image.bytes.resize(0x8000 + 1);
    auto seen = recordMessageBox();
    stepFrame(window);
    QVERIFY(seen->shown);
    QCOMPARE(seen->text, QStringLiteral("The game core runs only images made of whole 16 KiB "
                                        "banks, at least 32 KiB; this image has 32769 bytes."));
    QVERIFY(!window->isVisible());
    // Play Rom again says the same, and runs the image once it fits again.
    seen = recordMessageBox();
    app_->Form1->PlayRom1->trigger();
    QVERIFY(seen->shown);
    QVERIFY(!window->isVisible());
    // The bytes are replaced in memory without opening a file, so Play Rom has to check the image
    // afresh each time.
    app_->Image.bytes = makeImage(WrittenColors);
    app_->Form1->PlayRom1->trigger();
    QVERIFY(window->isVisible());
    // Still paused, as it was.
    const QString mismatch =
        stripesAfter(window, FirstPictureFrames, ColorLook::ColoursAsStored, WrittenColors);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestPlayWindow::runsOnlyWhileShown()
{
    QWidget *window = openAndPlay(FirstColors);
    QVERIFY(window);
    // The counter is called by name through the meta-object, as the test holds the window only as
    // a QWidget.
    auto framesRun = [window] {
        quint64 frames = 0;
        QMetaObject::invokeMethod(window, "framesRun", Q_RETURN_ARG(quint64, frames));
        return frames;
    };
    playAction(window, "Pause1")->trigger(); // Resume
    QCOMPARE(playAction(window, "Pause1")->text(), QStringLiteral("Pause"));
    const quint64 start = framesRun();
    // Keeps the event loop going until the count has risen by more than five, or fails after the
    // macro's time limit; no fixed speed is assumed.
    QTRY_VERIFY(framesRun() > start + 5);
    window->hide();
    const quint64 hidden = framesRun();
    // Long enough for more than a dozen frames at the Game Boy's rate of about 60 a second, so a
    // game still running would show in the count.
    QTest::qWait(300);
    QCOMPARE(framesRun(), hidden);
    window->show();
    QTRY_VERIFY(framesRun() > hidden + 5);
    window->showMinimized();
    // Minimising may take effect only later through the event loop. The count is read after it
    // has, or frames run in between would fail the comparison.
    QTRY_VERIFY(window->isMinimized());
    const quint64 minimised = framesRun();
    QTest::qWait(300);
    QCOMPARE(framesRun(), minimised);
    window->showNormal();
    QTRY_VERIFY(framesRun() > minimised + 5);
    playAction(window, "Pause1")->trigger();
    // The item names what it will do next, so it reads Resume while the game is paused.
    QCOMPARE(playAction(window, "Pause1")->text(), QStringLiteral("Resume"));
    const quint64 paused = framesRun();
    QTest::qWait(300);
    QCOMPARE(framesRun(), paused);
}

void TestPlayWindow::saveScreenWritesTheScreenAtOneTimes()
{
    QWidget *window = openAndPlay(FirstColors);
    QVERIFY(window);
    // A look other than the stored colours shows that the file gets the picture as displayed.
    app_->Form1->LookClick(ColorLook::ScreenCurve);
    const QString path = dir_->filePath(QStringLiteral("screen.png"));
    whenModal<QFileDialog>([path](QFileDialog *dialog) { typeFileName(dialog, path); });
    // Returns only after the dialog has been answered, so the file can be read on the next line.
    playAction(window, "SaveScreen1")->trigger();
    QImage saved(path);
    QVERIFY(!saved.isNull());
    // No factor is passed, unlike for the painted widget: the file has the size of the game's own
    // screen although the window is enlarged.
    const QString mismatch = stripeMismatch(saved, ColorLook::ScreenCurve, FirstColors);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

QTEST_MAIN(TestPlayWindow)
#include "test_play_window.moc"
