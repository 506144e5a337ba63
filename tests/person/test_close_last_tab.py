# SPDX-License-Identifier: GPL-3.0-or-later
"""The last tab of the main window with [Browser] DisableExit: Ctrl+W, Ctrl+F4 and the tab's
close button leave the page on show, and keys still reach it (F5 reloads it at the server).
With a second tab, Ctrl+W closes the active one."""

from person import (caption, click_page, islands, keys_reach_page, main_window, page, page_rows,
                    shot)
from zel_e2e import check, run, wait_until

GREEN = (0, 255, 0)


def start(h, extra=""):
    h.start("HomePage=%s\nTitle=Kiosk\nStartMaximized=TRUE\nDisableExit=TRUE\n"
            "TabHomePage=%s\n%s" % (h.server.url("/home.html"), h.server.url("/tab.html"), extra))
    caption(h, "Home - Kiosk")
    # The page is drawn before a key is pressed.
    wait_until(lambda: page_rows(shot(h, "start.png"), main_window(h), GREEN), 30,
               "the page on the screen")


def page_still_shown(h, what):
    keys_reach_page(h, "/home.html", "F5 in the page after " + what)
    caption(h, "Home - Kiosk")
    rows = page_rows(shot(h, "after.png"), main_window(h), GREEN)
    check(rows and rows[1] - rows[0] > 300, "the page is not on the screen after %s: %r"
          % (what, rows))


def end(h):
    # DisableExit: the session's end is the only way out.
    h.stop()


def body(h):
    h.server.page("/home.html", page("Home", "#00ff00"))
    h.server.page("/tab.html", page("Second", "#0000ff"))

    # Keys, with the focus in the page.
    start(h)
    click_page(h)
    h.x11.key("w", ("Control_L",))
    page_still_shown(h, "Ctrl+W")
    h.x11.key("F4", ("Control_L",))
    page_still_shown(h, "Ctrl+F4")
    # With a second tab, Ctrl+W closes the active one (the second) and shows the first.
    h.x11.key("t", ("Control_L",))
    caption(h, "Second - Kiosk")
    click_page(h)
    h.x11.key("w", ("Control_L",))
    caption(h, "Home - Kiosk")
    page_still_shown(h, "Ctrl+W on the second tab")
    end(h)

    # The tab strip shown with one tab: the close button on the tab, clicked.
    start(h, "DisableShowLastTab=FALSE\n")
    s = shot(h, "tab-strip.png")
    window = main_window(h)
    top = page_rows(s, window, GREEN)[0]
    # The strip is the band just above the page; its one tab's close button is the last
    # island drawn on the tab.
    strip = islands(s, max(window.y, top - 26), top - 2, window.x, window.x + window.width // 2)
    print("tab strip islands", strip)
    check(strip, "no tab strip above the page")
    h.x11.click(*strip[-1].centre)
    page_still_shown(h, "the tab's close button")
    end(h)


run("close_last_tab", body)
