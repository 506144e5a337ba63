# SPDX-License-Identifier: GPL-3.0-or-later
"""Start-up benchmark: time from process start to the first page loaded, and the summed PSS of
the whole process tree at that moment, for zel, a minimal Qt WebEngine program and headless
Chromium, measured interleaved in one run.

Contenders
  zel         zel --quit-after-load=HOLD on the demo configuration (resources/demo/ZEL.ini): its
              home page plus the second tab of its [MultipleHomeTabs]
  zel-onetab  the same configuration without [MultipleHomeTabs]: the same work as the others
  minimal     bench/startup/minimal_webengine: QApplication, one QWebEngineView shown maximized
              (as the demo's StartMaximized), the page loaded, the end at loadFinished
  chromium    /usr/lib/chromium/chromium --headless=new --dump-dom PAGE
All load the same file, the demo's home page, as a file: address (the demo's address list
allows only file: addresses).

The moment of the load
  zel         its stderr line "ZEL: first page loaded: ..." (the first tab's main frame load end)
  minimal     its stderr line "minimal: first page loaded: ..." (QWebEngineView::loadFinished)
  chromium    the exit of --dump-dom (it writes the DOM once the page has loaded, then ends); the
              PSS is taken when the DOM arrives on stdout, before the engine shuts down
The time runs from just before the process is spawned to the moment the benchmark reads that
line (or sees the exit). At the moment, every process of the tree (descendants by parent, and
every process of the session the contender was started in) is stopped with SIGSTOP, the "Pss"
of each /proc/PID/smaps_rollup is summed with the CPU time (user + system) the tree has used so
far, and the tree is continued. zel and the minimal program stay HOLD milliseconds after the
load and then end by themselves, so the tree is whole when it is sampled; the time Chromium
stands still while it is sampled is taken off its exit time.

The same conditions for all
  - one warm-up run each, then RUNS rounds, each contender once per round, the first one
    changing from round to round;
  - a fresh HOME, TMPDIR and XDG folders per run: zel's cache folder (TMPDIR/zel_cache), the
    minimal program's profile and Chromium's --user-data-dir all start empty; zel's registry
    folder is one per benchmark (its engine version record is written at the warm-up);
  - zel and the minimal program on the same X display (a private Xvfb 1280x800x24 unless
    $DISPLAY is set), QT_QPA_PLATFORM=xcb, with QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu and
    QT_QUICK_BACKEND=software, which is what zel chooses itself with DisableGPURendering (on by
    default), so the minimal program runs the engine the same way;
  - as root, the engine's sandbox is off for all three (QTWEBENGINE_DISABLE_SANDBOX=1, as zel
    does, and --no-sandbox for Chromium); Chromium also gets --disable-gpu;
  - no D-Bus session bus unless --session-bus (then one private bus for all).

Run through bench/startup/run.sh, which builds the programs and installs Chromium.
"""

import argparse
import json
import os
import re
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class BenchError(Exception):
    pass


# --- the process tree --------------------------------------------------------------------------

def _fields(pid):
    """The fields of /proc/PID/stat after the command name, or None when it is gone."""
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            text = f.read().decode("ascii", "replace")
    except OSError:
        return None
    # The command name may hold spaces and parentheses: the fields follow the last ")".
    return text[text.rindex(")") + 2:].split()


def _stat(pid):
    """(ppid, session) of a process, or None when it is gone."""
    fields = _fields(pid)
    return (int(fields[1]), int(fields[3])) if fields else None


TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid, children=False):
    """User and system time of a process (and of its waited-for children)."""
    fields = _fields(pid)
    if not fields:
        return 0.0
    ticks = int(fields[11]) + int(fields[12])
    if children:
        ticks += int(fields[13]) + int(fields[14])
    return ticks / TICKS


def process_tree(root):
    """The root and all its descendants, plus every process of the root's session."""
    parents = {}
    session = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            st = _stat(int(name))
            if st:
                parents[int(name)], session[int(name)] = st
    tree = {root}
    changed = True
    while changed:
        changed = False
        for pid, ppid in parents.items():
            if ppid in tree and pid not in tree:
                tree.add(pid)
                changed = True
    tree.update(pid for pid, sid in session.items() if sid == root)
    return sorted(tree)


def pss_kib(pid):
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def command_name(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            parts = f.read().split(b"\0")
    except OSError:
        return "?"
    # Some engines rewrite their title into one argument with spaces.
    words = b" ".join(parts).decode("utf-8", "replace").split()
    if not words:
        return "?"
    kind = next((w for w in words if w.startswith("--type=")), "")
    return (os.path.basename(words[0]) + " " + kind).strip()


def sample_tree(root):
    """Stops the tree, sums its PSS (KiB) and CPU time, continues it.
    Returns (total, [(pid, name, pss)], cpu_seconds)."""
    stopped = []
    try:
        # Stop until no new process appears: a fork between listing and stopping is caught by
        # the next listing.
        while True:
            fresh = [p for p in process_tree(root) if p not in stopped]
            if not fresh:
                break
            for pid in fresh:
                try:
                    os.kill(pid, signal.SIGSTOP)
                    stopped.append(pid)
                except ProcessLookupError:
                    pass
        parts = []
        for pid in stopped:
            pss = pss_kib(pid)
            if pss is not None:
                parts.append((pid, command_name(pid), pss))
        # Processes that already ended count in their parent's children's times once waited
        # for; the root's own children are counted that way.
        cpu = sum(cpu_seconds(pid, children=True) for pid in stopped)
        return sum(p[2] for p in parts), parts, cpu
    finally:
        for pid in stopped:
            try:
                os.kill(pid, signal.SIGCONT)
            except ProcessLookupError:
                pass


def kill_tree(root):
    for pid in process_tree(root):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


# --- the display -------------------------------------------------------------------------------

class Display:
    def __init__(self):
        self.process = None
        self.name = os.environ.get("DISPLAY", "")
        if self.name:
            return
        for n in range(160, 400):
            if os.path.exists("/tmp/.X11-unix/X%d" % n) or os.path.exists("/tmp/.X%d-lock" % n):
                continue
            xvfb = subprocess.Popen(["Xvfb", ":%d" % n, "-screen", "0", "1280x800x24",
                                     "-nolisten", "tcp"], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, start_new_session=True)
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and xvfb.poll() is None:
                if os.path.exists("/tmp/.X11-unix/X%d" % n):
                    self.process = xvfb
                    self.name = ":%d" % n
                    return
                time.sleep(0.05)
            xvfb.kill()
            xvfb.wait()
        raise BenchError("no free display for Xvfb")

    def close(self):
        if self.process:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


# --- one run -----------------------------------------------------------------------------------

class Contender:
    """name, how to start it (a function of the run's private folder) and what marks the load."""

    def __init__(self, name, command, marker=None, extra_env=None):
        self.name = name
        self.command = command
        self.marker = marker        # bytes on stderr marking the load; None: the exit
        self.extra_env = extra_env or {}


def run_once(contender, base_env, work, timeout, log):
    """Returns (seconds, pss_kib, [(pid, name, pss_kib)], dom_seconds or None, cpu_seconds)."""
    home = tempfile.mkdtemp(prefix=contender.name + "-", dir=work)
    env = dict(base_env)
    env.update({
        "HOME": home,
        "TMPDIR": home,
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_CACHE_HOME": os.path.join(home, "cache"),
        "XDG_DATA_HOME": os.path.join(home, "data"),
    })
    env.update(contender.extra_env)
    command = contender.command(home)
    err_path = os.path.join(home, "stderr.txt")
    errors = open(err_path, "wb")
    t0 = time.monotonic()
    if contender.marker is None:
        process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=errors,
                                   stdin=subprocess.DEVNULL, start_new_session=True)
        watched = process.stdout
    else:
        process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                   start_new_session=True)
        watched = process.stderr
    moment = None
    sample = None
    paused = 0.0
    seen = b""
    try:
        fd = watched.fileno()
        deadline = t0 + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise BenchError("%s: no load within %.0f s" % (contender.name, timeout))
            ready, _, _ = select.select([fd], [], [], left)
            if not ready:
                continue
            chunk = os.read(fd, 65536)
            if not chunk:
                break  # the program closed its end: it has ended
            if contender.marker is None:
                if moment is None:
                    moment = time.monotonic()  # the DOM arrives: the page has loaded
                    sample = sample_tree(process.pid)
                    # The tree stood still while it was sampled; that time is not its own.
                    paused = time.monotonic() - moment
                continue
            errors.write(chunk)
            if moment is None:
                seen = (seen + chunk)[-4096:]
                if contender.marker in seen:
                    moment = time.monotonic()
                    sample = sample_tree(process.pid)
        code = process.wait(timeout=max(1.0, deadline - time.monotonic()))
        ended = time.monotonic()
        if code != 0:
            raise BenchError("%s ended with %d" % (contender.name, code))
        if contender.marker is None:
            if moment is None:
                raise BenchError("%s wrote no DOM" % contender.name)
            seconds, dom = ended - t0 - paused, moment - t0
        else:
            if moment is None:
                raise BenchError("%s ended without a load" % contender.name)
            seconds, dom = moment - t0, None
    except BaseException as e:
        kill_tree(process.pid)
        process.wait()
        errors.close()
        if isinstance(e, BenchError):
            with open(err_path, "rb") as f:
                said = f.read().decode("utf-8", "replace").splitlines()[-15:]
            raise BenchError(str(e) + "; its stderr ended with:\n  " + "\n  ".join(said))
        raise
    finally:
        errors.close()
        watched.close()
    total, parts, cpu = sample
    if log:
        log.write("%s %.3f s %d KiB %.2f s CPU %s\n"
                  % (contender.name, seconds, total, cpu,
                     " ".join("%s=%d" % (n, p) for _, n, p in parts)))
    shutil.rmtree(home, ignore_errors=True)
    return seconds, total, parts, dom, cpu


# --- report ------------------------------------------------------------------------------------

def summarise(values):
    return {"median": statistics.median(values), "min": min(values), "max": max(values),
            "stdev": statistics.stdev(values) if len(values) > 1 else 0.0}


def goal(ok):
    return "yes" if ok else "NO"


def report(results, names, out):
    rows = []
    for name in names:
        t = summarise([r[0] for r in results[name]])
        m = summarise([r[1] / 1024.0 for r in results[name]])
        c = summarise([r[4] for r in results[name]])
        rows.append((name, t, m, c))
        out.write("%-10s time %5.0f ms (min %5.0f, max %5.0f, sd %4.0f)  "
                  "PSS %5.1f MiB (min %5.1f, max %5.1f, sd %4.1f)  CPU %5.0f ms  processes %d\n"
                  % (name, t["median"] * 1000, t["min"] * 1000, t["max"] * 1000,
                     t["stdev"] * 1000, m["median"], m["min"], m["max"], m["stdev"],
                     c["median"] * 1000,
                     round(statistics.median(len(r[2]) for r in results[name]))))
        doms = [r[3] for r in results[name] if r[3] is not None]
        if doms:
            out.write("%-10s (DOM on stdout after %.0f ms, median)\n"
                      % ("", statistics.median(doms) * 1000))
    by = {name: (t["median"], m["median"]) for name, t, m, _ in rows}
    verdict = {}
    for zel in (n for n in names if n.startswith("zel")):
        for other, limit in (("minimal", 1.2), ("chromium", 0.5)):
            if other not in by:
                continue
            rt, rm = by[zel][0] / by[other][0], by[zel][1] / by[other][1]
            out.write("%s/%s: time %.2fx  PSS %.2fx   goal <= %.1fx: time %s, PSS %s\n"
                      % (zel, other, rt, rm, limit, goal(rt <= limit), goal(rm <= limit)))
            verdict["%s/%s" % (zel, other)] = {"time": rt, "pss": rm, "time_ok": rt <= limit,
                                              "pss_ok": rm <= limit}
    return rows, verdict


def per_process(results, name, out):
    """Median PSS per kind of process, to see where a tree's memory goes."""
    kinds = {}
    for _, _, parts, _, _ in results[name]:
        run = {}
        for _, kind, pss in parts:
            total, count = run.get(kind, (0, 0))
            run[kind] = (total + pss, count + 1)
        for kind, figures in run.items():
            kinds.setdefault(kind, []).append(figures)
    for kind, values in sorted(kinds.items()):
        out.write("    %-10s %-40s %7.1f MiB in %g processes (in %d of %d runs)\n"
                  % (name, kind, statistics.median(v[0] for v in values) / 1024.0,
                     statistics.median(v[1] for v in values), len(values), len(results[name])))


# --- main --------------------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--zel", required=True, help="the zel program")
    parser.add_argument("--minimal", required=True, help="the minimal_webengine program")
    parser.add_argument("--chromium", default="/usr/lib/chromium/chromium")
    parser.add_argument("--ini", default=os.path.join(ROOT, "resources/demo/ZEL.ini"),
                        help="zel's configuration (default: the demo)")
    parser.add_argument("--page", default=os.path.join(ROOT, "resources/demo/pages/index.html"),
                        help="the page the other contenders load (default: the demo's home page)")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--hold-ms", type=int, default=2000,
                        help="how long zel and the minimal program stay after the load")
    parser.add_argument("--timeout", type=float, default=60.0)
    parser.add_argument("--only", default="zel,zel-onetab,minimal,chromium",
                        help="comma-separated contenders (zel, zel-onetab, minimal, chromium)")
    parser.add_argument("--session-bus", action="store_true",
                        help="give every contender a private D-Bus session bus (default: none, "
                             "as in a bare X session)")
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE",
                        help="an environment variable for every contender (repeatable)")
    parser.add_argument("--processes", action="store_true",
                        help="also print the median PSS per kind of process")
    parser.add_argument("--json", help="write the figures to this file")
    parser.add_argument("--log", help="write every run's figures to this file")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="zel-startup-")
    display = None
    bus = None
    log = open(args.log, "w") if args.log else None
    try:
        display = Display()
        page = "file://" + os.path.abspath(args.page)
        registry = os.path.join(work, "registry")
        runtime = os.path.join(work, "runtime")
        os.makedirs(registry, mode=0o700)
        os.makedirs(runtime, mode=0o700)
        base_env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("QT", "ZEL_", "XDG_", "CHROM", "GOOGLE_", "DBUS_"))}
        if args.session_bus:
            bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
            bus_address = bus.stdout.readline().decode().strip()
            if not bus_address:
                raise BenchError("dbus-daemon gave no address")
            base_env["DBUS_SESSION_BUS_ADDRESS"] = bus_address
        base_env.update({
            "DISPLAY": display.name,
            "QT_QPA_PLATFORM": "xcb",
            # zel's DisableGPURendering (on by default) passes the same switch to the engine and
            # chooses the same scene graph for itself; the minimal program gets both from here.
            "QTWEBENGINE_CHROMIUM_FLAGS": "--disable-gpu",
            "QT_QUICK_BACKEND": "software",
            "XDG_RUNTIME_DIR": runtime,
        })
        for setting in args.env:
            name, _, value = setting.partition("=")
            base_env[name] = value
        root = os.geteuid() == 0
        if root:
            base_env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        zel_env = {"ZEL_REGISTRY_DIR": registry,
                   "ZEL_DEMO_DIR": os.path.dirname(os.path.dirname(os.path.abspath(args.page)))}
        hold = str(args.hold_ms)

        onetab_ini = os.path.join(work, "ZEL-onetab.ini")
        with open(args.ini, encoding="utf-8") as f:
            text = f.read()
        # The demo without its extra home tab: how much the second tab costs.
        text = re.sub(r"(?ms)^\[MultipleHomeTabs\].*?(?=^\[|\Z)", "", text)
        # Relative file names are taken from the program's folder; keep them valid.
        with open(onetab_ini, "w", encoding="utf-8") as f:
            f.write(text)

        def chromium_command(home):
            command = [args.chromium, "--headless=new", "--disable-gpu",
                       "--user-data-dir=" + os.path.join(home, "chromium")]
            if root:
                command.append("--no-sandbox")
            return command + ["--dump-dom", page]

        available = {
            "zel": Contender("zel", lambda home: [args.zel, "-ini=" + os.path.abspath(args.ini),
                                                  "--quit-after-load=" + hold],
                             b"ZEL: first page loaded", zel_env),
            "zel-onetab": Contender("zel-onetab", lambda home: [args.zel, "-ini=" + onetab_ini,
                                                                "--quit-after-load=" + hold],
                                    b"ZEL: first page loaded", zel_env),
            "minimal": Contender("minimal", lambda home: [args.minimal, page, hold],
                                 b"minimal: first page loaded"),
            "chromium": Contender("chromium", chromium_command),
        }
        names = [n.strip() for n in args.only.split(",") if n.strip()]
        for n in names:
            if n not in available:
                raise BenchError("unknown contender " + n)
        contenders = [available[n] for n in names]

        with open("/proc/loadavg") as f:
            load_before = f.read().split()[:3]
        sys.stdout.write("start-up benchmark: %d runs each, interleaved, after one warm-up; "
                         "display %s%s; load average %s\n"
                         % (args.runs, display.name, " (private Xvfb)" if display.process else "",
                            " ".join(load_before)))
        sys.stdout.write("page %s; zel on %s; %s\n"
                         % (page, args.ini, "a private session bus" if bus else "no session bus"))
        sys.stdout.flush()

        for c in contenders:
            run_once(c, base_env, work, args.timeout, None)  # warm-up: page cache, fonts
        results = {c.name: [] for c in contenders}
        for i in range(args.runs):
            # A different contender goes first in each round, so none always follows another.
            order = contenders[i % len(contenders):] + contenders[:i % len(contenders)]
            for c in order:
                results[c.name].append(run_once(c, base_env, work, args.timeout, log))
        with open("/proc/loadavg") as f:
            load_after = f.read().split()[:3]

        rows, verdict = report(results, names, sys.stdout)
        if args.processes:
            for n in names:
                per_process(results, n, sys.stdout)
        sys.stdout.write("load average after: %s\n" % " ".join(load_after))
        if args.json:
            with open(args.json, "w") as f:
                json.dump({"runs": args.runs, "load_before": load_before,
                           "load_after": load_after,
                           "contenders": {name: {"time_s": t, "pss_mib": m, "cpu_s": c}
                                          for name, t, m, c in rows},
                           "ratios": verdict,
                           "samples": {n: [{"time_s": r[0], "pss_kib": r[1], "cpu_s": r[4],
                                            "processes": [[p[1], p[2]] for p in r[2]]}
                                           for r in results[n]] for n in names}}, f, indent=1)
        return 0
    except BenchError as e:
        sys.stderr.write("startup benchmark: %s\n" % e)
        return 1
    finally:
        if log:
            log.close()
        if bus:
            bus.terminate()
            bus.wait()
        if display:
            display.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
