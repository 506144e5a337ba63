# SPDX-License-Identifier: GPL-3.0-or-later
"""Clean-terminal benchmark: CYCLES times "load a page that stores state, run the home action"
in the program's session with [Security] ClearCacheOnClose, against a minimal Qt WebEngine
program that starts over with a fresh off-the-record profile and page, measured interleaved in
one run.

The two sides (bench/reset/reset_bench, modes "zel" and "minimal") run side by side for the
whole run and take turns, one cycle each, the first one changing from cycle to cycle. Per cycle:
  zel      the tab loads /store, which leaves cookies (its own and the server's), local and
           session storage, an IndexedDB database, a service worker, cache storage, an HTTP
           cache entry (/cached.js) and HTTP basic credentials behind and checks they are there;
           then the home action runs (ui::goHomeAction). Time: from the start of the action to
           the main-frame load end of the new home tab.
  minimal  a new off-the-record QWebEngineProfile and QWebEnginePage in the one shown view, the
           previous page deleted and the previous profile after it, /home loaded. Time: from the
           start of the cycle to loadFinished.
After each cycle, the summed PSS of the side's process tree (the program and its engine
processes, found through /proc/PID/task/*/children) is read from /proc/PID/smaps_rollup, with
its private part (Private_Clean + Private_Dirty). The PSS of shared library pages falls and rises
as other processes on the machine map the same libraries (other engine programs built or tested
beside the benchmark); the private part does not, and the report counts those other processes.

Both sides get the same display (a private Xvfb 1280x800x24 and QT_QPA_PLATFORM=xcb, or
QT_QPA_PLATFORM=offscreen with --offscreen), QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu and
QT_QUICK_BACKEND=software (zel's own choice with DisableGPURendering), a private HOME, TMPDIR and
XDG folders; as root the engine's sandbox is off for both (applySandboxRule). The pages come
from HTTP servers on 127.0.0.1 inside this script, one per side.

Two knobs tell where memory goes: --ram-cache gives the program off-the-record profiles as
the minimal program has; --minimal-stores has the minimal program's page store the same state
before each cycle (not measured).

Goals: the zel tree's PSS grows less than 5 % from cycle 10 to the last cycle; the median reset
takes at most 1.5 times the median minimal fresh-profile load.

Run through bench/reset/run.sh, which builds the program (Release, build-bench/).
"""

import argparse
import http.server
import json
import math
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "startup"))
from startup_bench import Display  # noqa: E402  (the start-up benchmark's private Xvfb)


class BenchError(Exception):
    pass


# --- the pages ---------------------------------------------------------------------------------

HOME = "<html><head><title>Home</title></head><body><p>Welcome.</p></body></html>"

# Leaves one of each kind of state behind, reads it back and says in its title whether every
# kind was really there.
STORE = """<html><head><title>Store</title><script src="/cached.js"></script></head><body><script>
// ?kinds=cookie,local,... stores only those kinds (default: all).
const kinds = new URLSearchParams(location.search).get('kinds') || 'all';
const has = kind => kinds === 'all' || kinds.split(',').includes(kind);
async function store() {
    if (has('cookie'))
        document.cookie = 'who=alice; max-age=3600';
    if (has('local'))
        localStorage.setItem('who', 'alice');
    if (has('session'))
        sessionStorage.setItem('who', 'alice');
    if (has('indexeddb')) {
        await new Promise((resolve, reject) => {
            const open = indexedDB.open('people', 1);
            open.onupgradeneeded = () => open.result.createObjectStore('names');
            open.onsuccess = () => {
                const tx = open.result.transaction('names', 'readwrite');
                tx.objectStore('names').put('alice', 1);
                tx.oncomplete = () => { open.result.close(); resolve(); };
                tx.onerror = reject;
            };
            open.onerror = reject;
        });
    }
    if (has('serviceworker')) {
        await navigator.serviceWorker.register('/sw.js');
        await navigator.serviceWorker.ready;
    }
    if (has('caches'))
        await (await caches.open('mine')).put('/private', new Response('alice'));
    if (has('auth')) {
        await new Promise(resolve => {
            const xhr = new XMLHttpRequest();
            xhr.open('GET', '/auth', true, 'alice', 'secret');
            xhr.onloadend = resolve;
            xhr.send();
        });
    }
}
async function look() {
    return {
        cookie: document.cookie,
        local: localStorage.getItem('who'),
        session: sessionStorage.getItem('who'),
        indexedDB: (await indexedDB.databases()).map(d => d.name),
        serviceWorkers: (await navigator.serviceWorker.getRegistrations()).length,
        caches: await caches.keys(),
        auth: has('auth') ? (await fetch('/auth')).status : 0,
    };
}
store().then(look).then(found => {
    const all = (!has('cookie') || found.cookie.includes('who=alice')
                                   && found.cookie.includes('server=alice'))
        && (!has('local') || found.local === 'alice')
        && (!has('session') || found.session === 'alice')
        && (!has('indexeddb') || found.indexedDB.includes('people'))
        && (!has('serviceworker') || found.serviceWorkers === 1)
        && (!has('caches') || found.caches.includes('mine'))
        && (!has('auth') || found.auth === 200);
    document.title = all ? 'stored' : 'failed ' + JSON.stringify(found);
}, e => { document.title = 'failed ' + e; });
</script></body></html>"""

ALICE = "Basic YWxpY2U6c2VjcmV0"  # alice:secret


class Pages(http.server.BaseHTTPRequestHandler):
    counts = None  # a dict of requests per path, one per server
    lock = threading.Lock()

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        with Pages.lock:
            self.counts[path] = self.counts.get(path, 0) + 1
        headers = {"Content-Type": "text/html"}
        status = 200
        if path == "/home":
            body = HOME
        elif path == "/store":
            body = STORE
            headers["Set-Cookie"] = "server=alice; Max-Age=3600"
        elif path == "/cached.js":
            body = "var cached = 1;"
            headers = {"Content-Type": "text/javascript", "Cache-Control": "max-age=3600"}
        elif path == "/sw.js":
            body = "self.addEventListener('install', () => self.skipWaiting());"
            headers = {"Content-Type": "text/javascript"}
        elif path == "/auth":
            if self.headers.get("Authorization") == ALICE:
                body = "<html>in</html>"
            else:
                status, body = 401, "<html>who?</html>"
                headers["WWW-Authenticate"] = 'Basic realm="people"'
        else:
            status, body = 404, "<html>no</html>"
        data = body.encode()
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        try:
            self.wfile.write(data)
        except ConnectionError:
            pass  # the engine let go of a request whose page is gone

    def log_message(self, *args):
        pass


# --- the process tree --------------------------------------------------------------------------

def process_tree(root):
    """The root and its descendants, through /proc/PID/task/TID/children."""
    tree = [root]
    i = 0
    while i < len(tree):
        pid = tree[i]
        i += 1
        try:
            tasks = os.listdir("/proc/%d/task" % pid)
        except OSError:
            continue
        for tid in tasks:
            try:
                with open("/proc/%d/task/%s/children" % (pid, tid)) as f:
                    tree.extend(int(c) for c in f.read().split() if int(c) not in tree)
            except OSError:
                pass
    return tree


def memory_kib(pid):
    """(PSS, private) of a process in KiB, or None when it is gone. The private part (pages no
    other process maps) does not change when processes outside the tree map the same libraries,
    as other engine programs on a shared machine do; the PSS does."""
    pss = private = 0
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    pss = int(line.split()[1])
                elif line.startswith(("Private_Clean:", "Private_Dirty:")):
                    private += int(line.split()[1])
    except OSError:
        return None
    return pss, private


def engine_users(exclude):
    """Processes outside exclude that map the engine's library (they share its pages, and so
    lower the PSS of the trees measured)."""
    users = 0
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) in exclude:
            continue
        try:
            with open("/proc/%s/maps" % name) as f:
                if "libQt6WebEngineCore" in f.read():
                    users += 1
        except OSError:
            pass
    return users


def engine_type(pid):
    """The --type= of an engine process, "" for another process, None when it is gone."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            words = b" ".join(f.read().split(b"\0")).decode("utf-8", "replace").split()
    except OSError:
        return None
    return next((w[len("--type="):] for w in words if w.startswith("--type=")), "")


def parent_of(pid):
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            text = f.read().decode("ascii", "replace")
        return int(text[text.rindex(")") + 2:].split()[1])
    except (OSError, ValueError):
        return None


def kind_of(pid, root):
    """browser (the program), zygote, or what a zygote forked (renderers and utilities keep the
    zygote's command line)."""
    if pid == root:
        return "browser"
    kind = engine_type(pid)
    if kind == "zygote" and engine_type(parent_of(pid) or 0) == "zygote":
        return "zygote-child"
    return kind or "other"


def sample(root):
    """{"pss": KiB, "private": KiB, "pids": [...], "kinds": {kind: [PSS, private, processes]}}"""
    result = {"pss": 0, "private": 0, "pids": [], "kinds": {}}
    for pid in process_tree(root):
        memory = memory_kib(pid)
        if memory is None:
            continue
        result["pids"].append(pid)
        result["pss"] += memory[0]
        result["private"] += memory[1]
        kind = result["kinds"].setdefault(kind_of(pid, root), [0, 0, 0])
        kind[0] += memory[0]
        kind[1] += memory[1]
        kind[2] += 1
    return result


def kill_tree(root):
    for pid in reversed(process_tree(root)):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


# --- one side ----------------------------------------------------------------------------------

class Side:
    def __init__(self, name, command, env, work):
        self.name = name
        self.stderr_path = os.path.join(work, name + "-stderr.txt")
        self.stderr = open(self.stderr_path, "wb")
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=self.stderr,
                                        start_new_session=True)
        self.buffer = b""
        self.times = []
        self.samples = []

    def said(self):
        with open(self.stderr_path, "rb") as f:
            lines = f.read().decode("utf-8", "replace").splitlines()[-15:]
        return "\n  ".join(lines)

    def line(self, timeout):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise BenchError("%s: no answer within %.0f s" % (self.name, timeout))
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 4096)
                if not chunk:
                    raise BenchError("%s ended (status %s); its stderr ended with:\n  %s"
                                     % (self.name, self.process.wait(), self.said()))
                self.buffer += chunk
        text, self.buffer = self.buffer.split(b"\n", 1)
        text = text.decode("utf-8", "replace")
        if text.startswith("error "):
            raise BenchError("%s: %s; its stderr ended with:\n  %s"
                             % (self.name, text[6:], self.said()))
        return text

    def ready(self, timeout):
        text = self.line(timeout)
        if text != "ready":
            raise BenchError("%s said %r instead of ready" % (self.name, text))

    def cycle(self, timeout):
        self.process.stdin.write(b"cycle\n")
        self.process.stdin.flush()
        text = self.line(timeout)
        if not text.startswith("cycle "):
            raise BenchError("%s said %r" % (self.name, text))
        self.times.append(float(text.split()[1]))
        self.samples.append(sample(self.process.pid))

    def close(self):
        try:
            self.process.stdin.close()
            self.process.wait(timeout=30)
        except (OSError, subprocess.TimeoutExpired):
            pass
        if self.process.poll() is None:
            kill_tree(self.process.pid)
            self.process.wait()
        self.process.stdout.close()
        self.stderr.close()


# --- report ------------------------------------------------------------------------------------

def percentile(values, p):
    ordered = sorted(values)
    return ordered[max(0, math.ceil(p / 100.0 * len(ordered)) - 1)]


def goal(ok):
    return "yes" if ok else "NO"


def report(zel, minimal, first, others, out):
    n = len(zel.times)
    result = {"cycles": n}
    for side in (zel, minimal):
        out.write("%-8s time  median %7.1f ms  p95 %7.1f ms  min %7.1f  max %7.1f\n"
                  % (side.name, statistics.median(side.times), percentile(side.times, 95),
                     min(side.times), max(side.times)))
        result[side.name] = {"median_ms": statistics.median(side.times),
                             "p95_ms": percentile(side.times, 95),
                             "times_ms": side.times,
                             "pss_kib": [s["pss"] for s in side.samples],
                             "private_kib": [s["private"] for s in side.samples]}
    ratio = statistics.median(zel.times) / statistics.median(minimal.times)
    ratio95 = percentile(zel.times, 95) / percentile(minimal.times, 95)
    out.write("reset / minimal: median %.2fx, p95 %.2fx   goal <= 1.5x: %s\n"
              % (ratio, ratio95, goal(ratio <= 1.5)))
    result["ratio_median"], result["ratio_p95"] = ratio, ratio95

    if n < first:
        out.write("(fewer than %d cycles: no growth figures)\n" % first)
        return result
    for side in (zel, minimal):
        a, b = side.samples[first - 1], side.samples[-1]
        for key, label in (("pss", "PSS"), ("private", "private")):
            growth = (b[key] - a[key]) * 100.0 / a[key]
            # The same over ten cycles at each end, against the noise of a single sample.
            early = statistics.median(s[key] for s in side.samples[max(0, first - 5):first + 5])
            late = statistics.median(s[key] for s in side.samples[-10:])
            out.write("%-8s %-7s cycle %d %6.1f MiB, cycle %d %6.1f MiB: %+5.1f %%"
                      "   (medians of 10 cycles: %+5.1f %%)%s\n"
                      % (side.name, label, first, a[key] / 1024.0, n, b[key] / 1024.0, growth,
                         (late - early) * 100.0 / early,
                         "   goal < 5 %%: %s" % goal(growth < 5)
                         if side is zel and key == "pss" else ""))
            result[side.name][key + "_growth_percent"] = growth
        for kind in sorted(set(a["kinds"]) | set(b["kinds"])):
            ka, kb = a["kinds"].get(kind, (0, 0, 0)), b["kinds"].get(kind, (0, 0, 0))
            out.write("    %-8s %-14s PSS %6.1f -> %6.1f MiB, private %6.1f -> %6.1f MiB, "
                      "processes %d -> %d\n"
                      % (side.name, kind, ka[0] / 1024.0, kb[0] / 1024.0, ka[1] / 1024.0,
                         kb[1] / 1024.0, ka[2], kb[2]))
    out.write("other processes mapping the engine library: %d at cycle %d, %d at the end%s\n"
              % (others[0], first, others[1],
                 " (they share its pages: the PSS figures moved with them, the private ones "
                 "did not)" if others[0] != others[1] else ""))
    result["engine_users_outside"] = others
    return result


# --- main --------------------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True, help="the reset_bench program")
    parser.add_argument("--cycles", type=int, default=200)
    parser.add_argument("--first", type=int, default=10,
                        help="the cycle the PSS growth is measured from")
    parser.add_argument("--timeout", type=float, default=120.0, help="seconds per cycle")
    parser.add_argument("--offscreen", action="store_true",
                        help="QT_QPA_PLATFORM=offscreen instead of a private Xvfb")
    parser.add_argument("--ram-cache", action="store_true",
                        help="[Browser] UseRAMCache=TRUE: the program's profiles off the record "
                             "too (tells the engine's cost of profiles on disk from the rest)")
    parser.add_argument("--minimal-stores", action="store_true",
                        help="the minimal program's page stores the same state before each "
                             "cycle (not measured): the engine's own memory for it")
    parser.add_argument("--kinds", default="all",
                        help="the kinds of state the store page leaves, comma-separated: "
                             "cookie, local, session, indexeddb, serviceworker, caches, auth "
                             "(default: all; the HTTP cache entry is always made)")
    parser.add_argument("--json", help="write the figures and every cycle's values here")
    parser.add_argument("--log", help="write a line per cycle here")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()

    # A server per side, so that each side's requests can be counted.
    servers = {}
    for name in ("zel", "minimal"):
        handler = type("Pages_" + name, (Pages,), {"counts": {}})
        servers[name] = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=servers[name].serve_forever, daemon=True).start()
    base = "http://127.0.0.1:%d" % servers["zel"].server_address[1]
    minimal_base = "http://127.0.0.1:%d" % servers["minimal"].server_address[1]

    work = tempfile.mkdtemp(prefix="zel-reset-bench-")
    if args.keep:
        sys.stderr.write("work folder: %s\n" % work)
    display = None if args.offscreen else Display()
    sides = []
    log = open(args.log, "w") if args.log else None
    try:
        cache = os.path.join(work, "zel", "cache")
        os.makedirs(cache)
        ini = os.path.join(work, "ZEL.ini")
        with open(ini, "w") as f:
            f.write("[Browser]\nIniFileVersion=3.05\nHomePage=%s/home\n"
                    "%s[Security]\nClearCacheOnClose=TRUE\n"
                    "[Files]\nCacheFolder=%s\n"
                    % (base, "UseRAMCache=TRUE\n" if args.ram_cache else "", cache))

        def environment(name):
            home = os.path.join(work, name)
            os.makedirs(os.path.join(home, "runtime"), mode=0o700, exist_ok=True)
            env = dict(os.environ)
            env.update({
                "HOME": home,
                "TMPDIR": home,
                "XDG_CONFIG_HOME": os.path.join(home, "config"),
                "XDG_CACHE_HOME": os.path.join(home, "cache-xdg"),
                "XDG_DATA_HOME": os.path.join(home, "data"),
                "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
                "ZEL_REGISTRY_DIR": os.path.join(home, "registry"),
                "QTWEBENGINE_CHROMIUM_FLAGS": "--disable-gpu",
                "QT_QUICK_BACKEND": "software",
            })
            if display:
                env.update({"DISPLAY": display.name, "QT_QPA_PLATFORM": "xcb"})
            else:
                env["QT_QPA_PLATFORM"] = "offscreen"
            env.pop("DBUS_SESSION_BUS_ADDRESS", None)
            return env

        store = "/store?kinds=" + args.kinds
        zel = Side("zel", [args.program, "zel", ini, base + store], environment("zel"), work)
        sides.append(zel)
        minimal = Side("minimal", [args.program, "minimal", minimal_base + "/home"]
                       + ([minimal_base + store] if args.minimal_stores else []),
                       environment("minimal"), work)
        sides.append(minimal)
        zel.ready(args.timeout)
        minimal.ready(args.timeout)

        started = time.monotonic()
        others = []
        for i in range(args.cycles):
            for side in (zel, minimal) if i % 2 == 0 else (minimal, zel):
                side.cycle(args.timeout)
            if i + 1 in (args.first, args.cycles):
                others.append(engine_users(set(zel.samples[-1]["pids"])
                                           | set(minimal.samples[-1]["pids"])))
            line = ("cycle %d: zel %.1f ms %.1f MiB (private %.1f), minimal %.1f ms %.1f MiB "
                    "(private %.1f), folders %s\n"
                    % (i + 1, zel.times[-1], zel.samples[-1]["pss"] / 1024.0,
                       zel.samples[-1]["private"] / 1024.0, minimal.times[-1],
                       minimal.samples[-1]["pss"] / 1024.0,
                       minimal.samples[-1]["private"] / 1024.0,
                       ",".join(sorted(os.listdir(cache)))))
            if log:
                log.write(line)
                log.flush()
            if (i + 1) % 20 == 0:
                sys.stderr.write(line)
        took = time.monotonic() - started
        folders = sorted(os.listdir(cache))
        counts = servers["zel"].RequestHandlerClass.counts
        stores = counts.get("/store", 0)
        cached = counts.get("/cached.js", 0)
        for side in sides:
            side.close()

        out = sys.stdout
        out.write("%d cycles in %.0f s\n" % (args.cycles, took))
        result = report(zel, minimal, args.first, others, out)
        # A surviving HTTP cache would serve the store page's script without asking the server.
        out.write("/cached.js fetched %d times for %d store pages; profile folders after the "
                  "last cycle: %s\n" % (cached, stores, " ".join(folders) or "none"))
        result.update({"seconds": took, "cached_js": cached, "stores": stores,
                       "folders_last_cycle": folders})
        if args.json:
            with open(args.json, "w") as f:
                json.dump(result, f, indent=1)
    except BenchError as e:
        sys.stderr.write("reset benchmark: %s\n" % e)
        return 1
    finally:
        for side in sides:
            if side.process.poll() is None:
                kill_tree(side.process.pid)
                side.process.wait()
        if display:
            display.close()
        for server in servers.values():
            server.shutdown()
        if log:
            log.close()
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
