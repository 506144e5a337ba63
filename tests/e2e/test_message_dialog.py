# SPDX-License-Identifier: GPL-3.0-or-later
"""The administrator's pages in the HTML message dialog: a denial shows the access page with
the denied address in its "url" element and the dialog ends by itself after DialogSeconds;
ShowDenyDialogOncePerSession shows it once per view; AllowBrowseOnDeny lets the page load
after the dialog; ConfirmClose asks through the configured page."""

import re
import time
import urllib.parse

from zel_e2e import check, run, wait_until

COUNTDOWN = re.compile(r"^Access Denied - 00:0[0-3]$")


def pages(h):
    # The home page tries the denied address twice, as two clicks a few seconds apart would.
    h.server.page("/home.html", """<html><head><title>Home</title></head><body><script>
        setTimeout(() => { location.href = '/denied.html'; }, 300);
        setTimeout(() => { location.href = '/denied.html'; }, 6000);
        </script></body></html>""")
    h.server.page("/denied.html", "<html><head><title>Denied</title></head></html>")
    # The access page reports what its "url" element shows once the dialog has filled it.
    access = """<html><head><title>Access Denied</title></head><body>
        <p>This address is not allowed: <span id="url"></span></p>
        <script>
        (function poll() {
            var text = document.getElementById('url').textContent;
            if (text) {
                new Image().src = '%s/seen?u=' + encodeURIComponent(text);
                return;
            }
            setTimeout(poll, 100);
        })();
        </script></body></html>""" % h.server.base
    h.server.page("/access.html", access)
    return h.write("access.html", access)


def ini(h, access, extra=""):
    return ("HomePage=%s\n"
            "[Security]\nCheckURLAccess=TRUE\nWriteHistoryFile=TRUE\nLogDeniedAccess=TRUE\n%s"
            "[Dialogs]\nDialogSeconds=2\n"
            "[Files]\nCheckURLFile=%s\nHistoryFile=%s\nAccessMessageFile=%s\n"
            % (h.server.url("/home.html"), extra,
               h.write("urls.txt", "-/denied\n+all\n"), h.path("history.txt"), access))


def seen(h):
    """The addresses the access page found in its "url" element, in order."""
    out = []
    for path, _ in list(h.server.requests):
        if path.startswith("/seen?"):
            out.append(urllib.parse.parse_qs(path.split("?", 1)[1]).get("u", [""])[0])
    return out


def denials(h, url):
    return sum(1 for line in h.history() if len(line) == 5 and line[3] == "<d>" and line[4] == url)


def dialog(h):
    return next((w for w in h.windows() if w.name.startswith("Access Denied")), None)


def focused(h):
    """How often the confirmation page's button has had the focus."""
    return sum(1 for p, _ in list(h.server.requests) if p.startswith("/focused?"))


def reset(h):
    h.stop()
    h.server.requests.clear()
    open(h.path("history.txt"), "w").close()


def body(h):
    access = pages(h)
    denied = h.server.url("/denied.html")

    # Every denial shows the page; each one ends by itself after DialogSeconds.
    h.start(ini(h, access))
    window = wait_until(lambda: dialog(h), what="the access dialog")
    opened = time.monotonic()
    titles = set()

    def gone():
        w = dialog(h)
        if w:
            titles.add(w.name)
        return w is None

    wait_until(lambda: seen(h) == [denied], what="the denied address in the url element")
    wait_until(gone, timeout=15, what="the dialog to end by itself")
    lasted = time.monotonic() - opened
    check(1.5 < lasted < 8, "the dialog lasted %.1f s" % lasted)
    check(any(COUNTDOWN.match(t) for t in titles), "no countdown caption: %r" % titles)
    check(window.width > 0 and h.running(), "the browser went with the dialog")
    check(denials(h, denied) >= 1, "no <d> line for the denial")
    wait_until(lambda: len(seen(h)) == 2 and denials(h, denied) == 2, timeout=20,
               what="the second denial's dialog")
    names = [w.name for w in h.windows()]
    check(any("Home" in n for n in names) and not any(n.startswith("Denied") for n in names),
          "the denied page replaced the home page: %r" % names)
    reset(h)

    # Once per view: the second denial in the same tab is logged but shows nothing.
    h.start(ini(h, access, "ShowDenyDialogOncePerSession=TRUE\n"))
    wait_until(lambda: denials(h, denied) == 2, timeout=25, what="both denials")
    # The reload comes after what the second denial does: a dialog would be open by then.
    loads = h.server.count("/home.html")
    h.x11.key("F5")
    wait_until(lambda: h.server.count("/home.html") > loads, what="the reload after the denials")
    check(dialog(h) is None and seen(h) == [denied], "the page was shown %d times" % len(seen(h)))
    reset(h)

    # AllowBrowseOnDeny: the page (here an address with the denied URL put in) is shown, and
    # the denied page loads anyway.
    h.start(ini(h, h.server.url("/access.html") + "?from=[URL]", "AllowBrowseOnDeny=TRUE\n"))
    wait_until(lambda: any(p.startswith("/access.html?from=") for p, _ in h.server.requests),
               what="the access page")
    asked = next(p for p, _ in h.server.requests if p.startswith("/access.html?from="))
    check(urllib.parse.unquote(asked.split("=", 1)[1]) == denied, "[URL] became %r" % asked)
    wait_until(lambda: seen(h)[:1] == [denied], what="the url element")
    wait_until(lambda: any(w.name.startswith("Denied") for w in h.windows()), timeout=20,
               what="the denied page to load")
    check(h.server.requested("/denied.html"), "the server never saw the denied page")
    reset(h)

    # ConfirmClose through the administrator's page: OK keeps the window, Esc closes it.
    confirm = h.write("confirm.html", """<html><head><title>Confirm</title></head><body>
        <p>End the session?</p>
        <button id="ButtonOK" autofocus
            onfocus="new Image().src = '%s/focused?' + Date.now()">Keep browsing</button>
        <button id="ButtonCancel">End</button></body></html>""" % h.server.base)
    h.server.page("/quiet.html", "<html><head><title>Quiet</title></head></html>")
    h.start("HomePage=%s\nConfirmClose=TRUE\n[Dialogs]\nDialogSeconds=60\n"
            "[Files]\nConfirmCloseMessageFile=%s\n" % (h.server.url("/quiet.html"), confirm))
    main = wait_until(lambda: next((w for w in h.windows() if "Quiet" in w.name), None),
                      what="the home page")
    h.x11.close_window(main.id)
    wait_until(lambda: any(w.name.startswith("Confirm - 00:") for w in h.windows()),
               what="the confirmation page")
    # Keys typed before the page has the keyboard and its button the focus go nowhere.
    h.focus_on("Confirm")
    wait_until(lambda: focused(h) > 0, what="the focus on the confirmation's button")
    h.x11.key("Return")
    wait_until(lambda: not any(w.name.startswith("Confirm") for w in h.windows()),
               what="the confirmation to go")

    # A second request asks again, unless OK closed the window after all.
    focus_before = focused(h)
    h.x11.close_window(main.id)
    wait_until(lambda: any(w.name.startswith("Confirm - 00:") for w in h.windows())
               or not h.running(), what="the confirmation page again")
    check(h.running(), "OK on the confirmation page did not keep the window")
    h.focus_on("Confirm")
    wait_until(lambda: focused(h) > focus_before, what="the focus on the second confirmation's button")
    h.x11.key("Escape")
    check(h.wait_exit() == 0, "Esc on the confirmation page did not close the browser")


run("message_dialog", body)
