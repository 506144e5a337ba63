# SPDX-License-Identifier: GPL-3.0-or-later
"""IE tabs in the real program: a home page on the open-in-IE list opens the first tab as an IE
tab whose requests carry the station tag; an address off the list that the IE page goes to
opens in a Chromium tab, whose requests never carry it."""

from zel_e2e import check, run, wait_until


def body(h):
    h.server.page("/ie/start.html",
                  "<html><head><title>Intranet</title></head><body>"
                  "<script>setTimeout(function () { location.href = '/plain.html'; }, 300);"
                  "</script></body></html>")
    h.server.page("/plain.html", "<html><head><title>Plain</title></head></html>")

    h.start("HomePage=%s\nCheckOpenIE=TRUE\nCheckOpenCEF=TRUE\nAddStationToUserAgent=TRUE\n"
            "[Files]\nCheckOpenIEFile=%s\n"
            % (h.server.url("/ie/start.html"), h.write("openie.txt", "+/ie/\n")))

    wait_until(lambda: h.server.requested("/ie/start.html"), what="the IE home page")
    ie_agent = [a for p, a in list(h.server.requests) if p == "/ie/start.html"][0]
    check(ie_agent.endswith(" ZEL:E2E;"), "the IE tab's agent lacks the station tag: %r" % ie_agent)

    # The IE page's own navigation to an address off the list goes to a Chromium tab.
    wait_until(lambda: h.server.requested("/plain.html"), what="the Chromium tab's page")
    chromium_agent = [a for p, a in list(h.server.requests) if p == "/plain.html"][0]
    check("ZEL:" not in chromium_agent, "a Chromium tab carries the tag: %r" % chromium_agent)
    check(h.server.count("/ie/start.html") == 1, "the IE page was loaded again")
    wait_until(lambda: "Plain" in h.main_window().name, what="the new Chromium tab's caption")
    check(h.running(), "zel ended")

    h.x11.close_window(h.main_window().id)
    check(h.wait_exit() == 0, "zel did not end cleanly")


run("ie_tabs", body)
