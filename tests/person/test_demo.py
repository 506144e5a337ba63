# SPDX-License-Identifier: GPL-3.0-or-later
"""The demo (`./dev demo`) as a new user tries it: Alt+D, an address typed, Enter. An address its
list allows (one of its own pages) loads; one it denies (any web address) shows its "Not
available" message, is logged, and never reaches the server. The message's OK button is clicked
where it is drawn."""

import os

from person import (address_selected, caption, click_page, find_address_field, islands,
                    main_window, retype, shot, viewable)
from zel_e2e import check, run, wait_until

DEMO = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                    "resources", "demo"))


def body(h):
    with open(os.path.join(DEMO, "ZEL.ini"), encoding="utf-8") as f:
        demo = f.read()
    # The demo's own INI, with its history file moved into the test's folder.
    demo = demo.replace("HistoryFile=./zel-demo-history.txt",
                        "HistoryFile=" + h.path("history.txt"))
    demo = demo.replace("./../resources/demo/", DEMO + "/")
    h.server.page("/web.html", "<html><head><title>Web</title></head></html>")
    h.launch(h.write("demo.ini", demo), environment={"ZEL_DEMO_DIR": DEMO})
    # The last of its home tabs is on show.
    caption(h, "About this terminal - ZEL demo - E2E")
    field = find_address_field(h)

    # An allowed address: the demo's help page.
    click_page(h)
    address_selected(h, field, (("d", ("Alt_L",)),), "Alt+D to select the address")
    retype(h, "file://%s/pages/help.html" % DEMO, enter=False)
    h.screenshot("typed-allowed.png")
    h.x11.key("Return")
    caption(h, "Help - ZEL demo - E2E")

    # A denied one: the demo's message, a line in its history.
    denied = h.server.url("/web.html")
    address_selected(h, field, (("d", ("Alt_L",)),), "Alt+D to select the address")
    retype(h, denied, enter=False)
    h.screenshot("typed-denied.png")
    h.x11.key("Return")
    dialog = wait_until(lambda: next((w for w in h.windows() if w.name.startswith("Not available")
                                      and viewable(h, w)), None), 30, "the demo's message")
    # The demo logs the list's check: no line matched, the list's default (-all) denies.
    wait_until(lambda: any(line[3] == "<a*>" and line[4] == denied for line in h.history()
                           if len(line) == 5), 30, "the list's check in the history")
    # The OK button: the last island drawn in the message's page, below its text.
    def button():
        s = shot(h, "denied.png")
        found = islands(s, dialog.y + dialog.height // 4, dialog.y + dialog.height - 40,
                        dialog.x + 4, dialog.x + dialog.width // 3, gap=12)
        return found[-1] if found else None
    ok = wait_until(button, 30, "the message's OK button")
    h.x11.click(*ok.centre)
    wait_until(lambda: not viewable(h, dialog), 30, "the message to go after OK")
    # The page is still the help page, and F5 reloads nothing from the web.
    caption(h, "Help - ZEL demo - E2E")
    check(not h.server.requested("/web.html"), "the denied address reached the server")
    h.x11.close_window(main_window(h).id)
    check(h.wait_exit() == 0, "zel did not end cleanly")


run("demo", body)
