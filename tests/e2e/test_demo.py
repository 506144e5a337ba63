# SPDX-License-Identifier: GPL-3.0-or-later
"""The demo configuration of the repository shows its start page (what `./dev demo` runs)."""

import os

from zel_e2e import check, run, wait_until

DEMO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "demo")


def body(h):
    with open(os.path.join(DEMO, "ZEL.ini"), encoding="utf-8") as f:
        demo = f.read()
    # The demo's own INI, with its history file moved into the test's folder.
    demo = demo.replace("HistoryFile=./zel-demo-history.txt", "HistoryFile=" + h.path("history.txt"))
    demo = demo.replace("./../resources/demo/", os.path.abspath(DEMO) + "/")
    h.launch(h.write("demo.ini", demo), environment={"ZEL_DEMO_DIR": os.path.abspath(DEMO)})
    # The page's title in the caption: the start page has loaded.
    window = wait_until(lambda: next((w for w in h.windows() if w.name.endswith(" - ZEL demo - E2E")),
                                     None), what="the demo page's caption")
    wait_until(lambda: any(line[3] == "<a+>" for line in h.history() if len(line) == 5),
               what="the demo's allowed start page")
    # The page area below the tab strip shows the page.
    page = "%dx%d+%d+%d" % (window.width, window.height - 60, window.x, window.y + 60)
    wait_until(lambda: h.colours(h.screenshot("demo.png"), page) > 16,
               what="the demo page on the screen")
    h.x11.close_window(window.id)
    check(h.wait_exit() == 0, "zel did not end cleanly")


run("demo", body)
