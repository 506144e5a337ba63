# SPDX-License-Identifier: GPL-3.0-or-later
"""Clear Cookies as an administrator reaches it at the terminal: the override keyword typed
into the address box opens the override dialog, the ClearCookies keyword typed there clears the
cookies and says so. A cookie the local server set is sent with the page's requests before and
no longer after."""

from person import (address_selected, caption, click_page, find_address_field, main_window, page,
                    retype)
from zel_e2e import check, run, wait_until


def cookies(h):
    """The Cookie header of each request for /page.html, in order."""
    return h.server.header_of("/page.html", "Cookie")


def body(h):
    h.server.page("/page.html", page("Page", "#00ff00"),
                  headers={"Set-Cookie": "visitor=someone; Path=/; Max-Age=3600"})
    h.start("HomePage=%s\nTitle=Kiosk\nStartMaximized=TRUE\nShowAddressBar=TRUE\n"
            "[Overrides]\nOverrideURLKeyword=opensesame\nClearCookies=crumbs\n"
            % h.server.url("/page.html"))
    caption(h, "Page - Kiosk")

    # F5: the reload carries the cookie the first answer set.
    click_page(h)
    def sent():
        if any(c and "visitor=someone" in c for c in cookies(h)):
            return True
        h.x11.key("F5")
        return False
    wait_until(sent, 30, "the cookie in a request")

    # The override keyword into the address box, the command's keyword into the dialog.
    field = find_address_field(h)
    h.x11.click(field.x0 + 40, field.centre[1])
    address_selected(h, field)
    retype(h, "opensesame")
    h.focus_on("Overrides")
    h.x11.type("crumbs")
    h.x11.key("Return")
    box = h.focus_on("ZEL")
    h.screenshot("cleared.png")
    check("The Cookies have been cleared" in h.said(), "no message: %r" % h.said()[-400:])
    check("crumbs" not in h.said() and "opensesame" not in h.said(),
          "a keyword reached stderr")
    h.x11.key("Return")
    wait_until(lambda: not any(w.id == box.id for w in h.windows()), 30, "the box to close")

    # The next request of the page carries no cookie.
    before = len(cookies(h))
    click_page(h)
    def reloaded():
        if len(cookies(h)) > before:
            return True
        h.x11.key("F5")
        return False
    wait_until(reloaded, 30, "a reload after the command")
    check(cookies(h)[before] is None, "the cookie was still sent: %r" % cookies(h)[before])
    h.x11.close_window(main_window(h).id)
    check(h.wait_exit() == 0, "zel did not end cleanly")


run("clear_cookies", body)
