# SPDX-License-Identifier: GPL-3.0-or-later
"""One lockdown for both engines, tried with real keys typed into the page: with new tabs and
file dialogs switched off, Ctrl+T and Ctrl+I open no tab, Ctrl+S shows the download refusal and
no file dialog, and F5 and the administrator's override keys work while the focus is in the
page, in a Chromium tab and in an IE tab alike."""

from zel_e2e import check, run, wait_until

LOCKED = ("DisableNewTab=TRUE\nTabHomePage=%(tab)s\n"
          "[Security]\nDisableFileOpen=TRUE\nDisableFileDownload=TRUE\n")


def page(title):
    return "<html><head><title>%s</title></head><body>keys</body></html>" % title


def windows_named(h, name):
    return [w for w in h.windows() if w.name == name]


def reload_then(h, path, loads):
    """F5 with the focus in the page: the page is asked for once more. The keys typed before it
    have been carried out by then (a key's command runs in the order the keys came)."""
    h.x11.key("F5")
    wait_until(lambda: h.server.count(path) >= loads, 30, "F5 to load %s again" % path)


def dismiss(h, name):
    box = wait_until(lambda: next(iter(windows_named(h, name)), None), 30, "the %s window" % name)
    h.focus_on(name)
    h.x11.key("Escape")
    wait_until(lambda: not any(w.id == box.id for w in h.windows()), 30, name + " to go")


def click_into_page(h, caption):
    """A click into the middle of the window, where the page is: the keys go there again after a
    box has gone (there is no window manager to give the focus back)."""
    window = wait_until(lambda: next(iter(windows_named(h, caption)), None), 30, caption)
    h.x11.click(window.x + window.width // 2, window.y + window.height // 2)
    h.focus_on(caption)


def try_keys(h, path, caption):
    """The keys a person tries in the page of the tab on show (the first page is path)."""
    h.focus_on(caption)
    # New tabs, of either engine: refused, so their home page is never asked for.
    h.x11.key("t", ("Control_L",))
    h.x11.key("i", ("Control_L",))
    reload_then(h, path, 2)
    check(not h.server.requested("/tab.html"), "a new tab opened although DisableNewTab is set")
    check(len(h.windows()) == 1, "a window opened: %r" % h.windows())

    # Save: the download rule of every tab, never a file dialog on the terminal's folders.
    h.x11.key("s", ("Control_L",))
    wait_until(lambda: windows_named(h, "Alert"), 30, "the download refusal")
    names = sorted(w.name for w in h.windows())
    check(names == sorted(["Alert", caption]), "windows after Ctrl+S: %r" % names)
    dismiss(h, "Alert")

    # The administrator's way out works from the page as from the bars.
    click_into_page(h, caption)
    h.x11.key("Insert", ("Control_L", "Alt_L", "Shift_L"))
    dismiss(h, "Overrides")
    click_into_page(h, caption)
    reload_then(h, path, 3)


def body(h):
    h.server.page("/home.html", page("Home"))
    h.server.page("/ie/home.html", page("Intranet"))
    h.server.page("/tab.html", page("New tab"))
    locked = LOCKED % {"tab": h.server.url("/tab.html")}

    # A Chromium tab.
    h.start("HomePage=%s\nTitle=Kiosk\n%s" % (h.server.url("/home.html"), locked))
    wait_until(lambda: h.main_window().name == "Home - Kiosk", 30, "the Chromium tab's page")
    try_keys(h, "/home.html", "Home - Kiosk")
    h.x11.close_window(h.main_window().id)
    check(h.wait_exit() == 0, "zel did not end cleanly")

    # An IE tab: the first page is on the open-in-IE list.
    h.start("HomePage=%s\nTitle=Kiosk\nCheckOpenIE=TRUE\n%s[Files]\nCheckOpenIEFile=%s\n"
            % (h.server.url("/ie/home.html"), locked, h.write("openie.txt", "+/ie/\n")))
    wait_until(lambda: h.main_window().name == "Intranet - Kiosk", 30, "the IE tab's page")
    try_keys(h, "/ie/home.html", "Intranet - Kiosk")
    h.x11.close_window(h.main_window().id)
    check(h.wait_exit() == 0, "zel did not end cleanly")


run("lockdown_keys", body)
