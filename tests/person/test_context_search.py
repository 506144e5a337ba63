# SPDX-License-Identifier: GPL-3.0-or-later
"""The context menu's search as a person uses it: text selected by dragging the mouse over it,
a right click on it, the menu's "Search For:" entry clicked. The search provider gets the
selection as one query value ("&" and blanks are part of it)."""

import urllib.parse

from person import caption, main_window, page, page_rows, shot
from zel_e2e import check, run, wait_until

GREEN = (0, 255, 0)


def body(h):
    h.server.page("/home.html", page(
        "Home", "#00ff00", "<p style='font:48px sans-serif;margin:0;padding:20px 40px'>"
        "cats &amp; dogs</p>"))
    h.server.page("/search", page("Results", "#ffff00"))
    # Only the search entry in the menu: its first and only item.
    labels = ("Spelling", "Back", "Forward", "OpenLink", "OpenLinkTab", "OpenLinkNew",
              "SaveTarget", "PrintTarget", "ShowPicture", "SavePicture", "SetWallPaper",
              "SetDeskTopItem", "Cut", "Copy", "CopyShortcut", "Paste", "Encoding", "Print",
              "Refresh", "Properties", "ViewSource")
    separators = ("Separator%d=FALSE\n" % i for i in range(6))
    h.start("HomePage=%s\nTitle=Kiosk\nStartMaximized=TRUE\nSearchProviderURL=%s\n"
            "[Security]\nUseCustomContextMenu=TRUE\n[ContextMenu]\n%s%sSearch=Search For:\n"
            % (h.server.url("/home.html"), h.server.url("/search?q="),
               "".join("%s=\n" % l for l in labels), "".join(separators)))
    caption(h, "Home - Kiosk")
    window = main_window(h)
    top, _ = wait_until(lambda: page_rows(shot(h, "home.png"), window, GREEN), 30,
                        "the page on the screen")
    # The text's line: 20 pixels of padding, 48-pixel letters.
    y = top + 20 + 30
    h.x11.drag((window.x + 20, y), (window.x + window.width - 40, y))
    # The selection's highlight shows before the right click.
    wait_until(lambda: shot(h, "selected.png").pixel(window.x + 60, y) != GREEN, 30,
               "the selection on the screen")
    h.x11.click(window.x + 80, y, button=3)
    # The menu opens at the pointer, white over the blue selection; its one entry is there.
    entry = (window.x + 120, y + 12)
    wait_until(lambda: shot(h, "menu.png").pixel(*entry) == (255, 255, 255), 30,
               "the context menu")
    h.x11.click(*entry)
    wait_until(lambda: any(p.startswith("/search") for p, _ in list(h.server.requests)), 30,
               "the search from the context menu")
    path = next(p for p, _ in list(h.server.requests) if p.startswith("/search"))
    query = urllib.parse.parse_qs(path.split("?", 1)[1])
    check(query == {"q": ["cats & dogs"]}, "the provider read %r from %r" % (query, path))
    caption(h, "Results - Kiosk")
    h.x11.close_window(main_window(h).id)
    check(h.wait_exit() == 0, "zel did not end cleanly")


run("context_search", body)
