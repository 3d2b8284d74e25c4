#pragma once

#include "process.h"

#include <X11/Xlib.h>

#include <map>
#include <string>

// A private Xvfb on a display number it picks itself; stopped when the object goes.
class PrivateXServer {
public:
    explicit PrivateXServer(const std::string &logPath);
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;
    ~PrivateXServer();

    const std::string &display() const { return display_; }
    pid_t pid() const { return server_.pid(); }

private:
    Child server_;
    std::string display_;
};

// Watches the top-level windows of one X server from outside the programs that own them.
class WindowWatcher {
public:
    explicit WindowWatcher(const std::string &display);
    WindowWatcher(const WindowWatcher &) = delete;
    WindowWatcher &operator=(const WindowWatcher &) = delete;
    ~WindowWatcher();

    struct Mapped {
        Window window = 0;
        Clock::time_point at{};
    };
    // Waits until a top-level window with exactly this title is mapped; gives up when the
    // program ends or after timeoutSeconds (window 0).
    Mapped waitForWindow(const std::string &title, Child &program, double timeoutSeconds);
    // Waits until the window's pixels are no longer all the root's background, that is until
    // the program has painted it; returns the moment seen, or nothing on time-out.
    bool waitForPaint(Window window, Child &program, double timeoutSeconds,
                      Clock::time_point &paintedAt);
    // Waits until no top-level window is mapped, as after a program is killed.
    void waitUntilNoWindows(double timeoutSeconds);
    // Where waitForPaint saves the first painted picture (PPM), to check what it saw; none
    // when empty.
    void setSnapshotPath(const std::string &path) { snapshotPath_ = path; }
    // Forgets the windows seen so far, before the next program starts on this server.
    void reset();

private:
    void pump(int timeoutMilliseconds);
    std::string titleOf(Window window);
    bool painted(Window window);

    Display *display_ = nullptr;
    Window root_ = 0;
    unsigned long background_ = 0;
    std::map<Window, Clock::time_point> mapped_;
    std::string snapshotPath_;
};
