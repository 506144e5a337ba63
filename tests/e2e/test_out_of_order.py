# SPDX-License-Identifier: GPL-3.0-or-later
"""In KioskMode a start-up that stops on a configuration error shows the person at the terminal a
neutral out-of-order page over the whole screen, not the error's text in a message box; the
text still goes to stderr. Warnings (a missing file) show nothing at all. [Files]
OutOfOrderFile replaces the built-in page. Without KioskMode the message box stays."""

import subprocess

from zel_e2e import check, run, wait_until

WRONG = "The wrong version of INI file was used."


def write_ini(h, name, text):
    return h.write(name, "[Browser]\nIniFileVersion=3.04\n" + text)


def only_window(h, what):
    """Waits for the program's one window and returns it (a second one would be a box)."""
    window = wait_until(lambda: next(iter(h.windows()), None), 30, what)
    windows = h.windows()
    check(len(windows) == 1, "%s: more than one window: %r" % (what, windows))
    return window


def screen_size(h):
    out = subprocess.run(["xwininfo", "-display", h.display, "-root"], capture_output=True,
                         text=True).stdout
    width = int(next(l for l in out.splitlines() if "Width:" in l).split()[-1])
    height = int(next(l for l in out.splitlines() if "Height:" in l).split()[-1])
    return width, height


def body(h):
    # The built-in page, over the whole screen.
    h.launch(write_ini(h, "kiosk.ini", "KioskMode=TRUE\n"))
    page = only_window(h, "the out-of-order page")
    check(page.name == "Out of order", "the window is %r, not the out-of-order page" % page.name)
    check(WRONG in h.said(), "the error is not on stderr: %r" % h.said())
    width, height = screen_size(h)
    wait_until(lambda: next((w for w in h.windows()
                             if (w.x, w.y, w.width, w.height) == (0, 0, width, height)), None),
               20, "the page over the whole screen")
    shot = h.screenshot("out-of-order.png")
    check(h.colours(shot) > 2, "the page shows nothing")
    # Its window closed (as a window manager asks), start-up ends as it did with the box.
    h.x11.close_window(page.id)
    check(h.wait_exit(30) == 1, "zel did not stop with status 1")

    # The administrator's page; a missing file's warning before the error shows nothing.
    closed = h.write("closed.html", "<html><head><title>Closed for maintenance</title></head>"
                     "<body><h1>Back soon</h1></body></html>")
    h.launch(write_ini(h, "custom.ini", "KioskMode=TRUE\n[Files]\nOutOfOrderFile=%s\n"
                       "PolicyFile=/nonexistent/policy.html\n" % closed))
    page = only_window(h, "the administrator's page")
    check(page.name == "Closed for maintenance",
          "the window is %r, not the administrator's page" % page.name)
    said = h.said()
    check("File not found: /nonexistent/policy.html" in said and WRONG in said,
          "the warning and the error are not on stderr: %r" % said)
    h.x11.close_window(page.id)
    check(h.wait_exit(30) == 1, "custom page: zel did not stop with status 1")

    # Without KioskMode the administrator at the screen reads the message box.
    h.launch(write_ini(h, "plain.ini", "KioskMode=FALSE\n"))
    box = only_window(h, "the message box")
    check(box.name == "ZEL", "the window is %r, not the message box" % box.name)
    h.x11.close_window(box.id)
    check(h.wait_exit(30) == 1, "box: zel did not stop with status 1")


run("out_of_order", body)
