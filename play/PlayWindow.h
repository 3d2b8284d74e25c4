#pragma once

#include "PlayCore.h"
#include "PlayModule.h"

#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QTimer;

// The game's screen: the last frame scaled by a whole factor, nearest neighbour, and the
// joypad while it has the focus.
class PlayScreen : public QWidget {
    Q_OBJECT
public:
    explicit PlayScreen(QWidget *parent = nullptr);
    void setFrame(const QImage &frame);
    void setScale(int scale);
    int scale() const { return scale_; }
    std::uint32_t keys() const { return keys_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    static std::uint32_t keyBit(int key);

    QImage frame_;
    int scale_ = 3;
    std::uint32_t keys_ = 0;
};

// The "Play" window: the process's image running in the game core, in the main window's look.
// It runs only while shown and not minimised, paced by the clock so it keeps the handheld's
// frame rate without drift.
class PlayWindow : public QWidget, public PlayModule {
    Q_OBJECT
public:
    PlayWindow(TRomImage &image, ColorLook look, QWidget *parent = nullptr);
    ~PlayWindow() override;

    void showGame() override;
    void imageOpened() override;
    void setLook(ColorLook look) override;
    QWidget *window() override { return this; }

    PlayScreen *Screen = nullptr;
    QMenuBar *Menu = nullptr;
    QAction *Pause1 = nullptr; // "Pause", "Resume" while paused
    QAction *Reset1 = nullptr;
    QAction *Snapshot1 = nullptr;
    QAction *BackToSnapshot1 = nullptr;
    QAction *LoadState1 = nullptr;
    QAction *LoadBattery1 = nullptr;
    QAction *SaveScreen1 = nullptr;
    QActionGroup *ScaleGroup = nullptr;

public Q_SLOTS:
    void Pause1Click();
    void Reset1Click();
    void Snapshot1Click();
    void BackToSnapshot1Click();
    void LoadState1Click();
    void LoadBattery1Click();
    void SaveScreen1Click();
    // The commands after their dialogs; false after the error box.
    bool loadStateFile(const QString &path);
    bool loadBatteryFile(const QString &path);
    bool saveScreenFile(const QString &path);
    // One frame now, also while paused: how a test or a bench steps the game.
    void stepFrame();
    void setScale(int scale);
    Q_INVOKABLE bool isPaused() const { return paused_; }
    // The screen at 1x in the chosen look, as shown.
    Q_INVOKABLE QImage frame() const { return frame_; }
    // Frames run since the game last started from power-on in this window.
    Q_INVOKABLE quint64 framesRun() const { return framesRun_; }
    // The game's own frame count, which a state or a snapshot carries.
    Q_INVOKABLE quint32 gameFrame() const { return core_.frameCounter(); }

Q_SIGNALS:
    // After each frame that changed the screen.
    void frameShown();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildMenu();
    void startFresh();
    // The image's bytes moved or changed size: the same game again on them, where it was.
    void followImage();
    // Runs a command on the running game after following the image if its bytes moved, and
    // keeps the state that the next move goes on from; false after the error box.
    bool onGame(const std::function<void()> &command);
    void runFrames(int count);
    // The core's last frame onto the screen, unless it is the one shown already.
    void updateFrame(bool force = false);
    void updateClock();
    void tick();
    bool shouldRun() const;
    QString openFileName(const QString &objectName, const QString &caption, const QString &filter);

    TRomImage &image_;
    PlayCore core_;
    std::array<QRgb, 0x8000> lookColors_{};
    QImage frame_;
    std::vector<std::uint32_t> shownPixels_; // the core's pixels of frame_
    std::vector<std::uint8_t> snapshot_;
    std::vector<std::uint8_t> lastState_; // after the last frame, for followImage
    QTimer *timer_ = nullptr;
    QElapsedTimer clock_;
    qint64 clockFrames_ = 0; // frames run since the clock was last started
    quint64 framesRun_ = 0;
    bool paused_ = false;
    bool freshStart_ = true;
    bool placed_ = false;
};
