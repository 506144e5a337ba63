# SPDX-License-Identifier: GPL-3.0-or-later
"""Windows a page opens, clicked with the real mouse: a script window with a size and a link
with a new-window target become second windows with their own caption, geometry and window
policy; closing one leaves the browser running. With pop-up blocking on, the same click is
refused and logged as "<ur>", and the click with Shift held opens it. The same script window
clicked in an IE tab opens a second window that holds an IE view."""

import subprocess

from zel_e2e import check, run, wait_until

MWM_FUNC_RESIZE = 2

OPENER = """<html><head><title>Opener</title></head><body style='margin:0'>
<a id='script' href='#' style='display:block;width:400px;height:250px;background:#2a6'
   onmouseover="fetch('/over/script')" onclick="window.open('/popup.html', '', 'left=70,top=60,width=420,height=260'); return false;">
   script window</a>
<a id='target' href='/popup.html?link' target='_blank' onmouseover="fetch('/over/link')"
   style='display:block;width:400px;height:250px;background:#26a'>link window</a>
</body></html>"""

# Window rows of the two links: the bars come above the page, the links are 250 rows each.
SCRIPT_Y, LINK_Y = 170, 420

POPUP = "<html><head><title>Popup</title></head><body>the pop-up</body></html>"


def xdotool(h, *arguments):
    subprocess.run(["xdotool"] + list(arguments), check=True, capture_output=True,
                   env={"DISPLAY": h.display, "PATH": "/usr/bin:/bin"})


def click(h, window, x, y, shift=False):
    """A real click at x, y inside window (screen coordinates from its position), once the
    page under the pointer has seen it come (its title shows before it takes the mouse)."""
    h.point_at(window, x, y, "/over/link" if y == LINK_Y else "/over/script")
    if shift:
        xdotool(h, "keydown", "shift")
    xdotool(h, "click", "1")
    if shift:
        xdotool(h, "keyup", "shift")


def popups(h):
    return [w for w in h.windows() if w.name.startswith("Popup")]


def opener(h):
    return wait_until(lambda: next((w for w in h.windows() if w.name == "Opener - Kiosk"), None),
                      30, "the opener page")


def body(h):
    h.server.page("/opener.html", OPENER)
    h.server.page("/popup.html", POPUP)
    logged = "[Security]\nWriteHistoryFile=TRUE\n[Files]\nHistoryFile=%s\n" % h.path("history.txt")

    # New tabs are off, so the link's new-window target also becomes a window; the second
    # windows cannot be resized and keep the page's size but not its left edge.
    h.start("HomePage=%s\nTitle=Kiosk\nDisableNewTab=TRUE\n[SecondWindow]\nDisabledTone=0\n"
            "WindowLeft=100\nDisableResizeWindow=TRUE\n" % h.server.url("/opener.html") + logged)
    main = opener(h)
    h.focus_on("Opener")
    click(h, main, 200, SCRIPT_Y)
    window = wait_until(lambda: next(iter(popups(h)), None), 30, "the script's window")
    check(window.name == "Popup - Kiosk", "caption %r" % window.name)
    check((window.x, window.y) == (100, 60), "position %r" % window)
    check(420 <= window.width <= 450 and window.height > 260, "size %r" % window)
    flags, functions, decorations = h.motif_hints(window)
    check(not functions & MWM_FUNC_RESIZE, "the second window can be resized")
    check(h.history_has("<ur>", "Unrequested Window Closed") is False, "a window was blocked")

    # Closing the second window leaves the session.
    h.x11.close_window(window.id)
    wait_until(lambda: not popups(h), 20, "the second window to close")
    # F5 reaches the main window after the close: once its reload arrives, the close has been
    # handled in full.
    h.focus_on("Opener")
    loads = h.server.count("/opener.html")
    h.x11.key("F5")
    wait_until(lambda: h.server.count("/opener.html") > loads or not h.running(), 20,
               "the reload after the close")
    check(h.running(), "closing a second window ended the browser")
    check(any(w.name == "Opener - Kiosk" for w in h.windows()), "the main window went")

    # The link with a target: a second window as well (tabs are off).
    h.focus_on("Opener")
    click(h, main, 200, LINK_Y)
    wait_until(lambda: popups(h), 30, "the link's window")
    check(h.server.requested("/popup.html?link"), "the link's page was not loaded")
    h.stop()

    # Pop-up blocking: the click is refused and logged; with Shift held it opens.
    h.start("HomePage=%s\nTitle=Kiosk\n[SecondWindow]\nDisabledTone=0\nDisableUnrequested=TRUE\n"
            % h.server.url("/opener.html") + logged)
    main = opener(h)
    h.focus_on("Opener")
    requests_before = h.server.count("/popup.html")
    click(h, main, 200, SCRIPT_Y)
    wait_until(lambda: h.history_has("<ur>", "Unrequested Window Closed"), 20, "the <ur> line")
    # The click with Shift comes after the blocked one: once its window and page are there, a
    # window of the first click would be as well.
    click(h, main, 200, SCRIPT_Y, shift=True)
    wait_until(lambda: popups(h) and h.server.count("/popup.html") > requests_before, 30,
               "the window opened with Shift")
    check(len(popups(h)) == 1, "a blocked window opened")
    check(h.server.count("/popup.html") == requests_before + 1, "the blocked page was loaded")
    lines = [line for line in h.history() if len(line) == 5 and line[3] == "<ur>"]
    check(len(lines) == 1, "<ur> lines: %r" % lines)
    h.stop()

    # An IE tab (its home page is on the open-in-IE list): the script window is a second window
    # of the IE engine, whose requests carry the station tag.
    h.server.page("/ie/opener.html", OPENER.replace("/popup.html", "/ie/popup.html"))
    h.server.page("/ie/popup.html", POPUP)
    h.start("HomePage=%s\nTitle=Kiosk\nCheckOpenIE=TRUE\nAddStationToUserAgent=TRUE\n"
            "[SecondWindow]\nDisabledTone=0\n[Files]\nCheckOpenIEFile=%s\n"
            % (h.server.url("/ie/opener.html"), h.write("openie.txt", "+/ie/\n")))
    main = opener(h)
    h.focus_on("Opener")
    click(h, main, 200, SCRIPT_Y)
    window = wait_until(lambda: next(iter(popups(h)), None), 30, "the IE page's window")
    check(window.name == "Popup - Kiosk", "caption %r" % window.name)
    check((window.x, window.y) == (70, 60), "position %r" % window)
    agents = [a for p, a in list(h.server.requests) if p == "/ie/popup.html"]
    check(len(agents) == 1 and agents[0].endswith(" ZEL:E2E;"),
          "the pop-up was not loaded by the IE engine: %r" % agents)
    check(len([w for w in h.windows() if w.name == "Opener - Kiosk"]) == 1,
          "the IE tab's window is not the only opener")


run("second_windows", body)
