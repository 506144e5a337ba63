# SPDX-License-Identifier: GPL-3.0-or-later
"""What the input watcher of libzel.so costs the process that hosts it: its CPU time (user +
system, from getrusage in the host) over a stretch of continuous pointer motion, with the
watcher started against the same stretch with the library loaded but not started, and against
a stretch without motion with the watcher started.

Each run has three processes besides a private Xvfb (-noreset, 640x480):
  host      loads the library, calls startZELlib (or not) and sleeps; reads its own rusage at
            the start and the end of the stretch.
  receiver  the window's posted-message endpoint in a private XDG_RUNTIME_DIR; counts reports.
  mover     relative pointer moves through XTEST at a fixed rate (default 1000 a second, a fast
            gaming mouse), one X request and flush each: every move is one raw motion event, as
            a device's report is.
The X server's own CPU time over the stretch is given beside it (it delivers the raw events).

Run through bench/libzel_cpu.sh, which builds the library (Release, build-bench/):
    bench/libzel_cpu.sh [--seconds 60] [--rate 1000] [--json FILE]
"""

import argparse
import ctypes
import ctypes.util
import json
import os
import resource
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.abspath(__file__)
TICKS = os.sysconf("SC_CLK_TCK")


class BenchError(Exception):
    pass


# --- the three child roles ---------------------------------------------------------------------

def role_host(args):
    lib = ctypes.CDLL(args.library)
    lib.startZELlib.argtypes = [ctypes.c_uint64]
    lib.startZELlib.restype = ctypes.c_int
    lib.stopZELlib.restype = ctypes.c_int
    if args.start and not lib.startZELlib(args.handle):
        print(json.dumps({"error": "startZELlib returned 0"}), flush=True)
        return
    print(json.dumps({"ready": True}), flush=True)
    sys.stdin.readline()  # the stretch begins
    before = resource.getrusage(resource.RUSAGE_SELF)
    sys.stdin.readline()  # the stretch ends
    after = resource.getrusage(resource.RUSAGE_SELF)
    stopped = lib.stopZELlib()
    print(json.dumps({"user": after.ru_utime - before.ru_utime,
                      "system": after.ru_stime - before.ru_stime,
                      "stopped": stopped}), flush=True)


def role_receiver(args):
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    sock.bind(args.endpoint)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
    print(json.dumps({"ready": True}), flush=True)
    count = 0
    counting = False
    while True:
        readable = select.select([sock, sys.stdin], [], [])[0]
        if sys.stdin in readable:
            line = sys.stdin.readline()
            if not line:
                break
            counting = line.strip() == "count"
            if line.strip() == "report":
                print(json.dumps({"reports": count}), flush=True)
                count = 0
        if sock in readable:
            while True:
                try:
                    sock.recv(64, socket.MSG_DONTWAIT)
                except BlockingIOError:
                    break
                if counting:
                    count += 1


def role_mover(args):
    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xtst.XTestFakeRelativeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                  ctypes.c_ulong]
    display = xlib.XOpenDisplay(None)
    if not display:
        raise BenchError("the mover has no display")
    interval = 1.0 / args.rate
    end = time.monotonic() + args.seconds
    next_move = time.monotonic()
    moves = 0
    while True:
        now = time.monotonic()
        if now >= end:
            break
        if now < next_move:
            time.sleep(next_move - now)
        # Back and forth by one pixel: the pointer stays where it is on the screen.
        step = 1 if moves % 2 == 0 else -1
        xtst.XTestFakeRelativeMotionEvent(display, step, 0, 0)
        xlib.XFlush(display)
        moves += 1
        next_move += interval
    xlib.XSync(display, 0)
    print(json.dumps({"moves": moves}), flush=True)


# --- the controller ----------------------------------------------------------------------------

class XServer:
    def __init__(self, log):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-noreset", "-screen", "0", "640x480x24",
             "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            if not select.select([read_end], [], [], 0.5)[0]:
                continue
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.endswith(b"\n"):
            self.close()
            raise BenchError("Xvfb did not start")
        self.name = ":" + number.decode().strip()

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.process.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


def child(role, env, *extra):
    return subprocess.Popen([sys.executable, HERE, "--role", role] + list(extra),
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True)


def answer(process, timeout=30):
    if not select.select([process.stdout], [], [], timeout)[0]:
        raise BenchError("no answer from a child")
    line = process.stdout.readline()
    if not line:
        raise BenchError("a child ended early")
    data = json.loads(line)
    if "error" in data:
        raise BenchError(data["error"])
    return data


def say(process, text):
    process.stdin.write(text + "\n")
    process.stdin.flush()


def run_once(library, server, env, endpoint, handle, start, motion, seconds, rate):
    receiver = child("receiver", env, "--endpoint", endpoint)
    host = None
    try:
        answer(receiver)
        host = child("host", env, "--library", library, "--handle", str(handle),
                     *(["--start"] if start else []))
        answer(host)
        time.sleep(0.5)  # the watcher settles
        say(receiver, "count")
        x_before = server.cpu_seconds()
        say(host, "begin")
        if motion:
            mover = child("mover", env, "--seconds", str(seconds), "--rate", str(rate))
            moves = answer(mover, timeout=seconds + 60)["moves"]
            mover.wait()
        else:
            time.sleep(seconds)
            moves = 0
        say(host, "end")
        x_cpu = server.cpu_seconds() - x_before
        usage = answer(host)
        host.wait()
        time.sleep(0.3)  # the last reports arrive
        say(receiver, "report")
        reports = answer(receiver)["reports"]
        return {"started": start, "motion": motion, "moves": moves, "reports": reports,
                "host_user": usage["user"], "host_system": usage["system"],
                "host_cpu": usage["user"] + usage["system"], "xserver_cpu": x_cpu}
    finally:
        for process in (host, receiver):
            if process and process.poll() is None:
                process.stdin.close()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


def controller(args):
    library = os.path.abspath(args.library)
    work = tempfile.mkdtemp(prefix="libzel-bench-")
    server = None
    try:
        folder = os.path.join(work, "zel")
        os.mkdir(folder, 0o700)
        log = open(os.path.join(work, "xvfb.log"), "wb")
        server = XServer(log)
        handle = (os.getpid() << 20) | 1
        env = dict(os.environ, DISPLAY=server.name, XDG_RUNTIME_DIR=work,
                   PYTHONDONTWRITEBYTECODE="1")
        env.pop("WAYLAND_DISPLAY", None)
        endpoint = os.path.join(folder, "%d.post" % handle)
        runs = []
        for name, start, motion in (("motion, library loaded, not started", False, True),
                                    ("motion, watcher started", True, True),
                                    ("no motion, watcher started", True, False)):
            result = run_once(library, server, env, endpoint, handle, start, motion,
                              args.seconds, args.rate)
            result["name"] = name
            runs.append(result)
            if os.path.exists(endpoint):
                os.unlink(endpoint)
            print("%-38s host %.3f s CPU (user %.3f, system %.3f), X server %.2f s, "
                  "%d moves, %d reports" % (name, result["host_cpu"], result["host_user"],
                                            result["host_system"], result["xserver_cpu"],
                                            result["moves"], result["reports"]), flush=True)
        without, started, idle = runs
        extra = started["host_cpu"] - without["host_cpu"]
        per_report = extra / started["reports"] * 1e6 if started["reports"] else float("nan")
        print("watcher over %d s of motion: %.3f s CPU more (%.2f %% of one core), %.1f us per "
              "report; idle: %.3f s" % (args.seconds, extra, 100 * extra / args.seconds,
                                         per_report, idle["host_cpu"]), flush=True)
        if args.json:
            with open(args.json, "w") as f:
                json.dump({"seconds": args.seconds, "rate": args.rate, "runs": runs,
                           "extra_cpu": extra, "us_per_report": per_report}, f, indent=2)
    finally:
        if server:
            server.close()
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--library", help="libzel.so")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--rate", type=float, default=1000, help="pointer moves a second")
    parser.add_argument("--json", help="write the figures to this file")
    parser.add_argument("--role", choices=("host", "receiver", "mover"), help=argparse.SUPPRESS)
    parser.add_argument("--handle", type=int, help=argparse.SUPPRESS)
    parser.add_argument("--start", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--endpoint", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.role:
        {"host": role_host, "receiver": role_receiver, "mover": role_mover}[args.role](args)
        return
    if not args.library:
        parser.error("--library is needed")
    try:
        controller(args)
    except BenchError as error:
        print("libzel_cpu: %s" % error, file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
