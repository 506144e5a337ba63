# SPDX-License-Identifier: GPL-3.0-or-later
"""A clean terminal for every person: with ClearCacheOnClose, the inactivity action "home" leaves
nothing of the previous person for the next page to find (cookies, local and session storage,
IndexedDB, service workers, cache storage, the HTTP cache, HTTP authentication, back/forward
history), and no folder of the previous person's engine profile survives the action or a
restart of the program: neither the program's own folder nor the engine's default folder for the
profile's name, where the engine keeps the salt of the media-device identifiers pages see."""

import base64
import json
import os
import time

from zel_e2e import check, run, wait_until

# Looks for every kind of state a page can leave behind, reports what it found and asks the
# server where to go next.
CHECK = """<html><head><title>Check</title><script src="/cached.js"></script></head><body><script>
async function look() {
    const found = {};
    found.cookie = document.cookie;
    found.local = localStorage.getItem('who');
    found.session = sessionStorage.getItem('who');
    found.history = history.length;
    try {
        found.indexedDB = (await indexedDB.databases()).map(d => d.name);
    } catch (e) { found.indexedDB = 'error ' + e; }
    try {
        found.serviceWorkers = (await navigator.serviceWorker.getRegistrations()).length;
    } catch (e) { found.serviceWorkers = 'error ' + e; }
    try {
        found.caches = await caches.keys();
    } catch (e) { found.caches = 'error ' + e; }
    try {
        found.auth = (await fetch('/auth')).status;
    } catch (e) { found.auth = 'error ' + e; }
    return found;
}
look().then(async found => {
    await fetch('/report?page=check', { method: 'POST', body: JSON.stringify(found) });
    const next = await (await fetch('/next')).text();
    if (next === 'store')
        location.href = '/store';
});
</script></body></html>"""

# Leaves one of each kind behind, then reads it back (so that the test knows the kinds were
# really there before the action).
STORE = """<html><head><title>Store</title><script src="/cached.js"></script></head><body><script>
async function store() {
    document.cookie = 'who=alice; max-age=3600';
    localStorage.setItem('who', 'alice');
    sessionStorage.setItem('who', 'alice');
    await new Promise((resolve, reject) => {
        const open = indexedDB.open('people', 1);
        open.onupgradeneeded = () => open.result.createObjectStore('names');
        open.onsuccess = () => {
            const tx = open.result.transaction('names', 'readwrite');
            tx.objectStore('names').put('alice', 1);
            tx.oncomplete = resolve;
            tx.onerror = reject;
        };
        open.onerror = reject;
    });
    await navigator.serviceWorker.register('/sw.js');
    await navigator.serviceWorker.ready;
    await (await caches.open('mine')).put('/private', new Response('alice'));
    await new Promise(resolve => {
        const xhr = new XMLHttpRequest();
        xhr.open('GET', '/auth', true, 'alice', 'secret');
        xhr.onloadend = resolve;
        xhr.send();
    });
}
store().then(() => look(), e => ({ error: String(e) })).then(found =>
    fetch('/report?page=store', { method: 'POST', body: JSON.stringify(found) }));
async function look() {
    return {
        cookie: document.cookie,
        local: localStorage.getItem('who'),
        session: sessionStorage.getItem('who'),
        indexedDB: (await indexedDB.databases()).map(d => d.name),
        serviceWorkers: (await navigator.serviceWorker.getRegistrations()).length,
        caches: await caches.keys(),
        auth: (await fetch('/auth')).status,
    };
}
</script></body></html>"""


ALICE = "Basic " + base64.b64encode(b"alice:secret").decode()


def serve(h):
    reports = []
    checks = {"count": 0}

    def report(request):
        page = request.path.split("page=", 1)[1]
        reports.append((page, json.loads(request.body)))
        return 204, {}, ""

    def next_page(request):
        checks["count"] += 1
        return 200, {"Content-Type": "text/plain"}, "store" if checks["count"] == 1 else "stay"

    def auth(request):
        if request.headers.get("Authorization") == ALICE:
            return 200, {}, "<html>in</html>"
        return 401, {"WWW-Authenticate": 'Basic realm="people"'}, "<html>who?</html>"

    h.server.page("/check", CHECK)
    h.server.page("/store", STORE, headers={"Set-Cookie": "server=alice; Max-Age=3600"})
    h.server.page("/cached.js", "var cached = 1;", headers={
        "Content-Type": "text/javascript", "Cache-Control": "max-age=3600"})
    h.server.page("/sw.js", "self.addEventListener('install', () => self.skipWaiting());",
                  headers={"Content-Type": "text/javascript"})
    h.server.route("/report", report)
    h.server.route("/next", next_page)
    h.server.route("/auth", auth)
    return reports


def of(reports, page):
    return [found for name, found in list(reports) if name == page]


def body(h):
    reports = serve(h)
    cache = h.path("cache")
    ini = ("HomePage=%s\n"
           "[Security]\nClearCacheOnClose=TRUE\n"
           "[Files]\nCacheFolder=%s\n"
           # The countdown starts with the second page of the view (the store page) and runs
           # out a few seconds after it without input.
           "[Inactivity]\nInactivityTimer=TRUE\nInactivitySeconds=6\nInactivityAction=home\n"
           "InactivityShowDialog=FALSE\n" % (h.server.url("/check"), cache))
    # The engine's default folders for the profiles' names (the program's name is "ZEL").
    defaults = os.path.join(h.dir, "data", "ZEL", "QtWebEngine")
    os.makedirs(os.path.join(defaults, "profile-1"))
    with open(os.path.join(defaults, "profile-1", "left-behind"), "w") as f:
        f.write("an earlier run's salt")
    h.start(ini)

    wait_until(lambda: of(reports, "store"), 60, "the store page's report")
    stored = of(reports, "store")[0]
    check("error" not in stored, "the store page failed: %r" % stored)
    check("who=alice" in stored["cookie"] and "server=alice" in stored["cookie"],
          "stored cookie: %r" % stored)
    check(stored["local"] == "alice" and stored["session"] == "alice", "stored: %r" % stored)
    check(stored["indexedDB"] == ["people"], "stored: %r" % stored)
    check(stored["serviceWorkers"] == 1 and stored["caches"] == ["mine"], "stored: %r" % stored)
    check(stored["auth"] == 200, "the credentials were not kept: %r" % stored)
    check(h.server.count("/cached.js") == 1, "the script was not cached")
    check(os.path.isdir(os.path.join(cache, "profile-1")), "no profile folder in the cache")
    check(os.path.isdir(os.path.join(defaults, "profile-1")), "no default folder for profile-1")
    check(not os.path.exists(os.path.join(defaults, "profile-1", "left-behind")),
          "the first person got an earlier run's engine folder")

    # The action comes by itself; the next person's page reports what it finds.
    wait_until(lambda: len(of(reports, "check")) >= 2, 60, "the check after the home action")
    found = of(reports, "check")[1]
    check(found["cookie"] == "", "cookies survived: %r" % found)
    check(found["local"] is None and found["session"] is None, "storage survived: %r" % found)
    check(found["indexedDB"] == [], "IndexedDB survived: %r" % found)
    check(found["serviceWorkers"] == 0, "a service worker survived: %r" % found)
    check(found["caches"] == [], "cache storage survived: %r" % found)
    check(found["auth"] != 200, "the credentials survived: %r" % found)
    check(found["history"] == 1, "Back reaches the previous pages: %r" % found)
    check(h.server.count("/cached.js") == 2, "the HTTP cache survived")
    cookies = h.server.header_of("/check", "Cookie")
    check(len(cookies) == 2 and cookies[1] is None, "the server's cookie survived: %r" % cookies)
    auths = h.server.header_of("/auth", "Authorization")
    check(auths[-1] != ALICE, "credentials were sent after the action: %r" % auths)

    # The previous person's folder goes once the engine has let go of it.
    wait_until(lambda: not os.path.exists(os.path.join(cache, "profile-1")), 30,
               "the previous profile's folder to go")
    check(os.path.isdir(os.path.join(cache, "profile-2")), "no folder for the next person")
    wait_until(lambda: not os.path.exists(os.path.join(defaults, "profile-1")), 30,
               "the previous profile's default folder to go")

    # A crash leaves the folder behind; the next start removes it before any page loads.
    h.stop()
    leftover = os.path.join(cache, "profile-2")
    with open(os.path.join(leftover, "left-behind"), "w") as f:
        f.write("alice")
    h.start(ini)
    wait_until(lambda: len(of(reports, "check")) >= 3, 60, "the first page after the restart")
    check(not os.path.exists(leftover), "a profile of the previous run survived the restart")
    after = of(reports, "check")[2]
    check(after["local"] is None and after["indexedDB"] == [], "state survived: %r" % after)


if __name__ == "__main__":
    run("clean_terminal", body)
