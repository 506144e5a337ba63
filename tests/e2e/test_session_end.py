# SPDX-License-Identifier: GPL-3.0-or-later
"""How a session ends by itself and how an administrator ends it: the inactivity action "exit"
ends the program, "restart" starts a new one; the activity warning page appears at its second
and the action follows; the override dialog, opened with its key combination, takes the
ExitBrowser keyword (plain and as its SHA-256 digest) and ends the browser for good, even with
RestartOnClose; a wrong keyword is answered with "Override keyword not found"."""

import hashlib
import os
import time

from zel_e2e import check, retry_until, run, wait_until


def sessions(h):
    """Process ids of zel processes running on this test's INI file."""
    found = []
    marker = ("-ini=" + h.path("ZEL.ini")).encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                arguments = f.read().split(b"\0")
        except OSError:
            continue
        if marker in arguments:
            found.append(int(entry))
    return found


def end_all(h):
    for pid in sessions(h):
        try:
            os.kill(pid, 9)
        except ProcessLookupError:
            pass
    wait_until(lambda: not sessions(h), 10, "every zel to end")


def home(h):
    h.server.page("/home.html", "<html><head><title>Home</title></head><body>home</body></html>")
    return "HomePage=%s\n" % h.server.url("/home.html")


def inactivity_exit(h):
    h.start(home(h) + "[Inactivity]\nInactivityTimer=TRUE\nInactivitySeconds=2\n"
            "InactivityStartOnOpen=TRUE\nInactivityShowDialog=FALSE\nInactivityAction=exit\n")
    check(h.wait_exit(40) == 0, "zel did not end cleanly after the inactivity action")


def inactivity_restart(h):
    h.start(home(h) + "[Inactivity]\nInactivityTimer=TRUE\nInactivitySeconds=3\n"
            "InactivityStartOnOpen=TRUE\nInactivityShowDialog=FALSE\nInactivityAction=restart\n")
    first = h.process.pid
    check(h.wait_exit(40) == 0, "zel did not end for the restart")
    successor = wait_until(lambda: [p for p in sessions(h) if p != first], 20,
                           "the new zel after the restart")
    check(len(successor) == 1, "more than one new zel: %r" % successor)
    end_all(h)


def activity_warning(h):
    h.server.page("/home.html", "<html><head><title>Home</title></head><body>home</body></html>")
    warning = h.write("warn.html", """<html><head><title>Soon</title></head><body>
        <p>Your time is nearly over.</p>
        <script>new Image().src = '%s/warned';</script></body></html>""" % h.server.base)
    started = time.monotonic()
    h.start(home(h) + "[Activity]\nActivityTimer=TRUE\nActivitySeconds=8\nActivityWarnAt=5\n"
            "ActivityStartOnOpen=TRUE\nActivityAction=exit\nActivityWarnMessageFile=%s\n"
            "[Dialogs]\nDialogSeconds=2\n" % warning)
    wait_until(lambda: h.server.requested("/warned"), 40, "the warning page")
    warned = time.monotonic()
    check(h.running(), "zel ended before its warning")
    check(h.wait_exit(40) == 0, "zel did not end after the activity action")
    ended = time.monotonic()
    # Three seconds of the countdown are left at the warning; the action comes after them.
    check(warned - started >= 2.5, "the warning came too early: %.1fs" % (warned - started))
    check(ended - warned >= 2.5, "the action came too soon after the warning: %.1fs"
          % (ended - warned))



def override_window(h):
    return next((w for w in h.windows() if w.name == "Overrides"), None)


def open_overrides(h):
    """Ctrl+Alt+Shift+Insert until the dialog is there (a busy machine may still be drawing)."""
    retry_until(lambda: h.x11.key("Insert", ("Control_L", "Alt_L", "Shift_L")),
                lambda: override_window(h), 30, "the override dialog")
    h.focus_on("Overrides")


def overrides(h, keyword, stored):
    ini = (home(h) + "[Security]\nRestartOnClose=TRUE\n"
           "[Overrides]\nExitBrowser=%s\n" % stored)
    h.start(ini)
    wait_until(lambda: h.main_window().name.startswith("Home"), 30, "the first page")

    # A wrong keyword first: the message, and the browser stays.
    open_overrides(h)
    h.x11.type("wrongxq")
    h.x11.key("Return")
    wait_until(lambda: "Override keyword not found" in h.said(), 20, "the not-found message")
    check("wrongxq" not in h.said(), "the typed keyword reached stderr")
    box = h.focus_on("ZEL")
    h.x11.key("Return")
    wait_until(lambda: not any(w.id == box.id for w in h.windows()), 20, "the box to close")
    check(h.running(), "a wrong keyword ended the browser")

    open_overrides(h)
    h.x11.type(keyword)
    h.x11.key("Return")
    check(h.wait_exit(30) == 0, "zel did not end after the ExitBrowser keyword")
    # Close reason 1: no new browser, although RestartOnClose is on. A restart is started
    # before the program ends, and has replaced itself with the program by then (see
    # inactivity_restart): its end is the later event.
    check(not sessions(h), "the browser started again after ExitBrowser")
    check(keyword not in h.said(), "the keyword reached stderr")


def body(h):
    inactivity_exit(h)
    inactivity_restart(h)
    activity_warning(h)
    overrides(h, "letmeout", "letmeout")
    overrides(h, "letmeout", hashlib.sha256(b"letmeout").hexdigest().upper())


run("session_end", body)
