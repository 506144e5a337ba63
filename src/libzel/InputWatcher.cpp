// SPDX-License-Identifier: GPL-3.0-or-later
// The X11 side of libzel: a thread of its own that reads the raw input events of the whole
// display (XInput 2) and posts one report per event to the browser's window.
//
// Raw events are only observed: they are delivered to every client that selects them on the root
// window, beside the normal delivery, so the watcher can neither block nor delay any input. The
// thread sleeps in poll() on the X connection and an eventfd that stop() writes to.
//
// Ctrl and Alt are known from the raw key events the thread reads anyway (the held keys are read
// once at start), not by asking the server for the pointer's modifier mask: that would be a
// round trip for every mouse event. Held keys are physical keys, as the report's rule wants.
#include "libzel/libzel.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include "libzel/InputMapper.h"
#include "libzel/PostSender.h"

namespace zel::hooks {

namespace {

// Which key codes of the display's keyboard map are Ctrl, Alt and F10; any column counts, so a
// Caps Lock remapped to Control_L is a Ctrl key too.
KeyRoles readKeyRoles(Display *display)
{
    KeyRoles roles {};
    int first = 0;
    int last = 0;
    XDisplayKeycodes(display, &first, &last);
    int perCode = 0;
    KeySym *syms
        = XGetKeyboardMapping(display, static_cast<KeyCode>(first), last - first + 1, &perCode);
    if (!syms)
        return roles;
    for (int code = first; code <= last && code < static_cast<int>(roles.size()); ++code) {
        KeyRole role = KeyRole::Plain;
        for (int column = 0; column < perCode; ++column) {
            const KeySym sym = syms[(code - first) * perCode + column];
            if (sym == XK_Control_L || sym == XK_Control_R)
                role = KeyRole::Ctrl;
            else if ((sym == XK_Alt_L || sym == XK_Alt_R) && role != KeyRole::Ctrl)
                role = KeyRole::Alt;
            else if (sym == XK_F10 && role == KeyRole::Plain)
                role = KeyRole::F10;
        }
        roles[static_cast<size_t>(code)] = role;
    }
    XFree(syms);
    return roles;
}

HeldKeys readHeldKeys(Display *display)
{
    char keys[32] = {};
    XQueryKeymap(display, keys);
    HeldKeys held;
    for (size_t code = 0; code < held.size(); ++code)
        held[code] = (static_cast<unsigned char>(keys[code / 8]) >> (code % 8)) & 1;
    return held;
}

std::optional<RawInput> rawInputOf(int evtype, const XIRawEvent &event)
{
    RawInput input { RawKind::Moved, event.detail, false };
    switch (evtype) {
    case XI_RawKeyPress:
        input.kind = RawKind::KeyPressed;
        break;
    case XI_RawKeyRelease:
        input.kind = RawKind::KeyReleased;
        break;
    case XI_RawButtonPress:
        input.kind = RawKind::ButtonPressed;
        break;
    case XI_RawButtonRelease:
        input.kind = RawKind::ButtonReleased;
        break;
    case XI_RawMotion:
        // The server takes valuators 0 and 1 of every pointer device as x and y; the scroll axes
        // of a smooth-scrolling device come after them.
        input.movesPointer = event.valuators.mask_len > 0
            && (XIMaskIsSet(event.valuators.mask, 0) || XIMaskIsSet(event.valuators.mask, 1));
        break;
    case XI_RawTouchBegin:
        input.kind = RawKind::TouchBegan;
        break;
    case XI_RawTouchUpdate:
        input.kind = RawKind::TouchUpdated;
        break;
    case XI_RawTouchEnd:
        input.kind = RawKind::TouchEnded;
        break;
    default:
        return std::nullopt;
    }
    return input;
}

// A lost X connection ends the whole program in Xlib's defaults, twice over: the process-wide
// I/O error handler exits, and so does the per-display exit handler after it. The browser must
// outlive a lost watcher, so while a watcher runs the process-wide handler is one that returns
// for the watcher's own display and hands every other display to the handler it replaced.
std::atomic<Display *> ownDisplay { nullptr };
XIOErrorHandler replacedHandler = nullptr;

int onIOError(Display *display)
{
    if (display == ownDisplay.load(std::memory_order_acquire))
        return 0;
    return replacedHandler ? replacedHandler(display) : 0;
}

void installIOErrorHandler(Display *display)
{
    ownDisplay.store(display, std::memory_order_release);
    replacedHandler = XSetIOErrorHandler(&onIOError);
}

void removeIOErrorHandler()
{
    // Put the replaced handler back only while ours is the one in place: a handler installed
    // after ours stays (it may chain to ours; that is why the library stays loaded until exit).
    const XIOErrorHandler current = XSetIOErrorHandler(replacedHandler);
    if (current != &onIOError)
        XSetIOErrorHandler(current);
    ownDisplay.store(nullptr, std::memory_order_release);
}

class Watcher {
public:
    ~Watcher()
    {
        // Unloading the library, or the process ending, with the thread still running would
        // leave it in unmapped code (or end the process through a joinable std::thread).
        stop();
    }

    int start(uint64_t window);
    int stop();

private:
    void tearDown();
    bool openDisplay();
    void closeDisplay();
    void run();
    void handle(XEvent &event);

    static void onConnectionLost(Display *, void *self)
    {
        static_cast<Watcher *>(self)->m_connectionLost.store(true, std::memory_order_relaxed);
    }

    std::mutex m_lock; // start and stop
    std::atomic<uint64_t> m_window { 0 };
    std::atomic<bool> m_connectionLost { false };
    std::atomic<bool> m_finished { false }; // the thread has returned (its connection was lost)
    Display *m_display = nullptr; // the thread closes it itself when the connection is lost
    bool m_ioHandlerInstalled = false;
    int m_xiOpcode = 0;
    int m_stopFd = -1;
    std::thread m_thread;
    // Owned by the thread while it runs.
    PostSender m_sender;
    InputMapper m_mapper;
};

int Watcher::start(uint64_t window)
{
    std::lock_guard guard(m_lock);
    if (window == 0)
        return 0;
    if (m_thread.joinable()) {
        if (!m_finished.load(std::memory_order_acquire)) {
            m_window.store(window, std::memory_order_relaxed);
            return 1;
        }
        // The display went away under the watcher (a restarted X server): start anew.
        tearDown();
    }
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display)
        return 0;
    const std::string folder = busFolder();
    if (!isPrivateFolder(folder) || !m_sender.open(folder))
        return 0;
    if (!openDisplay()) {
        m_sender.close();
        return 0;
    }
    m_stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_stopFd < 0) {
        closeDisplay();
        m_sender.close();
        return 0;
    }
    m_window.store(window, std::memory_order_relaxed);
    m_finished.store(false, std::memory_order_relaxed);
    m_thread = std::thread([this] {
        run();
        m_finished.store(true, std::memory_order_release);
    });
    return 1;
}

int Watcher::stop()
{
    std::lock_guard guard(m_lock);
    if (!m_thread.joinable())
        return 0;
    tearDown();
    return 1;
}

void Watcher::tearDown()
{
    const uint64_t one = 1;
    while (::write(m_stopFd, &one, sizeof one) < 0 && errno == EINTR) { }
    m_thread.join();
    ::close(m_stopFd);
    m_stopFd = -1;
    closeDisplay();
    m_sender.close();
    m_window.store(0, std::memory_order_relaxed);
}

// Opens the connection, checks XInput 2 and selects the raw events on every root window, all
// before start() returns: input made right after start() is seen.
bool Watcher::openDisplay()
{
    m_connectionLost.store(false, std::memory_order_relaxed);
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        return false;
    XSetIOErrorExitHandler(m_display, &Watcher::onConnectionLost, this);
    installIOErrorHandler(m_display);
    m_ioHandlerInstalled = true;
    int event = 0;
    int error = 0;
    int major = 2;
    int minor = 2;
    if (!XQueryExtension(m_display, "XInputExtension", &m_xiOpcode, &event, &error)
        || XIQueryVersion(m_display, &major, &minor) != Success || major < 2) {
        closeDisplay();
        return false;
    }
    unsigned char bits[XIMaskLen(XI_RawTouchEnd)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XISetMask(bits, XI_RawMotion);
    // Raw touch events came with XInput 2.2; an older server refuses the request.
    if (major > 2 || minor >= 2) {
        XISetMask(bits, XI_RawTouchBegin);
        XISetMask(bits, XI_RawTouchUpdate);
        XISetMask(bits, XI_RawTouchEnd);
    }
    XIEventMask mask { XIAllMasterDevices, static_cast<int>(sizeof bits), bits };
    // Raw events go to the root window of the screen the device is on.
    for (int screen = 0; screen < ScreenCount(m_display); ++screen)
        XISelectEvents(m_display, RootWindow(m_display, screen), &mask, 1);
    m_mapper.setKeyRoles(readKeyRoles(m_display));
    m_mapper.setHeldKeys(readHeldKeys(m_display));
    XSync(m_display, False);
    if (m_connectionLost.load(std::memory_order_relaxed)) {
        closeDisplay();
        return false;
    }
    return true;
}

void Watcher::closeDisplay()
{
    if (m_display)
        XCloseDisplay(m_display);
    m_display = nullptr;
    if (m_ioHandlerInstalled)
        removeIOErrorHandler();
    m_ioHandlerInstalled = false;
}

void Watcher::run()
{
    pollfd fds[2] = { { ConnectionNumber(m_display), POLLIN, 0 }, { m_stopFd, POLLIN, 0 } };
    for (;;) {
        // One read of what the connection has, then the events Xlib holds, without reading
        // again for each of them (a read that finds nothing is a system call all the same).
        // Events can sit in Xlib's queue while the socket is empty (a round trip in handle()
        // queues what came before its reply), so the queue is empty before poll() sleeps.
        XEventsQueued(m_display, QueuedAfterReading);
        while (!m_connectionLost.load(std::memory_order_relaxed)
            && XEventsQueued(m_display, QueuedAlready) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            handle(event);
        }
        if (m_connectionLost.load(std::memory_order_relaxed)) {
            // Xlib keeps the display locked for the thread that met the error (it expected the
            // process to end there), so only this thread can still close it.
            XCloseDisplay(m_display);
            m_display = nullptr;
            ownDisplay.store(nullptr, std::memory_order_release);
            return;
        }
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0 || (fds[0].revents & POLLNVAL))
            return;
    }
}

void Watcher::handle(XEvent &event)
{
    if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        if (event.xmapping.request != MappingPointer)
            m_mapper.setKeyRoles(readKeyRoles(m_display));
        return;
    }
    if (event.type != GenericEvent || event.xcookie.extension != m_xiOpcode
        || !XGetEventData(m_display, &event.xcookie))
        return;
    const auto input
        = rawInputOf(event.xcookie.evtype, *static_cast<XIRawEvent *>(event.xcookie.data));
    XFreeEventData(m_display, &event.xcookie);
    if (!input)
        return;
    if (const auto report = m_mapper.map(*input))
        m_sender.post(m_window.load(std::memory_order_relaxed), InputReportMessage, report->wParam,
            report->lParam);
}

Watcher watcher;

} // namespace

} // namespace zel::hooks

int startZELlib(uint64_t window)
{
    return zel::hooks::watcher.start(window);
}

int stopZELlib(void)
{
    return zel::hooks::watcher.stop();
}
