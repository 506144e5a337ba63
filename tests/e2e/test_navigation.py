# SPDX-License-Identifier: GPL-3.0-or-later
"""Links and frames through the access decision: an allowed link, a denied link redirected
without the server ever seeing it, a denied iframe that loads once only main frames are
checked, and the history lines of each."""

from zel_e2e import check, run, wait_until


def pages(server):
    # Each page follows its link by itself once loaded, as a click would.
    server.page("/start.html", """<html><head><title>Start</title></head><body>
        <a id="go" href="/allowed.html">allowed</a>
        <script>window.onload = () => document.getElementById('go').click();</script>
        </body></html>""")
    server.page("/allowed.html", """<html><head><title>Allowed</title></head><body>
        <a id="go" href="/denied.html">denied</a>
        <script>window.onload = () => document.getElementById('go').click();</script>
        </body></html>""")
    server.page("/denied.html", "<html><head><title>Denied</title></head></html>")
    server.page("/redirected.html", """<html><head><title>Redirected</title></head><body>
        <iframe src="/inner.html"></iframe><p>redirect target</p></body></html>""")
    server.page("/inner.html", "<html><body>inner</body></html>")


def ini(h, extra=""):
    return ("HomePage=%s\n"
            "[Security]\nCheckURLAccess=TRUE\nWriteHistoryFile=TRUE\nTrackURL=TRUE\n"
            "LogDeniedAccess=TRUE\nAccessURLRedirect=%s\n%s"
            "[Files]\nCheckURLFile=%s\nHistoryFile=%s\n"
            % (h.server.url("/start.html"), h.server.url("/redirected.html"), extra,
               h.write("urls.txt", "; the test's list\n-/denied\n-/inner\n+all\n"),
               h.path("history.txt")))


def body(h):
    pages(h.server)
    url = h.server.url

    h.start(ini(h))
    wait_until(lambda: h.history_has("<t>", url("/redirected.html")), what="the redirect")
    wait_until(lambda: h.history_has("<t>", url("/inner.html")), what="the iframe's check")
    # The allowed link was followed; the denied one never reached the server.
    check(h.server.requested("/allowed.html"), "the allowed page was not loaded")
    check(not h.server.requested("/denied.html"), "the denied page reached the server")
    check(h.history_has("<t>", url("/start.html")), "no <t> line for the first page")
    check(h.history_has("<t>", url("/allowed.html")), "no <t> line for the allowed link")
    check(h.history_has("<t>", url("/denied.html")), "no <t> line for the denied link")
    check(h.history_has("<d>", url("/denied.html")), "no <d> line for the denied link")
    check(h.history_has("<d>", url("/inner.html")), "no <d> line for the denied iframe")
    check(all(line[0] == "E2E" for line in h.history()), "a line without the station name")
    check(not h.server.requested("/inner.html"), "the denied iframe was loaded")
    # Denials inside a page that loaded never close the window.
    window = h.main_window()
    check(h.running(), "zel ended")
    wait_until(lambda: "Redirected" in h.main_window().name, what="the redirect's caption")

    h.x11.close_window(window.id)
    check(h.wait_exit() == 0, "zel did not end cleanly")

    # The same page with only main frames checked: the iframe loads, unchecked and unlogged.
    h.server.requests.clear()
    h.write("history.txt", "")
    h.start(ini(h, "CheckURLMainFrameOnly=TRUE\n"))
    wait_until(lambda: h.server.requested("/inner.html"), what="the iframe")
    check(not h.history_has("<t>", url("/inner.html")), "a sub-frame was tracked")
    check(not h.server.requested("/denied.html"), "the denied page reached the server")
    h.x11.close_window(h.main_window().id)
    check(h.wait_exit() == 0, "zel did not end cleanly")


run("navigation", body)
