# SPDX-License-Identifier: GPL-3.0-or-later
"""A page that opens windows in a loop cannot exhaust the terminal: fifty window.open calls from
one key press give at most [Browser] MaxTabsPerWindow tabs (20 unless configured), and the
browser keeps running."""

from zel_e2e import check, retry_until, run, wait_until


def popups(h):
    return {p for p, _ in list(h.server.requests) if p.startswith("/popup")}


# Each window.open of the flood either gets a window, whose page the opener can read once it
# has loaded, or is refused, and its window is closed. Once every one of the fifty has come to
# one of those ends, the page reports how many loaded: nothing is left on the way.
FLOOD = """<html><head><title>Flood</title></head><body
    onkeydown="flood()">press a key
<script>
let opened = null;
function flood() {
    if (opened)
        return;
    opened = [];
    for (let i = 0; i < 50; ++i)
        opened.push(window.open('/popup?' + i));
    const settled = () => {
        let loaded = 0;
        for (const w of opened) {
            if (!w || w.closed)
                continue;
            try {
                if (w.document.readyState != 'complete' || w.location.pathname != '/popup')
                    return;
            } catch (e) {
                return;
            }
            ++loaded;
        }
        document.title = 'Settled ' + loaded;
        new Image().src = '/settled?' + loaded;
        clearInterval(timer);
    };
    const timer = setInterval(settled, 100);
}
</script></body></html>"""


def body(h):
    h.server.page("/flood.html", FLOOD)
    h.server.page("/popup", "<html><head><title>Popup</title></head><body>popup</body></html>")
    h.start("HomePage=%s\nTitle=Kiosk\n" % h.server.url("/flood.html"))
    wait_until(lambda: h.main_window().name == "Flood - Kiosk", 30, "the first page")
    h.focus_on("Flood")

    # A key is a person's gesture: the page may open windows from its handler.
    retry_until(lambda: h.x11.key("q"), lambda: popups(h), 30, "the pop-ups")
    # The window holds at most twenty tabs: the page and nineteen pop-ups.
    settled = wait_until(
        lambda: next((p for p, _ in list(h.server.requests) if p.startswith("/settled?")), None),
        60, "every pop-up to load or to be refused")
    check(h.running(), "the browser ended under the flood")
    check(settled == "/settled?19", "pop-ups the page could reach: %s" % settled)
    check(len(popups(h)) == 19, "pop-ups loaded: %d" % len(popups(h)))


run("popup_flood", body)
