# SPDX-License-Identifier: GPL-3.0-or-later
"""A configuration that says nothing never means a browser without restrictions: an empty INI,
one of binary garbage and one with only unknown sections each stop start-up with one message
(the address on the command line never reaches the server); a UTF-16 BE INI without byte-order
mark is read as what it is, so its URL list denies the address; and a URL list saved as UTF-16
is refused with one message and denies every address. The engine's debug output stays off
unless QT_LOGGING_RULES asks for it."""

import random

from zel_e2e import check, run, wait_until


def garbage():
    generator = random.Random(25)
    return bytes(generator.randrange(256) for _ in range(8192))


def write_bytes(h, name, data):
    with open(h.path(name), "wb") as f:
        f.write(data)
    return h.path(name)


def dismiss_message(h, text):
    """Waits for the message on stderr and its box on the display, and closes the box as a
    window manager asks."""
    wait_until(lambda: text in h.said() or not h.running(), 30, "the message " + text)
    check(text in h.said(), "zel ended without the message %r" % text)
    box = h.main_window(30)
    h.x11.close_window(box.id)


def body(h):
    h.server.page("/never.html", "<html><head><title>Never</title></head></html>")
    never = h.server.url("/never.html")

    nothing = "does not state its version"
    for name, data in (("empty", b""), ("garbage", garbage()),
                       ("unknown", b"[Kiosk]\nKioskMode=TRUE\n[Settings]\nIniFileVersion=3.05\n")):
        ini = write_bytes(h, name + ".ini", data)
        h.launch(ini, never)
        dismiss_message(h, nothing)
        check(h.wait_exit(30) == 1, "%s: zel did not stop with status 1" % name)
        check(not h.server.requested("/never.html"), "%s: the address was loaded" % name)

    # UTF-16 BE without byte-order mark: its list denies the address, with a history line.
    urls = h.write("urls.txt", "-/never\n-all\n")
    text = ("[Browser]\r\nIniFileVersion=3.05\r\n[Security]\r\nCheckURLAccess=TRUE\r\n"
            "WriteHistoryFile=TRUE\r\nLogDeniedAccess=TRUE\r\n[Files]\r\nCheckURLFile=%s\r\n"
            "HistoryFile=%s\r\n" % (urls, h.path("history.txt")))
    h.launch(write_bytes(h, "wide.ini", text.encode("utf-16-be")), never)
    # Nothing else to show: the program ends by itself after the denial.
    check(h.wait_exit(30) == 0, "utf-16: zel did not end cleanly")
    check(h.history_has("<d>", never), "utf-16: no <d> line for the address")
    check(not h.server.requested("/never.html"), "utf-16: the address was loaded")
    # The engine's own information about its context stays out of the log unless asked for.
    check("qt.webenginecontext" not in h.said(), "engine debug output: %r" % h.said()[:300])
    h.launch(h.path("wide.ini"), never,
             environment={"QT_LOGGING_RULES": "qt.webenginecontext.debug=true"})
    check(h.wait_exit(30) == 0, "utf-16, asked for the engine's output: zel did not end cleanly")
    check("qt.webenginecontext" in h.said(), "QT_LOGGING_RULES did not turn the output on")

    # A list saved as UTF-16 would allow everything if it were read as 8-bit text ("+all"
    # with NUL bytes between the letters compiles to something else); it is refused instead,
    # and every address is denied.
    wide_list = write_bytes(h, "wide-urls.txt", b"\xff\xfe" + "+all\r\n".encode("utf-16-le"))
    h.start("[Security]\nCheckURLAccess=TRUE\n[Files]\nCheckURLFile=%s\n" % wide_list, never)
    dismiss_message(h, "UTF-16 LE with byte-order mark; list files are read as UTF-8")
    check(h.wait_exit(30) == 0, "list: zel did not end cleanly")
    check(not h.server.requested("/never.html"), "list: the address was loaded")
    check(h.said().count("cannot be used") == 1, "list: not one message: %r" % h.said())


run("unusable_config", body)
