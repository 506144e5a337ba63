# SPDX-License-Identifier: GPL-3.0-or-later
"""Keyboard accelerators open only what the configuration offers: with the new tab disabled,
the Find caption empty and no Open item, Ctrl+T, Ctrl+F, Ctrl+O and Ctrl+L open nothing on
either key path; with them configured, the same keys open a tab, the Find dialog and the
open-address dialog."""

from zel_e2e import check, retry_until, run, wait_until

KEYS_PAGE = ("<html><head><title>Home</title></head>"
             "<body onkeydown=\"if ('qw'.includes(event.key)) document.title = 'seen ' + event.key\">"
             "keys</body></html>")


def start(h, loop, extra):
    h.start("HomePage=%s\nTitle=Kiosk\nMultithreadedMessageLoop=%s\n%s"
            % (h.server.url("/home.html"), loop, extra))
    wait_until(lambda: h.main_window().name == "Home - Kiosk", 30, "the first page")


def type_then_sentinel(h, keys):
    """Types the keys, then "q" until the page has seen it: the keys before it have been
    handled by then. Then "w" until the page has seen that too: a round trip through the page
    after the first, so that whatever the keys' commands would have opened exists by then (or
    has taken the key)."""
    for key in keys:
        h.x11.key(key, ("Control_L",))
    caption = lambda: h.main_window().name
    retry_until(lambda: h.x11.key("q"), lambda: caption() == "seen q - Kiosk", 30,
                "the page to see the key after the accelerators", every=0.2)
    retry_until(lambda: h.x11.key("w"),
                lambda: caption() == "seen w - Kiosk" or len(h.windows()) > 1, 30,
                "the page to see the second key", every=0.2)


def end(h):
    for window in h.windows():
        h.x11.close_window(window.id)
    h.wait_exit(30)


def body(h):
    h.server.page("/home.html", KEYS_PAGE)
    h.server.page("/tab.html", "<html><head><title>New tab</title></head><body></body></html>")

    removed = ("DisableNewTab=TRUE\nMapOpenToAddressBar=FALSE\nTabHomePage=%s\n"
               "[Buttons]\nFind=\n[MenuItems]\nAppOpen=\n" % h.server.url("/tab.html"))
    for loop in ("TRUE", "FALSE"):
        start(h, loop, removed)
        type_then_sentinel(h, ("t", "f", "o", "l"))
        names = [w.name for w in h.windows()]
        check(names == ["seen w - Kiosk"], "%s: windows after the keys: %r" % (loop, names))
        check(not h.server.requested("/tab.html"), "%s: a new tab was opened" % loop)
        end(h)

    offered = ("MapOpenToAddressBar=FALSE\nTabHomePage=%s\n[MenuItems]\nAppOpen=Open\n"
               % h.server.url("/tab.html"))
    for loop in ("TRUE", "FALSE"):
        start(h, loop, offered)
        h.x11.key("t", ("Control_L",))
        wait_until(lambda: h.main_window().name == "New tab - Kiosk", 30, "the new tab")
        h.x11.key("o", ("Control_L",))
        # Keys pressed before the dialog has the keyboard focus go to the window below.
        h.focus_on("Open")
        h.x11.key("Escape")
        wait_until(lambda: "Open" not in [w.name for w in h.windows()], 30, "Open to close")
        # Last: the Find dialog is hidden, not destroyed, when it closes.
        h.x11.key("f", ("Control_L",))
        wait_until(lambda: "Find" in [w.name for w in h.windows()], 30, "the Find dialog")
        end(h)


run("accelerators", body)
