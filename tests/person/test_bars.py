# SPDX-License-Identifier: GPL-3.0-or-later
"""The bars' buttons clicked with the mouse where they are drawn: Back, Forward, Refresh, Home
and Print of the navigation and tool bars; the kiosk bar's Back, Home, zoom, scroll and Close
buttons; a double click on the status bar's zoom pane. What shows: the caption of the page, the
server's requests, the print dialog, and the page's own report of its width and scroll
position in its title."""

import re

from person import (address_field, caption, click_page, islands, main_window, page, page_rows,
                    shot, viewable)
from zel_e2e import check, run, wait_until

# A tall page, all link: a click anywhere follows it. Its title reports its width in CSS
# pixels (smaller when zoomed in) and how far it is scrolled.
HOME = page("Home", "#00ff00", """<a href='/second.html' style='display:block;height:300vh'>
&nbsp;</a><script>
function report() { document.title = 'Home w=' + innerWidth + ' y=' + Math.round(scrollY); }
onresize = report; onscroll = report; report();
</script>""")

REPORT = re.compile(r"^Home w=(\d+) y=(\d+) - Kiosk$")


def report(h):
    """(width, scroll) from the caption of the home page."""
    for w in h.windows():
        m = REPORT.match(w.name)
        if m:
            return int(m.group(1)), int(m.group(2))
    return None


def until_report(h, accept, what):
    return wait_until(lambda: (lambda r: r if r and accept(*r) else None)(report(h)), 30, what)


def print_dialog_opens(h, button, what):
    h.x11.click(*button.centre)
    dialog = wait_until(lambda: next((w for w in h.windows()
                                      if w.name == "Print" and viewable(h, w)), None),
                        30, "the print dialog from " + what)
    h.focus_on("Print")
    h.x11.key("Escape")
    wait_until(lambda: not viewable(h, dialog), 30, "the print dialog to close")


def body(h):
    h.server.page("/home.html", HOME)
    h.server.page("/second.html", page("Second", "#0000ff"))
    # The tool bar with its Print button only, and the kiosk bar with its default buttons.
    h.start("HomePage=%s\nTitle=Kiosk\nStartMaximized=TRUE\nShowKioskBar=TRUE\n"
            "ShowToolBar=TRUE\nShowStatusBar=TRUE\n"
            "[Buttons]\nFavorites=\nMenu=\nNew=\nNewTab=\nPopup=\nSave=\nCut=\nCopy=\nPaste=\n"
            "Zoom=\nFind=\nPrintPreview=\nPolicy=\n" % h.server.url("/home.html"))
    caption(h, "Home w=")
    window = main_window(h)
    s = wait_until(lambda: (lambda s: s if page_rows(s, window, (0, 255, 0)) else None)(
        shot(h, "bars.png")), 30, "the page on the screen")
    field = wait_until(lambda: address_field(shot(h, "bars.png"), window), 30, "the address box")
    s = shot(h, "bars.png")
    top, bottom = page_rows(s, window, (0, 255, 0))
    # Above the address box: Back, Forward, Stop, Refresh, Home; the tool bar's Print.
    bar = islands(s, window.y + 2, field.y0 - 6, window.x, window.x + window.width)
    # Between the page and the status bar: the kiosk bar's twelve buttons.
    kiosk = islands(s, bottom + 3, window.y + window.height - 24, window.x,
                    window.x + window.width)
    # The status bar: the zoom pane's text is the next to last island, before the clock.
    status = islands(s, window.y + window.height - 20, window.y + window.height - 1, window.x,
                     window.x + window.width)
    print("bar", bar, "\nkiosk", kiosk, "\nstatus", status)
    check(len(bar) == 6, "buttons above the address box: %r" % bar)
    check(len(kiosk) == 12, "kiosk bar buttons: %r" % kiosk)
    back, forward, stop, refresh, home, printer = bar
    (k_back, k_forward, k_refresh, k_home, k_print, k_in, k_normal, k_out, k_up, k_down,
     k_close_tab, k_close) = kiosk
    zoom_pane = status[-2]
    normal_width, _ = report(h)

    # The navigation bar.
    click_page(h)
    caption(h, "Second - Kiosk")
    h.x11.click(*back.centre)
    caption(h, "Home w=")
    h.x11.click(*forward.centre)
    caption(h, "Second - Kiosk")
    seconds = h.server.count("/second.html")
    h.x11.click(*refresh.centre)
    wait_until(lambda: h.server.count("/second.html") > seconds, 30, "Refresh's reload")
    homes = h.server.count("/home.html")
    h.x11.click(*home.centre)
    wait_until(lambda: h.server.count("/home.html") > homes, 30, "Home's request")
    caption(h, "Home w=")
    print_dialog_opens(h, printer, "the tool bar")

    # The kiosk bar: zoom in and out, the zoom pane's double click back to normal.
    h.x11.click(*k_in.centre)
    until_report(h, lambda w, y: w < normal_width, "a narrower page after Increase")
    h.x11.click(*zoom_pane.centre)
    h.x11.click(*zoom_pane.centre)
    until_report(h, lambda w, y: w == normal_width, "the normal width after the zoom pane")
    h.x11.click(*k_out.centre)
    until_report(h, lambda w, y: w > normal_width, "a wider page after Decrease")
    h.x11.click(*k_normal.centre)
    until_report(h, lambda w, y: w == normal_width, "the normal width after Normal")
    # Scrolling.
    h.x11.click(*k_down.centre)
    until_report(h, lambda w, y: y > 0, "the page scrolled down")
    h.x11.click(*k_up.centre)
    until_report(h, lambda w, y: y == 0, "the page scrolled up")
    # Back and Home.
    h.x11.click(*k_back.centre)
    caption(h, "Second - Kiosk")
    homes = h.server.count("/home.html")
    h.x11.click(*k_home.centre)
    wait_until(lambda: h.server.count("/home.html") > homes, 30, "the kiosk bar's Home")
    caption(h, "Home w=")
    print_dialog_opens(h, k_print, "the kiosk bar")
    # Close ends the browser.
    h.x11.click(*k_close.centre)
    check(h.wait_exit(30) == 0, "zel did not end after the kiosk bar's Close")


run("bars", body)
