# SPDX-License-Identifier: GPL-3.0-or-later
"""An empty [Browser] HomePage: the first page is the system's start page, the string
"Start Page" of Internet Explorer\\Main in the registry's hives (the user's over the machine's),
and about:blank only when none is set."""

import os

from zel_e2e import check, run, wait_until

HIVE = ('Windows Registry Editor Version 5.00\n\n'
        '[%s\\Software\\Microsoft\\Internet Explorer\\Main]\n'
        '"Start Page"="%s"\n\n')


def body(h):
    h.server.page("/machine.html", "<html><head><title>Machine</title></head></html>")
    h.server.page("/user.html", "<html><head><title>User start</title></head></html>")
    with open(os.path.join(h.registry, "machine.reg"), "w", encoding="utf-8") as f:
        f.write(HIVE % ("HKEY_LOCAL_MACHINE", h.server.url("/machine.html")))
    with open(os.path.join(h.registry, "user.reg"), "w", encoding="utf-8") as f:
        f.write(HIVE % ("HKEY_CURRENT_USER", h.server.url("/user.html")))
    h.start("HomePage=\nTitle=Kiosk\n")
    wait_until(lambda: h.main_window().name == "User start - Kiosk", 30, "the user's start page")
    check(not h.server.requested("/machine.html"), "the machine's start page was loaded")
    h.x11.close_window(h.main_window().id)
    check(h.wait_exit() == 0, "zel did not end cleanly")


run("system_start_page", body)
