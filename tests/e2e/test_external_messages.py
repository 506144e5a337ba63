# SPDX-License-Identifier: GPL-3.0-or-later
"""Other programs reach the running browser: a second start hands its address to the running
window and ends at once; zelmsg drives every copydata code of the main window; an address sent
from outside passes the access decision; the configuration is read again on request; the
activity notice and the desktop-wide input reports keep the inactivity countdown from running
out, and the session ends once they stop."""

import os
import subprocess
import sys
import time

from zel_e2e import check, run, wait_until

ZELMSG = os.environ.get("ZELMSG") or os.path.join(
    os.path.dirname(os.path.abspath(sys.argv[1])), "zelmsg")


def environment(h):
    env = dict(os.environ)
    env.update({"DISPLAY": h.display, "XDG_RUNTIME_DIR": h.runtime, "ZEL_REGISTRY_DIR": h.registry,
                "HOME": h.dir, "TMPDIR": h.dir, "QT_QPA_PLATFORM": "xcb"})
    return env


def zelmsg(h, *arguments):
    done = subprocess.run([ZELMSG] + [str(a) for a in arguments], env=environment(h),
                          capture_output=True, text=True, timeout=30)
    return done.returncode, done.stdout.strip()


def pages(server):
    for name in ("home", "second", "current", "a", "b", "c", "d", "x", "denied", "search"):
        server.page("/%s.html" % name,
                    "<html><head><title>%s</title></head><body>%s</body></html>" % (name, name))


def ini(h, search="https://search.invalid/?q="):
    return ("HomePage=%s\nSearchProviderURL=%s\n"
            "[Security]\nCheckURLAccess=TRUE\nWriteHistoryFile=TRUE\nTrackURL=TRUE\n"
            "LogDeniedAccess=TRUE\n"
            "[Files]\nCheckURLFile=%s\nHistoryFile=%s\n"
            % (h.server.url("/home.html"), search,
               h.write("urls.txt", "-/denied\n+all\n"), h.path("history.txt")))


def copydata(h, code, text=None):
    arguments = ["copydata", "--class", "VUZEDI3", code] + ([text] if text is not None else [])
    return zelmsg(h, *arguments)


def commands(h):
    url = h.server.url
    h.start(ini(h))
    wait_until(lambda: h.server.requested("/home.html"), 60, "the home page")
    status, handle = zelmsg(h, "find", "VUZEDI3")
    check(status == 0 and handle.isdigit(), "the main window is not on the bus: %r" % handle)
    user_reg = open(os.path.join(h.registry, "user.reg"), encoding="utf-8", errors="replace").read()
    check('"App_Handle64"="%s"' % handle in user_reg, "App_Handle64 does not name the window")

    # A second start hands its address over and ends at once, leaving the first running.
    started = time.monotonic()
    second = subprocess.run([h.program, "-ini=" + h.path("ZEL.ini"), url("/second.html")],
                            env=environment(h), capture_output=True, text=True, timeout=60)
    check(second.returncode == 0, "the second start ended with %d: %s"
          % (second.returncode, second.stderr[-500:]))
    print("second start took %.2f s" % (time.monotonic() - started))
    wait_until(lambda: h.server.requested("/second.html"), 20, "the second start's address")
    check(h.running(), "the running browser ended")

    # Every text code opens its address; go home ignores its text.
    for code, path in ((1025, "/a.html"), (1026, "/b.html"), (1027, "/c.html"),
                       (1029, "/d.html")):
        status, answer = copydata(h, code, url(path))
        check(status == 0 and answer == "1", "code %d answered %d %r" % (code, status, answer))
        wait_until(lambda: h.server.requested(path), 20, "code %d's address" % code)
    homes = h.server.count("/home.html")
    status, answer = copydata(h, 1028, url("/x.html"))
    check(answer == "1", "go home answered %r" % answer)
    wait_until(lambda: h.server.count("/home.html") > homes, 20, "the home page again")
    check(not h.server.requested("/x.html"), "go home opened its text")
    status, answer = copydata(h, 1033)
    check(status == 0 and answer == "1", "activate answered %r" % answer)

    # Not commands of the window: delivered, not handled.
    for code, text in ((1100, url("/x.html")), (1025, "")):
        status, answer = copydata(h, code, text)
        check(status == 0 and answer != "1", "code %d was handled: %r" % (code, answer))
    check(not h.server.requested("/x.html"), "an unhandled record opened an address")

    # An address from outside meets the same list as a typed one.
    status, answer = copydata(h, 1025, url("/denied.html"))
    wait_until(lambda: any(line[3] != "<t>" and "denied" in line[4] for line in h.history()
                           if len(line) == 5), 20, "the denial in the history log")
    check(not h.server.requested("/denied.html"), "the denied address reached the server")

    # The configuration is read again: the next search uses the new provider.
    h.write("ZEL.ini", "[Browser]\nIniFileVersion=3.05\n" + ini(h, url("/search.html?q=")))
    status, answer = copydata(h, 1030)
    check(answer == "1", "re-read answered %r" % answer)
    copydata(h, 1025, "two words")
    wait_until(lambda: any(p.startswith("/search.html?q=two") for p, _ in h.server.requests), 20,
               "the search through the provider read again")

    # No window of that class: exit status 1.
    status, _ = zelmsg(h, "copydata", "--class", "NOSUCHCLASS", 1033)
    check(status == 1, "a missing window gave %d" % status)
    h.stop()


def xdotool(h, *arguments):
    subprocess.run(["xdotool"] + [str(a) for a in arguments], env=environment(h), check=True,
                   capture_output=True)


def activity(h):
    h.start("HomePage=%s\nKioskMode=FALSE\nWindowLeft=0\nWindowTop=0\nWindowWidth=400\n"
            "WindowHeight=300\n"
            "[Inactivity]\nInactivityTimer=TRUE\nInactivitySeconds=4\nInactivityStartOnOpen=TRUE\n"
            "InactivityShowDialog=FALSE\nInactivityAction=exit\n" % h.server.url("/home.html"))
    wait_until(lambda: zelmsg(h, "find", "VUZEDI3")[0] == 0, 60, "the main window on the bus")
    # The activity notice, once a second, for longer than the countdown. (The pauses are the
    # pace of the input, not waits for the program: what it did is read from when it ends.)
    for _ in range(8):
        check(zelmsg(h, "post", "--class", "VUZEDI3", 32868)[0] == 0, "the notice was not taken")
        time.sleep(1)
    check(h.running(), "the session ended while the activity notice came")
    # Pointer moves away from the window reach it only through the input-hook library. (A jump
    # to a position warps the pointer, which is no input; relative moves are.)
    xdotool(h, "mousemove", 900, 600)
    for i in range(16):
        xdotool(h, "mousemove_relative", "--", 20 if i % 2 else -20, 0)
        last_input = time.monotonic()
        time.sleep(0.5)
    check(h.running(), "the session ended while the pointer moved")
    check(h.wait_exit(30) == 0, "the session did not end once the input stopped")
    # A program that took no notice of the input and was merely late would end sooner: the
    # countdown of four one-second ticks starts afresh at the last input.
    quiet = time.monotonic() - last_input
    check(quiet >= 2.5, "the session ended %.1f s after the last input" % quiet)


def body(h):
    pages(h.server)
    commands(h)
    activity(h)


run("external_messages", body)
