# SPDX-License-Identifier: GPL-3.0-or-later
"""The bars take their room in the window: with every bar the page starts lower and ends higher
than with every bar hidden, and a kiosk bar alone takes room below the page only. Measured on a
page of one colour, so nothing depends on fonts or icons."""

import os
import re
import subprocess

from zel_e2e import check, run, wait_until

PAGE = "<html><head><title>Plain</title></head><body style='margin:0;background:#00ff00'></body></html>"


def page_rows(h, png, window):
    """The first and last row of the window (relative to its top) that show the page colour in
    the window's middle column, or None."""
    column = "1x%d+%d+%d" % (window.height, window.x + window.width // 2, window.y)
    out = subprocess.run(["convert", png, "-crop", column, "txt:-"],
                         capture_output=True, text=True, check=True).stdout
    rows = []
    for line in out.splitlines():
        m = re.match(r"\s*0,(\d+):.*#00FF00", line, re.IGNORECASE)
        if m:
            rows.append(int(m.group(1)))
    return (min(rows), max(rows)) if rows else None


def show(h, name, ini):
    h.start("HomePage=" + h.server.url("/plain.html") + "\nStartMaximized=TRUE\n" + ini)
    window = wait_until(lambda: next((w for w in h.windows() if w.name.startswith("Plain")), None),
                        what="the page in " + name)
    # Wait for the page's colour and for the window to keep its final geometry.
    rows = wait_until(lambda: page_rows(h, h.screenshot(name + ".png"), h.main_window()),
                      what="the page colour in " + name)
    window = h.main_window()
    rows = page_rows(h, h.screenshot(name + ".png"), window)
    h.stop()
    return window, rows


def body(h):
    h.server.page("/plain.html", PAGE)
    _, hidden = show(h, "hidden",
                     "ShowNavigationBar=FALSE\nShowToolBar=FALSE\nShowAddressBar=FALSE\n"
                     "ShowStatusBar=FALSE\nShowKioskBar=FALSE\n")
    window, every = show(h, "every",
                         "ShowNavigationBar=TRUE\nShowToolBar=TRUE\nShowAddressBar=TRUE\n"
                         "ShowStatusBar=TRUE\nShowKioskBar=TRUE\n")
    _, kiosk = show(h, "kiosk",
                    "ShowNavigationBar=FALSE\nShowToolBar=FALSE\nShowAddressBar=FALSE\n"
                    "ShowStatusBar=FALSE\nShowKioskBar=TRUE\n[ToolBars]\nShowButtonText=TRUE\n")
    print("page rows: hidden", hidden, "every", every, "kiosk", kiosk, "window", window)

    # Hidden: the page fills the window (a frame border of a few pixels at most).
    check(hidden[0] <= 4, "the page does not start at the top with every bar hidden: %r" % (hidden,))
    # Every bar: a bar area above the page (the rows of 32-pixel buttons and the address box)
    # and the status bar and the 48-pixel kiosk bar below it.
    check(every[0] >= hidden[0] + 60, "no bar area above the page: %r" % (every,))
    check(every[1] <= hidden[1] - 60, "no status and kiosk bar below the page: %r" % (every,))
    # The kiosk bar alone: nothing above the page, its big buttons below.
    check(kiosk[0] <= hidden[0] + 4, "something above the page with the kiosk bar alone: %r" % (kiosk,))
    check(kiosk[1] <= hidden[1] - 48, "no kiosk bar below the page: %r" % (kiosk,))


run("bars", body)
