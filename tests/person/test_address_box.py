# SPDX-License-Identifier: GPL-3.0-or-later
"""The address box as a person uses it: a click into it (or Alt+D), an address typed and Enter.
An allowed address loads (the server sees it), a denied one shows the configured message and
is logged, and never reaches the server; a typed search reaches the provider as one query
value; Ctrl+Enter completes a word to www.<word>.com; the drop-down's entry loads when clicked."""

import urllib.parse

from person import (address_selected, caption, click_page, find_address_field, keys_reach_page,
                    main_window, page, page_point, retype, shot)
from zel_e2e import check, run, wait_until


def denials(h, url):
    return sum(1 for line in h.history() if len(line) == 5 and line[3] == "<d>" and line[4] == url)


def answer_access_message(h, name):
    """Waits for the access message's window and its page's colour, and clicks its OK."""
    dialog = wait_until(lambda: next((w for w in h.windows()
                                      if w.name.startswith("Access refused")), None),
                        30, "the access message's window")
    x, y = dialog.x + dialog.width // 2, dialog.y + dialog.height // 2
    wait_until(lambda: shot(h, name).pixel(x, y + 20) == (255, 0, 255), 30,
               "the access message's page drawn")

    def gone():
        if not any(w.name.startswith("Access refused") for w in h.windows()):
            return True
        h.x11.click(x, y)
        return False
    wait_until(gone, 30, "the access message to go after a click on its OK")


def body(h):
    h.server.page("/home.html", page("Home", "#00ff00"))
    h.server.page("/allowed.html", page("Allowed", "#0000ff"))
    h.server.page("/denied.html", page("Denied", "#ff0000"))
    h.server.page("/search", page("Results", "#ffff00"))
    # The message's OK button fills its page: a click anywhere in the dialog is on it.
    access = h.write("access.html", page(
        "Access refused", "#ff00ff", "<button id='ButtonOK' style='position:fixed;left:0;top:0;"
        "width:100%;height:100%;background:#ff00ff'>OK</button>"))
    h.start("HomePage=%s\nTitle=Kiosk\nStartMaximized=TRUE\nShowNavigationBar=TRUE\n"
            "ShowAddressBar=TRUE\nSearchProviderURL=%s\n"
            "[Security]\nCheckURLAccess=TRUE\nWriteHistoryFile=TRUE\nLogDeniedAccess=TRUE\n"
            "ShowAccessDialog=TRUE\n"
            "[Files]\nCheckURLFile=%s\nHistoryFile=%s\nAccessMessageFile=%s\n"
            % (h.server.url("/home.html"), h.server.url("/search?q="),
               h.write("urls.txt", "-/denied\n-zelword\n+all\n"), h.path("history.txt"),
               access))
    caption(h, "Home - Kiosk")
    field = find_address_field(h)
    print("address field", field)

    # A click into the field, an allowed address, Enter.
    h.x11.click(field.x0 + 40, field.centre[1])
    address_selected(h, field)
    retype(h, h.server.url("/allowed.html"), enter=False)
    h.screenshot("typed-allowed.png")
    h.x11.key("Return")
    wait_until(lambda: h.server.requested("/allowed.html"), 30, "the typed allowed address")
    caption(h, "Allowed - Kiosk")
    wait_until(lambda: shot(h, "allowed.png").pixel(*page_point(h)) == (0, 0, 255), 30,
               "the allowed page on the screen")

    # Alt+D from the page, a denied address, Enter: the configured message shows and the
    # denial is logged.
    click_page(h)
    address_selected(h, field, (("d", ("Alt_L",)),), "Alt+D to select the address")
    denied = h.server.url("/denied.html")
    retype(h, denied, enter=False)
    h.screenshot("typed-denied.png")
    h.x11.key("Return")
    wait_until(lambda: denials(h, denied) >= 1, 30, "the denial of the typed address in the log")
    answer_access_message(h, "denied.png")

    # A search typed into the box reaches the provider as one query value.
    address_selected(h, field, (("d", ("Alt_L",)),), "Alt+D to select the address")
    retype(h, "c# tutorial & more")
    wait_until(lambda: h.server.requested("/search?q=c%23%20tutorial%20%26%20more"), 30,
               "the search as one query value; the server saw %r"
               % [p for p, _ in h.server.requests if p.startswith("/search")])
    caption(h, "Results - Kiosk")
    query = [p for p, _ in h.server.requests if p.startswith("/search")][-1].split("?", 1)[1]
    check(urllib.parse.parse_qs(query) == {"q": ["c# tutorial & more"]},
          "the provider read %r" % urllib.parse.parse_qs(query))

    # Ctrl+Enter: www.<word>.com, which the list denies (no name lookup needed).
    address_selected(h, field, (("d", ("Alt_L",)),), "Alt+D to select the address")
    retype(h, "zelword", modifiers=("Control_L",))
    wait_until(lambda: denials(h, "http://www.zelword.com/") >= 1, 30,
               "the completed address in the log")
    answer_access_message(h, "completed.png")

    # The drop-down: its arrow right of the field, the home page its first entry.
    homes = h.server.count("/home.html")
    field = find_address_field(h, "before-drop-down.png")
    entry = (field.x0 + 40, field.y1 + 9)
    covered = shot(h, "before-drop-down.png").pixel(*entry)
    h.x11.click(field.x1 + 8, field.centre[1])
    # The list opens over the page below the box; its first entry is the home page.
    wait_until(lambda: shot(h, "drop-down.png").pixel(*entry) != covered, 30,
               "the drop-down list")
    h.x11.click(*entry)
    wait_until(lambda: h.server.count("/home.html") > homes, 30, "the home page from the list")
    caption(h, "Home - Kiosk")

    # The page still takes keys after all of it, and the denied address never reached the
    # server (checked after that later event).
    keys_reach_page(h, "/home.html", "F5 in the page")
    check(not h.server.requested("/denied.html"), "the denied address reached the server")
    h.x11.close_window(main_window(h).id)
    check(h.wait_exit() == 0, "zel did not end cleanly")


run("address_box", body)
