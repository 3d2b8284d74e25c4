/*
 * Runs a Game Boy image in a window of its own and shows its picture. A single-shot timer calls
 * tick, which works out from a clock how many frames are due; runFrames passes them through
 * onGame, and updateFrame turns the core's pixels into the chosen look and hands the picture to
 * PlayScreen. The menu commands that touch the machine take the same way through onGame, because
 * the core reads the image's bytes in place and those bytes may have moved since the last call.
 * Whatever changes whether the game should run must end in updateClock, which alone starts the
 * timing afresh.
 */
#include "PlayWindow.h"

#include "CommandRunner.h"

#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

// Far larger than any state or battery save of a Game Boy game; a bigger file is not one.
constexpr qint64 LargestFile = 4 * 1024 * 1024;

// A long stall (a modal dialog, a stopped process) is not made up for with a burst of frames.
constexpr int MostFramesAtOnce = 4;

// About 16,742,706 ns, or 16.74 ms. The fraction is kept, as rounding to whole milliseconds would
// change the game's speed.
constexpr double NanosecondsPerFrame = 1e9 / PlayCore::FramesPerSecond;

std::vector<std::uint8_t> readSmallFile(const QString &path, const char *what)
{
    const std::string name = QFileInfo(path).fileName().toStdString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(name + " could not be read: " + file.errorString().toStdString());
    if (file.size() > LargestFile)
        throw std::runtime_error(name + " is too large to be " + what + " of this game");
    // Reads one byte past the limit, so a file that grew after the size check, or whose reported
    // size was too small, is still recognised as too large without being read whole.
    const QByteArray bytes = file.read(LargestFile + 1);
    if (bytes.size() > LargestFile)
        throw std::runtime_error(name + " is too large to be " + what + " of this game");
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

} // namespace

PlayScreen::PlayScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PlayScreen"));
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent covers the whole widget in both of its branches, so Qt need not clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setScale(scale_);
}

void PlayScreen::setFrame(const QImage &frame)
{
    frame_ = frame;
    update();
}

void PlayScreen::setScale(int scale)
{
    scale_ = scale;
    setFixedSize(PlayCore::ScreenWidth * scale, PlayCore::ScreenHeight * scale);
    update();
}

// A null frame means that the game has shown nothing since startFresh, so the screen is black
// until the first picture comes.
void PlayScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (frame_.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        // Scaled while painting (nearest neighbour, no smoothing set): one pass over the
        // screen's pixels, where scaling first and then copying took two.
        painter.drawImage(rect(), frame_);
}

// Returns 0 for a key that is not on the joypad; the key handlers then leave the event to QWidget,
// so that it can go on to the parent.
std::uint32_t PlayScreen::keyBit(int key)
{
    switch (key) {
    case Qt::Key_X:
        return PlayKeyA;
    case Qt::Key_Z:
        return PlayKeyB;
    case Qt::Key_Backspace:
        return PlayKeySelect;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return PlayKeyStart;
    case Qt::Key_Right:
        return PlayKeyRight;
    case Qt::Key_Left:
        return PlayKeyLeft;
    case Qt::Key_Up:
        return PlayKeyUp;
    case Qt::Key_Down:
        return PlayKeyDown;
    default:
        return 0;
    }
}

void PlayScreen::keyPressEvent(QKeyEvent *event)
{
    const std::uint32_t bit = keyBit(event->key());
    if (!bit) {
        QWidget::keyPressEvent(event);
        return;
    }
    keys_ |= bit;
    event->accept();
}

void PlayScreen::keyReleaseEvent(QKeyEvent *event)
{
    const std::uint32_t bit = keyBit(event->key());
    if (!bit) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    // A held key repeats as release and press pairs; only the real release lets go.
    if (!event->isAutoRepeat())
        keys_ &= ~bit;
    event->accept();
}

void PlayScreen::focusOutEvent(QFocusEvent *event)
{
    // A key released elsewhere never comes here: nothing stays held.
    keys_ = 0;
    QWidget::focusOutEvent(event);
}

// Keeps a reference to the image, which must therefore outlive the window.
PlayWindow::PlayWindow(TRomImage &image, ColorLook look, QWidget *parent)
    : QWidget(parent, Qt::Window), image_(image)
{
    setObjectName(QStringLiteral("PlayWindow"));
    setWindowTitle(QStringLiteral("Play"));
    // Closing only hides the window: the object, its game and its snapshot stay for the next
    // showGame.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window takes its size from the layout, so a new scale of the screen resizes the window
    // with it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    Menu = new QMenuBar(this);
    Menu->setObjectName(QStringLiteral("PlayMenu"));
    layout->setMenuBar(Menu);
    Screen = new PlayScreen(this);
    layout->addWidget(Screen);
    // Needs Menu and Screen to exist already: it fills the one and reads the current scale from
    // the other.
    buildMenu();

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("PlayTimer"));
    // tick computes a new wait after its frames and starts the timer again itself; a repeating
    // interval in whole milliseconds could not match the frame time.
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &PlayWindow::tick);

    setLook(look);
}

PlayWindow::~PlayWindow() = default;

void PlayWindow::buildMenu()
{
    QMenu *game = Menu->addMenu(QStringLiteral("Game"));
    game->setObjectName(QStringLiteral("Game1"));
    auto item = [this, game](const char *name, const char *caption, void (PlayWindow::*command)()) {
        QAction *action = game->addAction(QLatin1String(caption));
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, command);
        return action;
    };
    Pause1 = item("Pause1", "Pause", &PlayWindow::Pause1Click);
    Reset1 = item("Reset1", "Reset", &PlayWindow::Reset1Click);
    game->addSeparator();
    Snapshot1 = item("Snapshot1", "Snapshot", &PlayWindow::Snapshot1Click);
    BackToSnapshot1 =
        item("BackToSnapshot1", "Back To Snapshot", &PlayWindow::BackToSnapshot1Click);
    BackToSnapshot1->setEnabled(false);
    game->addSeparator();
    LoadState1 = item("LoadState1", "Load State...", &PlayWindow::LoadState1Click);
    LoadBattery1 = item("LoadBattery1", "Load Battery Save...", &PlayWindow::LoadBattery1Click);
    game->addSeparator();
    SaveScreen1 = item("SaveScreen1", "Save Screen...", &PlayWindow::SaveScreen1Click);

    QMenu *scale = Menu->addMenu(QStringLiteral("Scale"));
    scale->setObjectName(QStringLiteral("Scale1"));
    ScaleGroup = new QActionGroup(scale);
    ScaleGroup->setObjectName(QStringLiteral("ScaleGroup"));
    for (int factor = 1; factor <= 6; ++factor) {
        QAction *action = scale->addAction(QString::number(factor) + QStringLiteral("\u00D7"));
        action->setObjectName(QStringLiteral("Scale%1x").arg(factor));
        action->setCheckable(true);
        action->setChecked(factor == Screen->scale());
        ScaleGroup->addAction(action);
        connect(action, &QAction::triggered, this, [this, factor] { setScale(factor); });
    }
}

// Out of range factors are clamped, so 9 gives 6 and a screen of 960 x 864. The menu item to check
// is found by its object name, which must keep the form buildMenu gives it.
void PlayWindow::setScale(int scale)
{
    Screen->setScale(std::clamp(scale, 1, 6));
    for (QAction *action : ScaleGroup->actions())
        action->setChecked(action->objectName() == QStringLiteral("Scale%1x").arg(Screen->scale()));
}

void PlayWindow::setLook(ColorLook look)
{
    // The swatches' own colours for every 15-bit colour, looked up for each pixel.
    for (int word = 0; word < 0x8000; ++word) {
        // Red is in the low five bits, then green, then blue; updateFrame builds its index in the
        // same order.
        const ScreenColor c = LookColor(look, word & 0x1F, (word >> 5) & 0x1F, (word >> 10) & 0x1F);
        lookColors_[std::size_t(word)] = qRgb(c.r, c.g, c.b);
    }
    // Forced, because the core's pixels are unchanged and updateFrame would otherwise keep the
    // picture in the old colours.
    if (core_.running())
        updateFrame(true);
}

// Goes on with the game that was there unless an image was opened since or no game runs. When the
// core refuses the image, startFresh throws and show is not reached.
void PlayWindow::showGame()
{
    if (freshStart_ || !core_.running())
        startFresh();
    if (!placed_ && parentWidget()) {
        // Beside the editor the first time, so neither hides the other; the user's place after.
        placed_ = true;
        const QRect editor = parentWidget()->window()->frameGeometry();
        move(editor.right() + 8, editor.top());
    }
    show();
    raise();
    activateWindow();
    Screen->setFocus();
}

// A hidden window only drops its game and leaves the start to showGame. A visible one starts the
// new image at once, and hides if that fails; freshStart_ is then still set, so the next showGame
// tries again.
void PlayWindow::imageOpened()
{
    freshStart_ = true;
    if (!isVisible()) {
        core_.stop();
        return;
    }
    if (!RunCommand(this, [this] { startFresh(); }))
        hide();
}

void PlayWindow::startFresh()
{
    // Both states belong to the old game and go before the start, so they are gone even when start
    // throws.
    snapshot_.clear();
    lastState_.clear();
    BackToSnapshot1->setEnabled(false);
    core_.start(image_.bytes.data(), image_.bytes.size());
    freshStart_ = false;
    framesRun_ = 0;
    // The null frame also makes updateFrame skip its comparison, so the new game's first picture
    // is shown even if it equals the old game's last one.
    frame_ = QImage();
    Screen->setFrame(frame_);
    updateClock();
}

void PlayWindow::followImage()
{
    // The old bytes may be gone already, and taking a state reads them: the game goes on from
    // the state taken after the last frame, while they were still there.
    const std::vector<std::uint8_t> battery = core_.battery();
    // start begins at power-on, so the battery RAM is fetched before it and the last state is put
    // back after it. An exception from start is not caught here: onGame takes it as an image that
    // the core cannot run.
    core_.start(image_.bytes.data(), image_.bytes.size(), battery);
    try {
        if (!lastState_.empty())
            core_.loadState(lastState_);
    } catch (const PlayError &) {
        // Another game now: it starts from power-on.
    }
}

bool PlayWindow::shouldRun() const
{
    return isVisible() && !isMinimized() && !paused_ && core_.running();
}

// Clock and frame count go back to zero together, so time spent paused, hidden or minimised is not
// owed as frames. The first tick comes as soon as the event loop is free.
void PlayWindow::updateClock()
{
    timer_->stop();
    if (!shouldRun())
        return;
    clock_.start();
    clockFrames_ = 0;
    timer_->start(0);
}

void PlayWindow::tick()
{
    if (!shouldRun())
        return;
    // Frame n is due n frame times after the clock started: counted from the clock, not from
    // the last timer, so late timers do not add up to drift.
    const qint64 elapsed = clock_.nsecsElapsed();
    // The 1 added makes frame 0 due at time 0. After 40 ms, 2.39 frame times have passed, so 3
    // frames are due; with 2 already run, count is 1.
    const qint64 due = qint64(std::floor(double(elapsed) / NanosecondsPerFrame)) + 1;
    qint64 count = due - clockFrames_;
    if (count > MostFramesAtOnce) {
        // Counts the missed frames as run, except the last. After 1000 ms with 2 frames run, 60
        // are due: clockFrames_ becomes 59, one frame runs, and the schedule goes on from 60.
        clockFrames_ = due - 1;
        count = 1;
    }
    if (count > 0) {
        runFrames(int(count));
        clockFrames_ += count;
    }
    // Running the frames may have hidden the window or stopped the core, and then the timer must
    // stay off.
    if (!shouldRun())
        return;
    const double next = double(clockFrames_) * NanosecondsPerFrame;
    // Rounded up, so the timer does not aim before the frame's time: with 3 frames run, the next
    // is due at 50.23 ms, and at 41 ms the wait is 10 ms. A frame that is already late gives 0.
    const qint64 wait = qint64(std::ceil((next - double(clock_.nsecsElapsed())) / 1e6));
    timer_->start(int(std::max<qint64>(wait, 0)));
}

// A move is recognised by address or size alone; bytes changed in place need nothing, as the core
// sees them on its next read. Returns false without a message when no game runs.
bool PlayWindow::onGame(const std::function<void()> &command)
{
    if (!core_.running())
        return false;
    // Tells the two kinds of failure apart: still true after a failed run, it means that following
    // the image failed and the game cannot go on; false, that only the command failed and the game
    // stays.
    bool following = true;
    const bool ran = RunCommand(this, [&] {
        // The core reads the image's own bytes; when they moved it must follow before it
        // touches them.
        if (image_.bytes.data() != core_.rom() || image_.bytes.size() != core_.romSize())
            followImage();
        following = false;
        command();
        // Taken while the bytes are known to be in place, since followImage could not take it
        // later. A command that throws skips this, and the previous state stays.
        core_.saveState(lastState_);
    });
    if (!ran && following) {
        // The image in memory is one the core cannot run now.
        core_.stop();
        freshStart_ = true;
        hide();
    }
    return ran;
}

void PlayWindow::runFrames(int count)
{
    // The whole batch is one command, so the check for moved bytes and the saved state cost once
    // per batch, and only its last frame reaches the screen.
    const bool ran = onGame([&] {
        for (int i = 0; i < count; ++i)
            core_.runFrame(Screen->keys());
    });
    if (!ran)
        return;
    framesRun_ += quint64(count);
    updateFrame();
}

// Compares the core's raw pixels, not the coloured ones, so the result does not depend on the
// look.
void PlayWindow::updateFrame(bool force)
{
    const std::uint32_t *pixel = core_.pixels();
    const std::size_t count = std::size_t{PlayCore::ScreenWidth} * PlayCore::ScreenHeight;
    // Most frames of most games repeat the last one; those cost no painting.
    if (!force && !frame_.isNull() && shownPixels_.size() == count &&
        std::equal(pixel, pixel + count, shownPixels_.begin()))
        return;
    shownPixels_.assign(pixel, pixel + count);
    if (frame_.isNull())
        frame_ = QImage(PlayCore::ScreenWidth, PlayCore::ScreenHeight, QImage::Format_RGB32);
    for (int y = 0; y < PlayCore::ScreenHeight; ++y) {
        // The screen still shares this image's data from the last setFrame, so the first scanLine
        // call detaches a copy, and writing here leaves the picture on the screen intact.
        auto *line = reinterpret_cast<QRgb *>(frame_.scanLine(y));
        for (int x = 0; x < PlayCore::ScreenWidth; ++x, ++pixel) {
            // 0x00BBGGRR with each 5-bit channel widened to 8 bits: its top five are the colour.
            const std::uint32_t p = *pixel;
            // Packs the top five bits of each channel into one index: 0x00804020 has red 4, green
            // 8 and blue 16, which gives 0x4104.
            line[x] = lookColors_[((p >> 3) & 0x1F) | ((p >> 6) & 0x3E0) | ((p >> 9) & 0x7C00)];
        }
    }
    Screen->setFrame(frame_);
    Q_EMIT frameShown();
}

// Does not count into clockFrames_, so a step leaves the clock's schedule as it was.
void PlayWindow::stepFrame()
{
    if (core_.running())
        runFrames(1);
}

void PlayWindow::Pause1Click()
{
    paused_ = !paused_;
    Pause1->setText(paused_ ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    updateClock();
}

void PlayWindow::Reset1Click()
{
    onGame([this] { core_.reset(); });
}

void PlayWindow::Snapshot1Click()
{
    onGame([this] {
        snapshot_ = core_.saveState();
        BackToSnapshot1->setEnabled(!snapshot_.empty());
    });
}

void PlayWindow::BackToSnapshot1Click()
{
    if (snapshot_.empty())
        return;
    // A paused game has no tick to update the picture, so it is done here.
    if (onGame([this] { core_.loadState(snapshot_); }))
        updateFrame();
}

QString PlayWindow::openFileName(const QString &objectName, const QString &caption,
                                 const QString &filter)
{
    QFileDialog dialog(this, caption);
    dialog.setObjectName(objectName);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({filter, QStringLiteral("All Files (*)")});
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    dialog.setOption(QFileDialog::DontUseNativeDialog);
#endif
    // exec runs an event loop of its own, so the game may go on behind the dialog.
    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    // The dialog's time is not made up for afterwards.
    updateClock();
    return accepted ? dialog.selectedFiles().constFirst() : QString();
}

void PlayWindow::LoadState1Click()
{
    const QString path =
        openFileName(QStringLiteral("LoadStateDialog"), QStringLiteral("Load State"),
                     QStringLiteral("mGBA States (*.ss0 *.ss1 *.ss2 *.ss3 *.ss4 "
                                    "*.ss5 *.ss6 *.ss7 *.ss8 *.ss9 *.png)"));
    if (!path.isEmpty())
        loadStateFile(path);
}

bool PlayWindow::loadStateFile(const QString &path)
{
    // The file is read inside the command, so a file that cannot be read is reported like one that
    // does not fit, and the game goes on in both cases.
    const bool loaded = onGame([&] {
        core_.loadStateFile(readSmallFile(path, "a state"),
                            QFileInfo(path).fileName().toStdString());
    });
    if (loaded)
        updateFrame();
    return loaded;
}

void PlayWindow::LoadBattery1Click()
{
    const QString path =
        openFileName(QStringLiteral("LoadBatteryDialog"), QStringLiteral("Load Battery Save"),
                     QStringLiteral("Battery Saves (*.sav)"));
    if (!path.isEmpty())
        loadBatteryFile(path);
}

bool PlayWindow::loadBatteryFile(const QString &path)
{
    // The core restarts on the address it holds, which onGame has just matched to the image. The
    // state onGame saves afterwards already contains the new battery RAM, so a later move of the
    // image does not bring back the old one.
    return onGame([&] {
        core_.loadBattery(readSmallFile(path, "a battery save"),
                          QFileInfo(path).fileName().toStdString());
        updateClock();
    });
}

void PlayWindow::SaveScreen1Click()
{
    QFileDialog dialog(this, QStringLiteral("Save Screen"));
    dialog.setObjectName(QStringLiteral("SaveScreenDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("PNG Image (*.png)"));
    dialog.setDefaultSuffix(QStringLiteral("png"));
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    dialog.setOption(QFileDialog::DontUseNativeDialog);
#endif
    dialog.selectFile(QStringLiteral("screen.png"));
    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    updateClock();
    // The picture saved is the one shown after the dialog has closed, not the one from when it
    // opened.
    if (accepted)
        saveScreenFile(dialog.selectedFiles().constFirst());
}

// Works on the finished picture alone, so it needs no onGame and also works while paused. The file
// is 160 x 144 whatever the scale, and PNG whatever suffix the path has.
bool PlayWindow::saveScreenFile(const QString &path)
{
    const QImage shown = frame_;
    return RunCommand(this, [&] {
        if (shown.isNull())
            throw std::runtime_error("The game has shown no screen yet");
        QImageWriter writer(path, "png");
        if (!writer.write(shown))
            throw std::runtime_error(
                QFileInfo(path).fileName().toStdString() +
                " could not be written: " + writer.errorString().toStdString());
    });
}

void PlayWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateClock();
}

void PlayWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateClock();
}

// Minimising leaves isVisible true, so the show and hide handlers are not enough to stop and
// restart the clock.
void PlayWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        updateClock();
}

// C linkage keeps the exported name unmangled, so it can be looked up by that name at run time.
// With a null parent, the caller owns the window and must delete it.
extern "C" Q_DECL_EXPORT PlayModule *TintoraCreatePlay(TRomImage &image, ColorLook look,
                                                       QWidget *parent)
{
    return new PlayWindow(image, look, parent);
}
