# SPDX-License-Identifier: GPL-3.0-or-later
"""A page that opens windows in a loop cannot exhaust the terminal: fifty window.open calls from
one key press give at most [Browser] MaxTabsPerWindow tabs (20 unless configured), and the
browser keeps running."""

import time

from zel_e2e import check, run, wait_until


def popups(h):
    return {p for p, _ in list(h.server.requests) if p.startswith("/popup")}


def body(h):
    h.server.page("/flood.html", """<html><head><title>Flood</title></head><body
        onkeydown="for (let i = 0; i < 50; ++i) window.open('/popup?' + i);">press a key
        </body></html>""")
    h.server.page("/popup", "<html><head><title>Popup</title></head><body>popup</body></html>")
    h.start("HomePage=%s\nTitle=Kiosk\n" % h.server.url("/flood.html"))
    wait_until(lambda: h.main_window().name == "Flood - Kiosk", 30, "the first page")
    h.focus_on("Flood")

    # A key is a person's gesture: the page may open windows from its handler.
    def pressed():
        if popups(h):
            return True
        h.x11.key("q")
        time.sleep(0.5)
        return False
    wait_until(pressed, 30, "the pop-ups")
    # The window holds at most twenty tabs: the page and nineteen pop-ups. Give any further
    # pop-up the time to arrive before counting.
    wait_until(lambda: len(popups(h)) >= 19, 60, "nineteen pop-ups")
    time.sleep(3)
    check(h.running(), "the browser ended under the flood")
    check(len(popups(h)) == 19, "pop-ups loaded: %d" % len(popups(h)))


run("popup_flood", body)
