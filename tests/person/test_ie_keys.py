# SPDX-License-Identifier: GPL-3.0-or-later
"""Keys a person presses with the focus in an IE tab's page, and Ctrl+I: F5 reloads the IE
page and Ctrl+F opens Find as in a Chromium page; Ctrl+I in a Chromium page opens an IE tab,
and with [Browser] DisableNewTab it opens none. Cases on person.EXPECTED_FAILURES are faults
being mended elsewhere and are reported, not failed."""

from person import (caption, click_page, expected_failure, keys_reach_page, main_window, page,
                    page_rows, shot, viewable)
from zel_e2e import Failure, check, run, wait_until


def start(h, home, extra=""):
    h.server.requests.clear()
    h.start("HomePage=%s\nTitle=Kiosk\nStartMaximized=TRUE\nCheckOpenIE=TRUE\n"
            "TabHomePage=%s\n%s[Files]\nCheckOpenIEFile=%s\n"
            % (h.server.url(home), h.server.url("/ie/tab.html"), extra,
               h.write("openie.txt", "+/ie/\n")))
    wait_until(lambda: page_rows(shot(h, "start.png"), main_window(h), (0, 255, 0)), 30,
               "the first page on the screen")
    click_page(h)


def window_shortcuts(h):
    keys_reach_page(h, "/ie/home.html", "F5 in the IE page")
    h.x11.key("f", ("Control_L",))
    wait_until(lambda: any(w.name == "Find" and viewable(h, w) for w in h.windows()), 15,
               "Ctrl+F's Find dialog from the IE page")


def ctrl_i_refused(h):
    # Ctrl+I, then F5 in the page until its reload arrives: by then Ctrl+I has been handled.
    h.x11.key("i", ("Control_L",))
    try:
        keys_reach_page(h, "/home.html", "F5 after Ctrl+I")
    except Failure:
        if h.server.requested("/ie/tab.html"):
            raise Failure("Ctrl+I opened an IE tab with DisableNewTab (F5 went to its page)")
        raise
    check(not h.server.requested("/ie/tab.html"), "Ctrl+I opened a tab with DisableNewTab")


def body(h):
    h.server.page("/home.html", page("Home", "#00ff00"))
    h.server.page("/ie/home.html", page("IE home", "#00ff00"))
    h.server.page("/ie/tab.html", page("IE tab", "#0000ff"))

    start(h, "/ie/home.html")
    caption(h, "IE home - Kiosk")
    expected_failure("ie.window_shortcuts_in_page", window_shortcuts, h)
    h.stop()

    # Ctrl+I in a Chromium page opens an IE tab on TabHomePage.
    start(h, "/home.html")
    caption(h, "Home - Kiosk")
    h.x11.key("i", ("Control_L",))
    wait_until(lambda: h.server.requested("/ie/tab.html"), 30, "Ctrl+I's IE tab")
    caption(h, "IE tab - Kiosk")
    h.stop()

    start(h, "/home.html", "DisableNewTab=TRUE\n")
    caption(h, "Home - Kiosk")
    expected_failure("ie.ctrl_i_with_disable_new_tab", ctrl_i_refused, h)
    h.stop()


run("ie_keys", body)
