# SPDX-License-Identifier: GPL-3.0-or-later
"""The session on a display of its own: the program started by the user runs the browser with
-secured inside the configured compositor, restarts it while the browser leaves
"App_ExitSecureMode" at 0 and ends when it is 1; a stop signal ends both. Then once for real in
the kiosk compositor cage, its output a window on the test's X server: the browser starts there
as a Wayland client, fills the output with its page, keeps the keyboard through the keys that
would switch virtual terminals or start another program, and ends its session itself when the
outer process is stopped."""

import json
import os
import pwd
import re
import shutil
import signal
import subprocess

from zel_e2e import Failure, check, retry_until, run, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
STUB = os.path.join(HERE, "secure", "stub_compositor.py")


def runs(h):
    return [json.loads(line) for line in h.read("stub.log").splitlines() if line]


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    try:  # a zombie of ours counts as ended
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def history_ini(h, compositor, restart):
    return ("HomePage=%s\nSecureMode=TRUE\nSecureModeDelayStart=0\nSecureModeCompositor=%s\n"
            "[Security]\nRestartOnClose=%s\nWriteHistoryFile=TRUE\nTrackURL=TRUE\n"
            "[Files]\nHistoryFile=%s\n"
            % (h.server.url("/home.html"), compositor, restart, h.path("history.txt")))


def stub_loop(h):
    h.server.page("/home.html", "<html><head><title>Home</title></head><body>home</body></html>")
    environment = {"STUB_LOG": h.path("stub.log"), "STUB_EXIT_AFTER": "2",
                   "ZELREG": os.path.join(os.path.dirname(h.program), "zelreg")}
    compositor = '"%s" "%s" --' % (shutil.which("python3"), STUB)
    h.write("ZEL.ini", "[Browser]\nIniFileVersion=3.05\n" + history_ini(h, compositor, "TRUE"))

    # Each inner session ends after its first page; the second one leaves with the exit value.
    h.launch(h.path("ZEL.ini"), "--quit-after-load", environment=environment)
    check(h.wait_exit(90) == 0, "the outer process did not end cleanly")
    started = runs(h)
    check(len(started) == 2, "inner sessions: %r" % started)
    for entry in started:
        argv = entry["argv"]
        check(argv[0] == "--" and argv[1] == h.program, "not the program: %r" % argv)
        check(argv[-2:] == ["--quit-after-load", "-secured"], "arguments: %r" % argv)
    loads = [line for line in h.history() if line[3] == "<t>" and line[4] == h.server.url("/home.html")]
    check(len(loads) >= 2, "the home page was not loaded by each session: %r" % h.history())

    # A stop signal to the outer process ends the session inside and no new one starts, even
    # though the browser left the value at 0.
    os.remove(h.path("stub.log"))
    h.launch(h.path("ZEL.ini"), environment=dict(environment, STUB_EXIT_AFTER="0"))
    wait_until(lambda: len(runs(h)) == 1, timeout=60, what="the first inner session")
    client = runs(h)[0]["client"]
    wait_until(lambda: h.main_window() is not None, timeout=60, what="the browser's window")
    os.kill(h.process.pid, signal.SIGTERM)
    check(h.wait_exit(30) == 0, "the outer process did not end on SIGTERM")
    wait_until(lambda: not alive(client), timeout=30, what="the inner browser to end")
    check("ZEL: stop signal 15: ending the session" in h.said(),
          "the inner browser did not end its session itself: %r" % h.said()[-2000:])
    check(len(runs(h)) == 1, "a session was started after the stop: %r" % runs(h))


def tree(pid):
    """pid and every process below it, with their program names."""
    found = {}
    pending = [pid]
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    stat = f.read()
            except OSError:
                continue
            name = stat[stat.index("(") + 1:stat.rindex(")")]
            parent = int(stat[stat.rindex(")") + 2:].split()[1])
            children.setdefault(parent, []).append((int(entry), name))
    while pending:
        current = pending.pop()
        for child, name in children.get(current, []):
            found[child] = name
            pending.append(child)
    return found


def launch_unprivileged(h, environment):
    """Starts zel like Harness.launch but without a display of ours, and as the user nobody
    when the test runs as root (cage refuses to run as root). setpriv replaces itself with zel,
    so the started process is still the outer one."""
    env = dict(os.environ)
    for name in ("DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    env.update({"QT_QUICK_BACKEND": "software", "QTWEBENGINE_CHROMIUM_FLAGS": "--disable-gpu",
                "ZEL_REGISTRY_DIR": h.registry, "XDG_RUNTIME_DIR": h.runtime,
                "XDG_CONFIG_HOME": os.path.join(h.dir, "config"), "HOME": h.dir,
                "TMPDIR": h.dir, "COMPUTERNAME": "E2E"})
    env.update(environment)
    command = [h.program, "-ini=" + h.path("ZEL.ini")]
    if os.getuid() == 0:
        nobody = pwd.getpwnam("nobody")
        for root, dirs, files in os.walk(h.dir):
            for name in dirs + files:
                os.lchown(os.path.join(root, name), nobody.pw_uid, nobody.pw_gid)
        os.lchown(h.dir, nobody.pw_uid, nobody.pw_gid)
        command = [shutil.which("setpriv"), "--reuid=%d" % nobody.pw_uid,
                   "--regid=%d" % nobody.pw_gid, "--clear-groups"] + command
    h.stderr = open(h.path("stderr.txt"), "w")
    h.process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=h.stderr,
                                 start_new_session=True)


def cage_output(h):
    """(width, height, x, y) of cage's output, a window of its X11 backend on the test's X
    server and the only one there; None before it exists."""
    out = subprocess.run(["xwininfo", "-display", h.display, "-root", "-children"],
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        m = re.match(r"\s*0x[0-9a-f]+ .*\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s", line)
        if m:
            return tuple(int(v) for v in m.group(1, 2, 3, 4))
    return None


def pixel(png, x, y):
    out = subprocess.run(["convert", png, "-crop", "1x1+%d+%d" % (x, y), "-format",
                          "%[hex:p{0,0}]", "info:"], capture_output=True, text=True, check=True)
    return out.stdout.strip().upper()[:6]


KIOSK_PAGE = """<html><head><title>Kiosk</title></head><body style="background:#22aa77">catalogue
<script>document.addEventListener("keydown", function (e) {
  fetch("/key?k=" + encodeURIComponent(e.key));
});</script></body></html>"""


def cage_session(h):
    """The real compositor, software rendering, on its X11 backend: its output is a window on
    the test's Xvfb, so that screenshots show what it composes and keys typed there reach it as
    from a keyboard. (Its headless backend cannot show this: cage 0.1.4 on wlroots 0.15 stops
    repainting a headless output after the commits wlroots refuses while a window maps, "Basic
    output test failed for HEADLESS-1", and cage has no virtual keyboard for typed keys.)"""
    for tool in ("cage", "Xwayland", "xwininfo"):
        if not shutil.which(tool):
            raise Failure("%s is not installed (./dev installs it)" % tool)
    h.server.page("/kiosk.html", KIOSK_PAGE)
    h.server.route("/key", lambda handler: (204, {}, ""))
    h.write("ZEL.ini", "[Browser]\nIniFileVersion=3.05\n"
            + history_ini(h, "cage -d --", "FALSE").replace("/home.html", "/kiosk.html"))
    launch_unprivileged(h, {"WLR_BACKENDS": "x11", "WLR_RENDERER": "pixman",
                            "DISPLAY": h.display})
    wait_until(lambda: h.history_has("<t>", h.server.url("/kiosk.html")), timeout=90,
               what="the page to load inside cage")
    session = tree(h.process.pid)
    names = set(session.values())
    check("cage" in names, "no compositor: %r" % names)
    check("zel" in names, "no browser inside cage: %r" % names)
    # The browser talks Wayland to cage (its X server is there only for programs that cannot).
    inner = next(pid for pid, name in session.items() if name == "zel")
    with open("/proc/%d/maps" % inner) as f:
        platforms = {line.split("/")[-1].strip() for line in f if "/platforms/" in line}
    check(any("wayland" in name for name in platforms)
          and not any("xcb" in name for name in platforms),
          "the browser's window system: %r" % platforms)

    # The browser fills the output and its page is drawn there: the page's colour from the left
    # edge of the output to its right edge, below the bars and above the status bar.
    width, height, left, top = wait_until(lambda: cage_output(h), what="cage's output window")

    def page_shown():
        shot = h.screenshot("cage.png")
        row = top + height // 2
        return all(pixel(shot, left + x, row) == "22AA77" for x in (2, width // 2, width - 3))

    wait_until(page_shown, timeout=60, what="the page across cage's output")

    # Keys reach the page through the compositor...
    def typed(key, after):
        h.x11.key(key)
        wait_until(lambda: h.server.requested("/key?k=" + key), timeout=20,
                   what="the key %s to reach the page after %s" % (key, after))

    typed("x", "the start")
    # ...but those a person at the terminal tries to leave it with reach nothing outside the
    # browser: a text console, a run dialog, the launcher, killing the display server,
    # switching windows. After each the page still has the keyboard.
    for check_key, (key, modifiers) in zip("abcde", (
            ("F2", ("Control_L", "Alt_L")), ("F2", ("Alt_L",)), ("Return", ("Super_L",)),
            ("BackSpace", ("Control_L", "Alt_L")), ("Tab", ("Alt_L",)))):
        h.x11.key(key, modifiers)
        typed(check_key, "+".join(modifiers + (key,)))
    # A terminal's key: the browser takes it as its own Ctrl+T (a new tab), nothing else starts.
    # The new tab's home page, and a key reaching it, come after whatever the key would have
    # started.
    home = h.server.url("/kiosk.html")
    loads = sum(1 for line in h.history() if line[3:] == ("<t>", home))
    h.x11.key("t", ("Control_L", "Alt_L"))
    wait_until(lambda: sum(1 for line in h.history() if line[3:] == ("<t>", home)) > loads,
               timeout=30, what="the new tab's page after Ctrl+Alt+T")
    # New Tab gives the address box the focus; a click into the page gives it back the keys.
    retry_until(lambda: (h.x11.click(left + width // 2, top + height // 2), h.x11.key("f")),
                lambda: h.server.requested("/key?k=f"), 30, "the key f to reach the new tab")
    after = tree(h.process.pid)
    started = {pid: name for pid, name in after.items()
               if pid not in session and not name.startswith("QtWebEngine")}
    check(not started, "something was started in the session: %r" % started)
    check(h.running(), "the session ended")
    check(page_shown(), "the page is no longer shown")
    check("-s" not in [a for pid, name in session.items() if name == "cage"
                       for a in open("/proc/%d/cmdline" % pid, "rb").read().decode().split("\0")],
          "cage allows console switching")

    # The stop reaches the browser inside, which ends its session itself (cage, stopped
    # itself, would cut its connection first); the compositor ends with its client.
    os.kill(h.process.pid, signal.SIGTERM)
    check(h.wait_exit(30) == 0, "the outer process did not end on SIGTERM")
    check("ZEL: stop signal 15: ending the session" in h.said()
          and "connection broke" not in h.said(),
          "the browser inside did not end its session: %r" % h.said()[-2000:])
    wait_until(lambda: not any(alive(pid) for pid in after), timeout=30,
               what="the compositor and the browser to end")


def body(h):
    stub_loop(h)
    cage_session(h)


run("secure_desktop", body)
