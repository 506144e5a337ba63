# SPDX-License-Identifier: GPL-3.0-or-later
"""The window policy of the [Browser] keys, read from what the program sets on its X window
(there is no window manager under Xvfb to carry it out): kiosk mode, caption, buttons, moving
and sizing, z-order and geometry."""

import re
import subprocess

from zel_e2e import Harness, check, run, wait_until

MWM_FUNC_RESIZE, MWM_FUNC_MOVE, MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE, MWM_FUNC_CLOSE = 2, 4, 8, 16, 32
MWM_DECOR_TITLE = 8


def states(h, window):
    return set(re.findall(r"_NET_WM_STATE_\w+", h.xprop(window, "_NET_WM_STATE")))


def body(h):
    h.server.page("/page.html", "<html><head><title>Page</title></head>"
                                "<body style='background:#2a6'><h1>Kiosk page</h1></body></html>")
    home = "HomePage=%s\n" % h.server.url("/page.html")

    # Kiosk mode: the whole primary screen, no frame, always on top.
    h.start(home + "KioskMode=TRUE\nAlwaysOnTop=TRUE\nTitle=Kiosk\n")
    window = wait_until(lambda: next((w for w in h.windows() if "Page" in w.name), None),
                        what="the kiosk window")
    check((window.x, window.y, window.width, window.height) == (0, 0) + Harness.SCREEN,
          "kiosk geometry: %r" % window)
    flags, functions, decorations = h.motif_hints(window)
    check(decorations == 0, "kiosk window has decorations: %d" % decorations)
    check(not functions & (MWM_FUNC_MOVE | MWM_FUNC_RESIZE), "kiosk window can move or resize")
    s = states(h, window)
    check("_NET_WM_STATE_FULLSCREEN" in s and "_NET_WM_STATE_ABOVE" in s, "states: %r" % s)
    check(window.name == "Page - Kiosk", "caption %r" % window.name)
    shot = h.screenshot("kiosk.png")
    check(h.colours(shot, "400x300+440+250") <= 8, "the page does not fill the screen")
    h.x11.close_window(window.id)
    check(h.wait_exit() == 0, "zel did not end cleanly")

    # A captioned window without minimise, move and resize, kept at the bottom, placed and
    # sized by the four geometry keys (the width adds a scroll bar to the page area).
    h.start(home + "Title=Station %station%\nDisableMinimizeButton=TRUE\nDisableMoveWindow=TRUE\n"
            "DisableResizeWindow=TRUE\nAlwaysOnBottom=TRUE\nWindowTop=50\nWindowLeft=60\n"
            "WindowHeight=400\nWindowWidth=500\n")
    window = wait_until(lambda: next((w for w in h.windows() if "Page" in w.name), None),
                        what="the captioned window")
    check((window.x, window.y) == (60, 50), "geometry %r" % window)
    # WindowHeight is the page area's height: the bars and the status bar come on top of it.
    column = "1x%d+%d+%d" % (window.height, window.x + window.width // 2, window.y)
    page_rows = lambda: [int(m.group(1)) for m in re.finditer(
        r"^\s*0,(\d+):.*#22AA66", subprocess.run(
            ["convert", h.screenshot("geometry.png"), "-crop", column, "txt:-"],
            capture_output=True, text=True, check=True).stdout, re.MULTILINE | re.IGNORECASE)]
    rows = wait_until(page_rows, what="the page colour")
    check(len(rows) == 400 and window.height > 400, "page area %d rows in %r" % (len(rows), window))
    check(500 < window.width <= 530, "width %r" % window)
    check(window.name == "Page - Station E2E", "caption %r" % window.name)
    flags, functions, decorations = h.motif_hints(window)
    check(decorations & MWM_DECOR_TITLE, "no caption")
    check(functions == MWM_FUNC_MAXIMIZE | MWM_FUNC_CLOSE, "functions %d" % functions)
    hints = h.xprop(window, "WM_NORMAL_HINTS")
    minimum = re.search(r"minimum size: (\d+) by (\d+)", hints)
    maximum = re.search(r"maximum size: (\d+) by (\d+)", hints)
    check(minimum and maximum and minimum.groups() == maximum.groups(), "resizable: " + hints)
    check("_NET_WM_STATE_BELOW" in states(h, window), "not kept at the bottom")
    h.x11.close_window(window.id)
    check(h.wait_exit() == 0, "zel did not end cleanly")

    # No title bar: no decorations, but the window keeps its functions.
    h.start(home + "ShowTitleBar=FALSE\nDisableCloseButton=TRUE\n")
    window = wait_until(lambda: next((w for w in h.windows() if "Page" in w.name), None),
                        what="the window without caption")
    flags, functions, decorations = h.motif_hints(window)
    check(decorations == 0, "decorations %d" % decorations)
    check(functions & MWM_FUNC_MOVE and not functions & MWM_FUNC_CLOSE, "functions %d" % functions)
    h.x11.close_window(window.id)
    check(h.wait_exit() == 0, "zel did not end cleanly")


run("window_policy", body)
