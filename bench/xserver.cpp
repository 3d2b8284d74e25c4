/*
 * Starts a throwaway Xvfb and watches its top-level windows over a separate Xlib connection,
 * timing when a program's window is mapped and when it first shows something. The watcher's waits
 * are polling loops around pump(), which turns map, unmap and destroy events into entries of
 * mapped_. Finding a window compares titles over those entries, while finding paint compares the
 * window's pixels with the root colour read at construction. X errors don't end the process: a
 * handler leaves the code in lastXError, which painted() clears before its requests and reads
 * after them.
 */
#include "xserver.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace {

// Per thread: each thread watches its own server through its own connection.
thread_local int lastXError = 0;

// Xlib's default handler ends the process on a protocol error. A watched window can vanish between
// two requests, so the code is only noted here. Xlib ignores the returned value.
int recordXError(Display *, XErrorEvent *event)
{
    lastXError = event->error_code;
    return 0;
}

// Binary PPM: a short text header, then three bytes a pixel, with red taken from bits 16 to 23.
// Pixel 0x336699 is written as 33 66 99.
void saveSnapshot(XImage *image, const std::string &path)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << image->width << " " << image->height << "\n255\n";
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const char rgb[3] = {static_cast<char>((pixel >> 16) & 0xFF),
                                 static_cast<char>((pixel >> 8) & 0xFF),
                                 static_cast<char>(pixel & 0xFF)};
            out.write(rgb, 3);
        }
    }
}

} // namespace

PrivateXServer::PrivateXServer(const std::string &logPath)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    // Xvfb writes the display number it took to this descriptor once it accepts clients.
    server_ = Child({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                     "1280x1024x24", "-nolisten", "tcp", "-br", "-noreset"},
                    {}, logPath);
    ::close(pipeFds[1]);
    std::string number;
    pollfd wait{pipeFds[0], POLLIN, 0};
    const Clock::time_point start = Clock::now();
    // The number may arrive in pieces, so the newline marks it as complete. Each poll lasts at
    // most 100 ms, which lets the loop notice early that the server has ended instead of using up
    // the 20 seconds.
    while (number.find('\n') == std::string::npos && millisecondsSince(start) < 20000) {
        if (::poll(&wait, 1, 100) > 0) {
            char buffer[32];
            const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
            // The parent closed its own copy of the write end above, so a read returns 0 once no
            // one else holds that end; nothing more can come then.
            if (n <= 0)
                break;
            number.append(buffer, static_cast<std::size_t>(n));
        }
        if (!server_.running())
            break;
    }
    ::close(pipeFds[0]);
    // Time-out, closed pipe and ended server all arrive here, and the newline alone decides
    // whether the start succeeded.
    if (number.find('\n') == std::string::npos)
        throw std::runtime_error("Xvfb did not start (see " + logPath + ")");
    // "12\n" becomes ":12", the form XOpenDisplay takes.
    display_ = ":" + number.substr(0, number.find('\n'));
}

PrivateXServer::~PrivateXServer()
{
    // SIGTERM gives Xvfb the chance to remove its lock file and socket; SIGKILL follows when the
    // wait returns a negative value.
    server_.kill(SIGTERM);
    if (server_.wait(5) < 0)
        server_.kill(SIGKILL);
}

WindowWatcher::WindowWatcher(const std::string &display)
{
    // The handler is process-wide, whichever connection an error belongs to, which is why the code
    // it stores is per thread.
    XSetErrorHandler(recordXError);
    display_ = XOpenDisplay(display.c_str());
    if (display_ == nullptr)
        throw std::runtime_error("cannot open display " + display);
    root_ = DefaultRootWindow(display_);
    // On the root this mask reports the mapping, unmapping and destruction of its direct children,
    // the top-level windows. Windows mapped earlier are not reported.
    XSelectInput(display_, root_, SubstructureNotifyMask);
    // Nothing is mapped yet: any root pixel is the background a new window shows until painted.
    XImage *corner = XGetImage(display_, root_, 0, 0, 1, 1, AllPlanes, ZPixmap);
    if (corner == nullptr)
        throw std::runtime_error("cannot read the root window");
    // The top byte is not part of the colour in a 24-bit picture. painted() masks its pixels the
    // same way, and the two must stay alike.
    background_ = XGetPixel(corner, 0, 0) & 0xFFFFFF;
    XDestroyImage(corner);
    // After this the server has handled the event selection, so a program started once the
    // constructor returns cannot map a window unseen.
    XSync(display_, False);
}

WindowWatcher::~WindowWatcher()
{
    if (display_ != nullptr)
        XCloseDisplay(display_);
}

void WindowWatcher::reset()
{
    // The order matters: the sync brings in the events still under way, pump(0) takes them off the
    // queue, and only then is the map cleared. Clearing first would let a late MapNotify of the
    // previous program put its window back.
    XSync(display_, False);
    pump(0);
    mapped_.clear();
}

void WindowWatcher::waitUntilNoWindows(double timeoutSeconds)
{
    const Clock::time_point start = Clock::now();
    while (!mapped_.empty() && millisecondsSince(start) < timeoutSeconds * 1000)
        pump(5);
}

void WindowWatcher::pump(int timeoutMilliseconds)
{
    // Xlib may already have read events into its own queue, where poll() on the socket would not
    // see them. XPending also sends the buffered requests before the wait.
    if (XPending(display_) == 0) {
        pollfd wait{ConnectionNumber(display_), POLLIN, 0};
        ::poll(&wait, 1, timeoutMilliseconds);
    }
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        switch (event.type) {
        case MapNotify:
            // The time is when the event is handled here, not a server time. emplace keeps the
            // first time of a window already listed; after an unmap the entry is gone, so a new
            // mapping gets a new time.
            if (event.xmap.event == root_)
                mapped_.emplace(event.xmap.window, Clock::now());
            break;
        case UnmapNotify:
            mapped_.erase(event.xunmap.window);
            break;
        case DestroyNotify:
            mapped_.erase(event.xdestroywindow.window);
            break;
        default:
            break;
        }
    }
}

std::string WindowWatcher::titleOf(Window window)
{
    static const Atom netWmName = XInternAtom(display_, "_NET_WM_NAME", False);
    static const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    std::string title;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    // The length is in 32-bit units, so at most 4096 bytes of title are read. A property of
    // another type still returns Success, hence the check of type.
    if (XGetWindowProperty(display_, window, netWmName, 0, 1024, False, utf8, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && type == utf8) {
        title.assign(reinterpret_cast<char *>(data), count);
    }
    if (data != nullptr)
        XFree(data);
    // Without a UTF-8 title the older WM_NAME property is tried. A window that has neither, or is
    // already gone, gives an empty string.
    if (title.empty()) {
        char *name = nullptr;
        if (XFetchName(display_, window, &name) != 0 && name != nullptr) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

WindowWatcher::Mapped WindowWatcher::waitForWindow(const std::string &title, Child &program,
                                                   double timeoutSeconds)
{
    const Clock::time_point start = Clock::now();
    for (;;) {
        pump(1);
        // A program may set its title only after mapping, so look again at every pass.
        for (const auto &[window, at] : mapped_) {
            // The time returned is that of the mapping, not of the moment the title matched.
            if (titleOf(window) == title)
                return {window, at};
        }
        if (!program.running() || millisecondsSince(start) > timeoutSeconds * 1000)
            return {};
    }
}

bool WindowWatcher::painted(Window window)
{
    XWindowAttributes attributes;
    lastXError = 0;
    // Reading the image of a window that isn't viewable is a protocol error, so such a window
    // counts as not painted yet.
    if (XGetWindowAttributes(display_, window, &attributes) == 0 ||
        attributes.map_state != IsViewable)
        return false;
    XImage *image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    // Errors still on their way reach recordXError before lastXError is read.
    XSync(display_, False);
    if (image == nullptr || lastXError != 0) {
        if (image != nullptr)
            XDestroyImage(image);
        return false;
    }
    // One differing pixel is enough and ends both loops. With a black root, 0xFF000000 masks to 0
    // and counts as background, while 0x00101010 counts as drawn. A window filled with exactly the
    // root's colour stays unpainted.
    bool drawn = false;
    for (int y = 0; y < image->height && !drawn; ++y) {
        if (image->bits_per_pixel == 32) {
            // The usual 24-bit visual: scan the rows directly, XGetPixel costs a call a pixel.
            const auto *row =
                reinterpret_cast<const std::uint32_t *>(image->data + y * image->bytes_per_line);
            for (int x = 0; x < image->width && !drawn; ++x)
                drawn = (row[x] & 0xFFFFFF) != background_;
        } else {
            for (int x = 0; x < image->width && !drawn; ++x)
                drawn = (XGetPixel(image, x, y) & 0xFFFFFF) != background_;
        }
    }
    if (drawn && !snapshotPath_.empty())
        saveSnapshot(image, snapshotPath_);
    XDestroyImage(image);
    return drawn;
}

bool WindowWatcher::waitForPaint(Window window, Child &program, double timeoutSeconds,
                                 Clock::time_point &paintedAt)
{
    const Clock::time_point start = Clock::now();
    for (;;) {
        // Looking before the checks below means that at least one look happens, even with a
        // time-out of 0. The moment is taken after the pixels were read and compared, so it
        // includes the cost of that look.
        if (painted(window)) {
            paintedAt = Clock::now();
            return true;
        }
        if (!program.running() || millisecondsSince(start) > timeoutSeconds * 1000)
            return false;
        // Serves as the short pause between looks and keeps mapped_ up to date meanwhile.
        pump(1);
    }
}
