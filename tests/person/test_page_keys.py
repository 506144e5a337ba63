# SPDX-License-Identifier: GPL-3.0-or-later
"""The window's keys with the focus in a page, as a person presses them, with both settings of
[Browser] MultithreadedMessageLoop (the page's own key table, or the frame's accelerators):
F5 reloads (a second request at the server), Ctrl+F opens Find, Alt+Home goes home, Ctrl+T
opens a tab and Ctrl+W closes it again."""

from person import address_field, caption, click_page, main_window, page, page_rows, shot, viewable
from zel_e2e import check, run, wait_until

# The whole page is a link to the second page: a click anywhere in it follows the link.
HOME = page("Home", "#00ff00", "<a href='/second.html' style='display:block;height:100vh'>"
            "&nbsp;</a>")


def body(h):
    h.server.page("/home.html", HOME)
    h.server.page("/second.html", page("Second", "#0000ff"))
    h.server.page("/tab.html", page("New tab", "#ffff00"))
    for loop in ("TRUE", "FALSE"):
        h.server.requests.clear()
        h.start("HomePage=%s\nTitle=Kiosk\nStartMaximized=TRUE\nMultithreadedMessageLoop=%s\n"
                "TabHomePage=%s\n[Buttons]\nFind=Find\n"
                % (h.server.url("/home.html"), loop, h.server.url("/tab.html")))
        caption(h, "Home - Kiosk")
        wait_until(lambda: page_rows(shot(h, "home.png"), main_window(h), (0, 255, 0)), 30,
                   "the page on the screen")

        # A click into the page follows its link; F5 then reloads the second page.
        click_page(h)
        caption(h, "Second - Kiosk")
        h.x11.key("F5")
        wait_until(lambda: h.server.count("/second.html") >= 2, 30, "%s: F5's reload" % loop)

        # Alt+Home: the home page again.
        homes = h.server.count("/home.html")
        h.x11.key("Home", ("Alt_L",))
        wait_until(lambda: h.server.count("/home.html") > homes, 30, "%s: Alt+Home" % loop)
        caption(h, "Home - Kiosk")

        # Ctrl+F: the Find dialog; a click into its field, and Escape there closes it.
        h.x11.key("f", ("Control_L",))
        def find_dialog():
            return next((w for w in h.windows() if w.name == "Find" and viewable(h, w)), None)

        find = wait_until(find_dialog, 30, "%s: the Find dialog" % loop)

        # The dialog is placed over its window once shown: its field is looked for where the
        # dialog is now, not where it first appeared.
        def find_field():
            dialog = find_dialog()
            return dialog and address_field(shot(h, "find.png"), dialog, 100)

        field = wait_until(find_field, 30, "%s: the Find dialog's field" % loop)
        h.x11.click(*field.centre)
        h.focus_on("Find")
        h.x11.key("Escape")
        wait_until(lambda: not viewable(h, find), 30, "%s: Find to close" % loop)

        # Ctrl+T opens a tab on TabHomePage, Ctrl+W in its page closes it.
        h.x11.key("t", ("Control_L",))
        caption(h, "New tab - Kiosk")
        wait_until(lambda: page_rows(shot(h, "tab.png"), main_window(h), (255, 255, 0)), 30,
                   "the new tab's page on the screen")
        click_page(h)
        h.x11.key("w", ("Control_L",))
        caption(h, "Home - Kiosk")
        check(h.server.requested("/tab.html"), "%s: no request for the tab's page" % loop)

        for window in h.windows():
            h.x11.close_window(window.id)
        check(h.wait_exit(30) == 0, "%s: zel did not end cleanly" % loop)


run("page_keys", body)
