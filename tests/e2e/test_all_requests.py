# SPDX-License-Identifier: GPL-3.0-or-later
"""[Security] CheckURLAllRequests: with it on, a host the URL list denies sees none of the
page's own requests (image, fetch, XHR), and each refused request has its "<rq>" line; with it
off, the list covers navigations only, as always."""

from zel_e2e import check, run, wait_until


def body(h):
    port = h.server.httpd.server_address[1]
    # The page is on 127.0.0.1; "localhost" is the same server under a name the list denies.
    other = "http://localhost:%d" % port
    for path in ("/image.png", "/fetch.txt", "/xhr.txt", "/own.png"):
        h.server.page(path, "x")
    h.server.page("/page.html",
                  "<html><head><title>Page</title></head><body>"
                  "<img src='%s/image.png'>"
                  "<script>fetch('%s/fetch.txt').catch(() => {});"
                  "var x = new XMLHttpRequest(); x.open('GET', '%s/xhr.txt'); x.send();"
                  "setTimeout(() => { var i = new Image(); i.src = '/own.png'; }, 500);"
                  "</script></body></html>" % (other, other, other))
    urls = h.write("urls.txt", "-localhost\n+all\n")

    for checked in (True, False):
        h.server.requests.clear()
        open(h.path("history.txt"), "w").close()
        h.start("HomePage=%s\n[Security]\nCheckURLAccess=TRUE\nLogAccess=TRUE\n"
                "WriteHistoryFile=TRUE\nCheckURLAllRequests=%s\n"
                "[Files]\nCheckURLFile=%s\nHistoryFile=%s\n"
                % (h.server.url("/page.html"), "TRUE" if checked else "FALSE", urls,
                   h.path("history.txt")))
        # The page's own late image comes after the others were asked for.
        wait_until(lambda: h.server.requested("/own.png"), 30, "the page's own image")
        for path in ("/image.png", "/fetch.txt", "/xhr.txt"):
            check(h.server.requested(path) == (not checked),
                  "%s requested: %r (check %s)" % (path, h.server.requested(path), checked))
        refused = [line for line in h.history() if line[3] == "<rq>"]
        check((len(refused) == 3) == checked, "<rq> lines: %r" % refused)
        h.x11.close_window(h.main_window().id)
        check(h.wait_exit() == 0, "zel did not end cleanly")


run("all_requests", body)
