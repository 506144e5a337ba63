# SPDX-License-Identifier: GPL-3.0-or-later
"""libzel.so in this process, reporting to a message-bus endpoint bound here, under a private
Xvfb driven by xdotool.

    test_input_reports.py path/to/libzel.so

Input is made with xdotool: keys, relative pointer moves (an absolute "mousemove" warps the
pointer, which is no input and reports nothing), clicks of buttons 1-8 with 4-7 as the wheel.
Every report is checked byte for byte as the bus reads it, with the sender's credentials.
"""

import ctypes
import os
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

REPORT = 32878
NO_CTRL, CTRL_AWAY, CTRL_OTHER = 33268, 33269, 33270
KEY_DOWN, KEY_UP, SYS_KEY_DOWN, SYS_KEY_UP = 256, 257, 260, 261
MOVE, WHEEL, HWHEEL = 512, 522, 526

# xdotool arguments and the reports they make, in order: (wParam, lParam).
CASES = [
    ("key a", [(KEY_DOWN, 0), (KEY_UP, 0)]),
    ("mousemove_relative 5 5", [(MOVE, NO_CTRL)]),
    ("click 1", [(513, NO_CTRL), (514, NO_CTRL)]),
    ("click 3", [(516, NO_CTRL), (517, NO_CTRL)]),
    ("click 2", [(519, NO_CTRL), (520, NO_CTRL)]),
    ("click 8", [(523, NO_CTRL), (524, NO_CTRL)]),
    ("click 4", [(WHEEL, NO_CTRL)]),
    ("click 5", [(WHEEL, NO_CTRL)]),
    ("click 6", [(HWHEEL, NO_CTRL)]),
    ("click 7", [(HWHEEL, NO_CTRL)]),
    ("keydown ctrl click 4 click 5 click 6 click 7 mousemove_relative 3 0 click 3 keyup ctrl",
     [(KEY_DOWN, 0), (WHEEL, CTRL_AWAY), (WHEEL, CTRL_OTHER), (HWHEEL, CTRL_OTHER),
      (HWHEEL, CTRL_AWAY), (MOVE, CTRL_OTHER), (516, CTRL_OTHER), (517, CTRL_OTHER),
      (KEY_UP, 0)]),
    # Ctrl let go in the step before: the wheel is plain again.
    ("click 4", [(WHEEL, NO_CTRL)]),
    ("keydown alt key a keyup alt",
     [(SYS_KEY_DOWN, 0), (SYS_KEY_DOWN, 0), (SYS_KEY_UP, 0), (KEY_UP, 0)]),
    ("key F10", [(SYS_KEY_DOWN, 0), (SYS_KEY_UP, 0)]),
    ("keydown ctrl keydown alt key a keyup alt keyup ctrl",
     [(KEY_DOWN, 0)] * 3 + [(KEY_UP, 0)] * 3),
]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class XServer:
    """A private Xvfb on a display number it picks itself; its output goes to log_path."""

    def __init__(self, log_path):
        self.log_path = log_path
        read_end, write_end = os.pipe()
        with open(log_path, "ab") as log:
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-noreset", "-screen", "0", "640x480x24",
                 "-nolisten", "tcp"],
                pass_fds=(write_end,), stdout=log, stderr=subprocess.STDOUT,
                start_new_session=True)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            if select.select([read_end], [], [], 0.5)[0]:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read_end)
        if not number.endswith(b"\n"):
            self.stop()
            raise Failure("Xvfb did not start")
        self.display = ":" + number.decode().strip()

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()

    def state(self):
        """What to add to a failure: whether the server still runs, and what it said."""
        code = self.process.poll()
        with open(self.log_path, "rb") as log:
            said = log.read().decode("utf-8", "replace")[-2000:]
        return "Xvfb %s %s; its output:\n%s" % (
            self.display, "runs" if code is None else "ended with %d" % code, said)


class Receiver:
    """The posted-message endpoint of one window, checked as the bus checks it."""

    def __init__(self, folder, handle):
        self.path = os.path.join(folder, "%d.post" % handle)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_PASSCRED, 1)
        self.sock.bind(self.path)

    def close(self):
        self.sock.close()
        os.unlink(self.path)

    def read(self, timeout):
        """One report (wParam, lParam), or None when nothing comes within timeout."""
        if not select.select([self.sock], [], [], timeout)[0]:
            return None
        data, ancillary, _, _ = self.sock.recvmsg(64, socket.CMSG_SPACE(12))
        creds = [d for level, kind, d in ancillary
                 if level == socket.SOL_SOCKET and kind == socket.SCM_CREDENTIALS]
        check(creds and struct.unpack("iII", creds[0])[1] == os.getuid(),
              "a report without this user's credentials")
        check(len(data) == 32, "a datagram of %d bytes" % len(data))
        magic, version, reserved1, message, reserved2, wparam, lparam = struct.unpack(
            "<4sHHIIQq", data)
        check((magic, version, reserved1, reserved2) == (b"ZELP", 1, 0, 0),
              "bad datagram header %r" % data[:16])
        check(message == REPORT, "message %d instead of %d" % (message, REPORT))
        return wparam, lparam

    def collect(self, expected_count, timeout=5.0, quiet=0.4):
        """Reports until expected_count have come (or timeout), then whatever else comes while
        the line stays quiet, so that an extra report is seen too."""
        reports = []
        deadline = time.monotonic() + timeout
        while len(reports) < expected_count and time.monotonic() < deadline:
            report = self.read(deadline - time.monotonic())
            if report:
                reports.append(report)
        while True:
            report = self.read(quiet)
            if report is None:
                return reports
            reports.append(report)


class Library:
    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        self.lib.startZELlib.argtypes = [ctypes.c_uint64]
        self.lib.startZELlib.restype = ctypes.c_int
        self.lib.stopZELlib.argtypes = []
        self.lib.stopZELlib.restype = ctypes.c_int

    def start(self, handle):
        return self.lib.startZELlib(handle)

    def stop(self):
        return self.lib.stopZELlib()


def threads():
    return len(os.listdir("/proc/self/task"))


def xdotool(display, arguments):
    subprocess.run(["xdotool"] + arguments.split(), check=True,
                   env=dict(os.environ, DISPLAY=display), timeout=30)


def set_environment(**values):
    """Sets (str) or removes (None) variables of this process, which the library reads."""
    for name, value in values.items():
        if value is None:
            os.environ.pop(name, None)
        else:
            os.environ[name] = value


def check_exports(path):
    out = subprocess.run(["nm", "-D", "--defined-only", path], check=True,
                         capture_output=True, text=True).stdout
    names = {line.split()[-1] for line in out.splitlines() if line.strip()}
    check(names == {"startZELlib", "stopZELlib"}, "exported symbols: %s" % sorted(names))


def check_reports(lib, display, folder):
    failures = []
    handle = (os.getpid() << 20) | 1
    first = Receiver(folder, handle)
    before = threads()
    check(lib.start(handle) != 0, "start did not run the watcher")
    check(threads() == before + 1, "start made %d threads" % (threads() - before))

    for arguments, expected in CASES:
        xdotool(display, arguments)
        got = first.collect(len(expected))
        if got != expected:
            failures.append("xdotool %s: expected %s, got %s" % (arguments, expected, got))

    # A second start only replaces the window.
    second = Receiver(folder, handle + 1)
    check(lib.start(handle + 1) != 0, "a second start returned 0")
    check(threads() == before + 1, "a second start made another thread")
    xdotool(display, "click 1")
    got = second.collect(2)
    if got != [(513, NO_CTRL), (514, NO_CTRL)]:
        failures.append("after the second start the new window got %s" % got)
    got = first.collect(0)
    if got:
        failures.append("after the second start the old window still got %s" % got)

    check(lib.stop() == 1, "stop of a running watcher did not return 1")
    check(lib.stop() == 0, "a second stop did not return 0")
    check(threads() == before, "the watcher thread is still there after stop")
    xdotool(display, "click 1 key a")
    got = second.collect(0, quiet=0.8)
    if got:
        failures.append("reports after stop: %s" % got)

    # Stopped means stopped cleanly: it starts again.
    check(lib.start(handle) != 0, "no start after a stop")
    xdotool(display, "key a")
    got = first.collect(2)
    if got != [(KEY_DOWN, 0), (KEY_UP, 0)]:
        failures.append("after a restart: %s" % got)
    check(lib.stop() == 1, "stop after a restart did not return 1")
    first.close()
    second.close()
    return failures


def check_refusals(lib, runtime):
    """Cases where start installs nothing: it returns 0 and so does stop."""
    failures = []
    handle = (os.getpid() << 20) | 7

    def folder_case(name, make):
        root = tempfile.mkdtemp(dir=runtime, prefix=name + "-")
        make(os.path.join(root, "zel"))
        return {"XDG_RUNTIME_DIR": root}

    no_server = next(":%d" % n for n in range(4000, 5000)
                     if not os.path.exists("/tmp/.X11-unix/X%d" % n))
    cases = [
        ("no display, Wayland only", {"DISPLAY": None, "WAYLAND_DISPLAY": "wayland-0"}, handle),
        ("empty DISPLAY", {"DISPLAY": ""}, handle),
        ("no X server", {"DISPLAY": no_server}, handle),
        ("handle 0", {}, 0),
        ("missing folder", folder_case("missing", lambda path: None), handle),
        ("group-readable folder",
         folder_case("group", lambda path: (os.mkdir(path), os.chmod(path, 0o750))), handle),
    ]
    for name, environment, window in cases:
        saved = {k: os.environ.get(k) for k in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR")}
        set_environment(**environment)
        before = threads()
        started = lib.start(window)
        stopped = lib.stop()
        set_environment(**saved)
        if (started, stopped) != (0, 0) or threads() != before:
            failures.append("%s: start %d, stop %d, %d more threads"
                            % (name, started, stopped, threads() - before))
    return failures


def check_lost_display(lib, server, folder, runtime):
    """The X server goes away under a running watcher: the process lives on, the thread ends,
    and a later start on a new server works without a stop in between."""
    failures = []
    handle = (os.getpid() << 20) | 11
    receiver = Receiver(folder, handle)
    before = threads()
    try:
        started = lib.start(handle)
    finally:
        server.stop()
    check(started != 0, "start did not run the watcher")
    deadline = time.monotonic() + 10
    while threads() != before and time.monotonic() < deadline:
        time.sleep(0.05)
    if threads() != before:
        failures.append("the watcher thread outlived its X server")
    server = XServer(os.path.join(runtime, "xvfb-second.log"))
    try:
        set_environment(DISPLAY=server.display)
        if lib.start(handle) == 0:
            failures.append("no start on a new X server")
        xdotool(server.display, "click 1")
        got = receiver.collect(2)
        if got != [(513, NO_CTRL), (514, NO_CTRL)]:
            failures.append("on a new X server: %s" % got)
        check(lib.stop() == 1, "stop after a new start did not return 1")
        check(lib.stop() == 0, "a second stop did not return 0")
    finally:
        receiver.close()
        server.stop()
    return failures


def main():
    path = os.path.abspath(sys.argv[1])
    check_exports(path)
    runtime = tempfile.mkdtemp(prefix="libzel-test-")
    server = None
    try:
        folder = os.path.join(runtime, "zel")
        os.mkdir(folder, 0o700)
        server = XServer(os.path.join(runtime, "xvfb.log"))
        display = server.display
        set_environment(DISPLAY=display, WAYLAND_DISPLAY=None, XDG_RUNTIME_DIR=runtime)
        lib = Library(path)
        failures = check_reports(lib, display, folder)
        failures += check_refusals(lib, runtime)
        if failures:
            raise Failure("\n".join(failures))
        # The last check takes the server away.
        lost, server = server, None
        failures = check_lost_display(lib, lost, folder, runtime)
        if failures:
            raise Failure("\n".join(failures))
    except Failure as failure:
        if server:
            raise Failure("%s\n%s" % (failure, server.state()))
        raise
    finally:
        if server:
            server.stop()
        shutil.rmtree(runtime, ignore_errors=True)
    print("libzel input reports: ok")


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print("FAILED:\n%s" % failure, file=sys.stderr)
        sys.exit(1)
