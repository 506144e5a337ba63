# SPDX-License-Identifier: GPL-3.0-or-later
"""A terminal with a keyboard and no mouse: start-up's message about a missing INI is shown on
the display and answered with Enter, and the first page gets the keys without a click."""

from zel_e2e import check, run, wait_until


def body(h):
    # The INI that is not there: a box on the screen says so, not only a line on stderr.
    h.launch(h.path("missing.ini"))
    box = wait_until(lambda: next(iter(h.windows()), None), 30, "the message box")
    # The key goes to the box only once it has the keyboard focus.
    h.focus_on(box.name)
    check(box.name == "ZEL", "box caption %r" % box.name)
    check("was not found" in h.said(), "no stderr line: %r" % h.said())
    check(h.running(), "zel ended before the message was answered")
    h.x11.key("Return")
    check(h.wait_exit() == 1, "zel did not end with 1 after the message")

    # Keys typed at once reach the page.
    h.server.page("/keys.html",
                  "<html><head><title>Ready</title></head>"
                  "<body onkeydown=\"document.title = 'key ' + event.key\">type</body></html>")
    h.start("HomePage=%s\nTitle=Kiosk\n" % h.server.url("/keys.html"))
    wait_until(lambda: h.main_window().name == "Ready - Kiosk", 30, "the first page")
    # A busy machine may still be drawing the page when the first key comes; no click is ever
    # made, only the key is pressed again.
    def typed():
        if h.main_window().name == "key q - Kiosk":
            return True
        h.x11.key("q")
        return False
    wait_until(typed, 30, "the key in the page")
    h.x11.close_window(h.main_window().id)
    check(h.wait_exit() == 0, "zel did not end cleanly")


run("keyboard_only", body)
