# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end harness: the real zel program under a private Xvfb, a temporary INI and
registry folder, and a local HTTP server on 127.0.0.1.

Every test script builds one Harness, runs the program one or more times and asserts on what
the program leaves behind: the history log, its stderr, the X properties of its window and
screenshots. Everything the harness starts is stopped again, also when an assertion fails.
"""

import ctypes
import ctypes.util
import http.server
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(predicate, timeout=20.0, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.05)


def retry_until(action, predicate, timeout=30.0, what="condition", every=0.5):
    """Does action, then polls predicate for up to every seconds, and again until predicate
    holds (a key pressed again while the window that should take it is still being drawn);
    returns predicate's value."""
    deadline = time.monotonic() + timeout
    while True:
        action()
        try:
            return wait_until(predicate, max(0.0, min(every, deadline - time.monotonic())), what)
        except Failure:
            if time.monotonic() > deadline:
                raise Failure("timed out waiting for " + what)


class Server:
    """Fixed pages by path, or routes answered by a function; every request's path and
    User-Agent recorded, and its headers."""

    def __init__(self):
        self.pages = {}
        self.routes = {}
        self.requests = []
        self.headers = []
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def answer(self):
                owner.requests.append((self.path, self.headers.get("User-Agent", "")))
                owner.headers.append((self.path, dict(self.headers.items())))
                path = self.path.split("?", 1)[0]
                if path in owner.routes:
                    status, headers, body = owner.routes[path](self)
                    body = body.encode("utf-8")
                else:
                    status, body, headers = owner.pages.get(
                        path, (404, b"<html><title>404</title></html>", {}))
                self.send_response(status)
                headers = dict(headers)
                headers.setdefault("Content-Type", "text/html; charset=utf-8")
                for name, value in headers.items():
                    self.send_header(name, value)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                self.answer()

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0") or "0")
                self.body = self.rfile.read(length).decode("utf-8", "replace")
                self.answer()

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    @property
    def base(self):
        return "http://127.0.0.1:%d" % self.httpd.server_address[1]

    def url(self, path):
        return self.base + path

    def page(self, path, html, status=200, headers=None):
        self.pages[path] = (status, html.encode("utf-8"), headers or {})

    def route(self, path, answer):
        """answer(request) -> (status, headers, body text); request.body holds a POST's."""
        self.routes[path] = answer

    def header_of(self, path, name):
        """The values the header had in each request for path, in order (None: absent)."""
        return [h.get(name) for p, h in list(self.headers) if p.split("?", 1)[0] == path]

    def requested(self, path):
        return any(p == path for p, _ in self.requests)

    def count(self, path):
        """How often path was asked for."""
        return sum(1 for p, _ in list(self.requests) if p == path)

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class X11:
    """The few Xlib calls the tests need: the close request a window manager sends, and
    keys and mouse clicks through the XTEST extension, which reach the program as a person's
    keyboard and mouse do."""

    # Characters of a US keyboard that are not their own keysym names, and those typed with
    # Shift held.
    KEYSYMS = {" ": "space", ":": "colon", "/": "slash", ".": "period", "#": "numbersign",
               "&": "ampersand", "-": "minus", "_": "underscore", "?": "question", "=": "equal",
               "%": "percent", "+": "plus", ",": "comma", ";": "semicolon", "@": "at",
               "!": "exclam", "~": "asciitilde", "*": "asterisk", "'": "apostrophe",
               '"': "quotedbl", "<": "less", ">": "greater", "(": "parenleft",
               ")": "parenright", "[": "bracketleft", "]": "bracketright"}
    SHIFTED = set('~!@#$%^&*()_+{}|:"<>?')

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("type", ctypes.c_int), ("pad", ctypes.c_long * 24)]

    def __init__(self, display):
        self.xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        self.xlib.XOpenDisplay.restype = ctypes.c_void_p
        self.xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.xlib.XInternAtom.restype = ctypes.c_ulong
        self.xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                         ctypes.c_long, ctypes.c_void_p]
        self.xlib.XFlush.argtypes = [ctypes.c_void_p]
        self.xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xlib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.xlib.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.xlib.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.xlib.XStringToKeysym.restype = ctypes.c_ulong
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.xlib.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong),
                                             ctypes.POINTER(ctypes.c_int)]
        self.display = self.xlib.XOpenDisplay(display.encode())
        check(self.display, "cannot open display " + display)

    def close_window(self, window):
        """WM_DELETE_WINDOW, as a window manager's close button sends it."""
        event = X11.ClientMessage()
        event.type = 33  # ClientMessage
        event.window = window
        event.message_type = self.xlib.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        event.format = 32
        event.data[0] = self.xlib.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)
        event.data[1] = 0  # CurrentTime
        union = X11.Event()
        ctypes.memmove(ctypes.byref(union), ctypes.byref(event), ctypes.sizeof(event))
        self.xlib.XSendEvent(self.display, window, 0, 0, ctypes.byref(union))
        self.xlib.XFlush(self.display)

    def key(self, name, modifiers=()):
        """Presses and releases a key (X keysym names: "Escape", "y", "Home"), with modifier
        keys ("Alt_L", "Control_L") held."""
        def code(keysym):
            return self.xlib.XKeysymToKeycode(self.display, self.xlib.XStringToKeysym(keysym.encode()))
        for m in modifiers:
            self.xtst.XTestFakeKeyEvent(self.display, code(m), 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, code(name), 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, code(name), 0, 0)
        for m in reversed(modifiers):
            self.xtst.XTestFakeKeyEvent(self.display, code(m), 0, 0)
        self.xlib.XFlush(self.display)

    def type(self, text):
        """Types text key by key as on a US keyboard, Shift held for the characters that need
        it."""
        for character in text:
            name = X11.KEYSYMS.get(character, character)
            shifted = character in X11.SHIFTED or character.isupper()
            self.key(name, ("Shift_L",) if shifted else ())

    def move(self, x, y):
        """Moves the pointer to a point of the screen."""
        self.xtst.XTestFakeMotionEvent(self.display, -1, int(x), int(y), 0)
        self.xlib.XFlush(self.display)

    def drag(self, start, end, steps=10):
        """Presses the left button at start, moves to end in steps and lets go there."""
        self.move(*start)
        self.xtst.XTestFakeButtonEvent(self.display, 1, 1, 0)
        self.xlib.XFlush(self.display)
        for i in range(1, steps + 1):
            time.sleep(0.02)  # motion events a person's hand makes, not a wait for a result
            self.move(start[0] + (end[0] - start[0]) * i // steps,
                      start[1] + (end[1] - start[1]) * i // steps)
        self.xtst.XTestFakeButtonEvent(self.display, 1, 0, 0)
        self.xlib.XFlush(self.display)

    def click(self, x, y, button=1):
        """Moves the pointer to a point of the screen and presses and releases a button there."""
        self.move(x, y)
        self.xtst.XTestFakeButtonEvent(self.display, button, 1, 0)
        self.xtst.XTestFakeButtonEvent(self.display, button, 0, 0)
        self.xlib.XFlush(self.display)

    def focused(self):
        """The window that has the keyboard focus (0 when none)."""
        window = ctypes.c_ulong(0)
        revert = ctypes.c_int(0)
        self.xlib.XGetInputFocus(self.display, ctypes.byref(window), ctypes.byref(revert))
        return window.value

    def disconnect(self):
        if self.display:
            self.xlib.XCloseDisplay(self.display)
            self.display = None


class Window:
    def __init__(self, wid, name, x, y, width, height):
        self.id = wid
        self.name = name
        self.x, self.y, self.width, self.height = x, y, width, height

    def __repr__(self):
        return "Window(0x%x %r %dx%d+%d+%d)" % (self.id, self.name, self.width, self.height,
                                               self.x, self.y)


class Harness:
    SCREEN = (1280, 800)

    def __init__(self, name):
        self.name = name
        self.dir = tempfile.mkdtemp(prefix="zel-e2e-%s-" % name)
        self.registry = os.path.join(self.dir, "registry")
        self.runtime = os.path.join(self.dir, "runtime")
        for d in (self.registry, self.runtime):
            os.makedirs(d, mode=0o700)
        self.program = os.path.abspath(sys.argv[1])
        self.server = Server()
        self.xvfb = None
        self.display = None
        self.process = None
        self.x11 = None
        self._start_xvfb()

    # --- the display ------------------------------------------------------------------------
    def _start_xvfb(self):
        # Xvfb picks a free display number itself and writes it to the pipe: tests running side
        # by side cannot take the same number (a socket that appears is not proof that it is ours).
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % self.SCREEN,
             "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        try:
            while not number.endswith(b"\n") and time.monotonic() < deadline:
                if select.select([read_end], [], [], 0.5)[0]:
                    chunk = os.read(read_end, 16)
                    if not chunk:
                        break
                    number += chunk
        finally:
            os.close(read_end)
        if not number.endswith(b"\n"):
            xvfb.kill()
            xvfb.wait()
            raise Failure("Xvfb did not start")
        self.xvfb = xvfb
        self.display = ":" + number.decode().strip()
        self.x11 = X11(self.display)

    # --- files ------------------------------------------------------------------------------
    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, text):
        with open(self.path(name), "w", encoding="utf-8") as f:
            f.write(text)
        return self.path(name)

    def read(self, name):
        try:
            with open(self.path(name), "rb") as f:
                return f.read().decode("utf-8", "replace")
        except FileNotFoundError:
            return ""

    def history(self):
        """The history log as a list of (station, date, time, tag, text)."""
        lines = []
        for raw in self.read("history.txt").split("\r\n"):
            if raw:
                lines.append(tuple(raw.split("\t")))
        return lines

    def history_has(self, tag, text):
        return any(line[3] == tag and line[4] == text for line in self.history() if len(line) == 5)

    # --- the program ------------------------------------------------------------------------
    def start(self, ini, *arguments):
        """Starts zel on an INI text (IniFileVersion is added)."""
        self.write("ZEL.ini", "[Browser]\nIniFileVersion=3.05\n" + ini)
        return self.launch(self.path("ZEL.ini"), *arguments)

    def launch(self, ini_path, *arguments, environment=None):
        """Starts zel on an INI file; stderr goes to stderr.txt."""
        check(self.process is None or self.process.poll() is not None, "zel already running")
        env = dict(os.environ)
        env.update({
            "DISPLAY": self.display,
            "QT_QPA_PLATFORM": "xcb",
            "QT_QUICK_BACKEND": "software",
            "QTWEBENGINE_CHROMIUM_FLAGS": "--disable-gpu",
            "ZEL_REGISTRY_DIR": self.registry,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_CONFIG_HOME": os.path.join(self.dir, "config"),
            "XDG_DATA_HOME": os.path.join(self.dir, "data"),
            "HOME": self.dir,
            "TMPDIR": self.dir,
            "COMPUTERNAME": "E2E",
        })
        env.update(environment or {})
        self.stderr = open(self.path("stderr.txt"), "w")
        self.process = subprocess.Popen(
            [self.program, "-ini=" + ini_path] + list(arguments),
            env=env, stdout=subprocess.DEVNULL, stderr=self.stderr, start_new_session=True)
        return self.process

    def said(self):
        """What the program wrote on stderr so far."""
        return self.read("stderr.txt")

    def running(self):
        return self.process is not None and self.process.poll() is None

    def wait_exit(self, timeout=20.0):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("zel did not end")

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGTERM)
                self.process.wait(timeout=5)
            except (subprocess.TimeoutExpired, ProcessLookupError):
                try:
                    os.killpg(self.process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                self.process.wait()
        if getattr(self, "stderr", None):
            self.stderr.close()
            self.stderr = None

    # --- windows ----------------------------------------------------------------------------
    def windows(self):
        """The program's top-level windows (class "ZEL")."""
        out = subprocess.run(["xwininfo", "-display", self.display, "-root", "-children"],
                             capture_output=True, text=True).stdout
        found = []
        for line in out.splitlines():
            m = re.match(r'\s*(0x[0-9a-f]+) "(.*)": \("[^"]*" "ZEL"\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)',
                         line)
            if m:
                found.append(Window(int(m.group(1), 16), m.group(2), int(m.group(5)),
                                    int(m.group(6)), int(m.group(3)), int(m.group(4))))
        return found

    def point_at(self, window, x, y, path, timeout=30.0):
        """Moves the pointer onto x, y of window until the page there says so: its mouseover
        handler asks the server for path. A click that follows then reaches the page, not a
        page whose title shows while it cannot yet take the mouse."""
        before = self.server.count(path)

        def enter():
            self.x11.move(window.x + x, window.y + 2)
            self.x11.move(window.x + x, window.y + y)
        retry_until(enter, lambda: self.server.count(path) > before, timeout,
                    "the page to see the pointer at %d, %d" % (x, y), every=1.0)

    def focus_on(self, title, timeout=30.0):
        """Waits until a window whose name starts with title exists and has the keyboard focus
        (keys typed before that would go elsewhere); returns it."""
        def focused():
            window = next((w for w in self.windows() if w.name.startswith(title)), None)
            return window if window and self.x11.focused() == window.id else None
        return wait_until(focused, timeout, "the keyboard focus on " + title)

    def main_window(self, timeout=20.0):
        return wait_until(lambda: next(iter(self.windows()), None), timeout, "the main window")

    def xprop(self, window, *properties):
        return subprocess.run(["xprop", "-display", self.display, "-id", hex(window.id)]
                              + list(properties), capture_output=True, text=True).stdout

    def motif_hints(self, window):
        """(flags, functions, decorations) of _MOTIF_WM_HINTS."""
        out = self.xprop(window, "_MOTIF_WM_HINTS")
        numbers = [int(n, 0) for n in re.findall(r"\b(0x[0-9a-fA-F]+|\d+)\b", out.split("=", 1)[-1])]
        check(len(numbers) >= 3, "no _MOTIF_WM_HINTS: " + out)
        return tuple(numbers[:3])

    def screenshot(self, name):
        target = self.path(name)
        subprocess.run(["import", "-display", self.display, "-window", "root", target],
                       check=True, capture_output=True)
        return target

    def colours(self, png, region=None):
        """Distinct colours in a screenshot (or a WxH+X+Y region of it), as a rough measure of
        whether anything is drawn there."""
        args = ["convert", png]
        if region:
            args += ["-crop", region]
        args += ["-format", "%k", "info:"]
        return int(subprocess.run(args, capture_output=True, text=True, check=True).stdout.strip())

    # --- end --------------------------------------------------------------------------------
    def close(self, keep=False):
        self.stop()
        if self.x11:
            self.x11.disconnect()
        if self.xvfb is not None:
            os.killpg(self.xvfb.pid, signal.SIGTERM)
            try:
                self.xvfb.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(self.xvfb.pid, signal.SIGKILL)
                self.xvfb.wait()
        self.server.stop()
        if not keep:
            shutil.rmtree(self.dir, ignore_errors=True)


def run(name, body):
    """Runs body(harness); exit status 0 when it passes. On failure the program's stderr and
    the history log are printed and the folder is kept for inspection (always with
    ZEL_E2E_KEEP=1)."""
    harness = Harness(name)
    ok = False
    try:
        body(harness)
        ok = True
    except Failure as failure:
        print("FAIL:", failure)
        print("--- stderr of zel ---")
        print("\n".join(l for l in harness.said().splitlines() if not l.startswith("  *")))
        print("--- history ---")
        print(harness.read("history.txt"))
        print("kept:", harness.dir)
        # Once more last, where a log's tail shows it.
        print("FAIL:", failure)
    finally:
        harness.close(keep=not ok or os.environ.get("ZEL_E2E_KEEP") == "1")
    if ok:
        print("PASS", name, "(kept: %s)" % harness.dir if os.environ.get("ZEL_E2E_KEEP") == "1" else "")
    sys.exit(0 if ok else 1)
