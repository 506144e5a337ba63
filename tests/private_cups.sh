#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A private print server for the printing tests: a CUPS scheduler of its own (configuration,
# spool, logs and socket under one folder, no network port) with one queue on the cups-pdf
# backend, which writes every job as a PDF file into FOLDER/out. The documents as the client
# sent them stay in FOLDER/spool (d<job>-001).
#
#   private_cups.sh start FOLDER   start it; prints "CUPS_SERVER=<socket>" and "QUEUE=<name>"
#   private_cups.sh stop FOLDER    stop it and remove the queue's backend configuration
#
# Exit status 77 from start: a private queue cannot be had here (the scheduler or the backend
# is not installed, or this is not root: the backend needs the scheduler to run as root, and
# it reads its per-queue configuration from /etc/cups only). Nothing is left running then.
set -euo pipefail

command=${1:-}
folder=${2:-}
[ -n "$command" ] && [ -n "$folder" ] || { echo "usage: $0 start|stop FOLDER" >&2; exit 2; }
folder=$(readlink -f "$folder")
# One queue per folder: the backend's configuration file is named after it.
queue="zelpdf_$(printf '%s' "$folder" | md5sum | cut -c1-12)"
backend_conf="/etc/cups/cups-pdf-$queue.conf"
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd

stop() {
    if [ -f "$folder/cupsd.pid" ]; then
        local pid
        pid=$(cat "$folder/cupsd.pid")
        if kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null || true
            for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
            kill -9 "$pid" 2>/dev/null || true
        fi
        rm -f "$folder/cupsd.pid"
    fi
    rm -f "$backend_conf"
}

case "$command" in
stop)
    stop
    exit 0
    ;;
start) ;;
*)
    echo "unknown command: $command" >&2
    exit 2
    ;;
esac

if [ "$(id -u)" -ne 0 ] || ! command -v cupsd >/dev/null || ! command -v lpadmin >/dev/null \
    || [ ! -x /usr/lib/cups/backend/cups-pdf ] || [ ! -f "$ppd" ] || [ ! -d /etc/cups ]; then
    echo "private_cups.sh: no private cups-pdf queue on this machine" >&2
    exit 77
fi

if [ -f "$folder/cupsd.pid" ] && kill -0 "$(cat "$folder/cupsd.pid")" 2>/dev/null; then
    echo "private_cups.sh: a scheduler already runs for $folder" >&2
    exit 1
fi
mkdir -p "$folder"/{conf,spool,cache,state,tmp,log,out,pdf-spool}
# The scheduler runs its filters as the lp user: they read and write in these.
chmod 755 "$folder" "$folder"/{conf,spool,cache,state,log}
chmod 1777 "$folder/tmp" "$folder/out" "$folder/pdf-spool"
# ...and so must reach them. Below a folder only its owner may enter (a test's private
# folder), every filter fails and the backend still writes a PDF: one blank page.
if command -v runuser >/dev/null && id lp >/dev/null 2>&1 \
    && ! runuser -u lp -- test -r "$folder/spool" -a -w "$folder/tmp"; then
    echo "private_cups.sh: the print filters (user lp) cannot reach $folder;" \
        "every folder above it must let others pass" >&2
    rm -f "$backend_conf"
    exit 1
fi
socket="$folder/cups.sock"

cat >"$folder/conf/cupsd.conf" <<CONF
LogLevel info
Listen $socket
Browsing No
WebInterface No
DefaultAuthType None
# The documents as sent stay in the spool folder, for the tests to read.
PreserveJobFiles Yes
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
cat >"$folder/conf/cups-files.conf" <<CONF
ServerRoot $folder/conf
RequestRoot $folder/spool
CacheDir $folder/cache
StateDir $folder/state
TempDir $folder/tmp
ErrorLog $folder/log/error_log
AccessLog $folder/log/access_log
PageLog $folder/log/page_log
Printcap $folder/printcap
FileDevice No
Sandboxing Relaxed
CONF
cat >"$backend_conf" <<CONF
Out $folder/out
AnonDirName $folder/out
Spool $folder/pdf-spool
Log $folder/log
Grp root
CONF

cupsd -f -c "$folder/conf/cupsd.conf" -s "$folder/conf/cups-files.conf" \
    </dev/null >"$folder/log/cupsd.out" 2>&1 &
echo $! >"$folder/cupsd.pid"
export CUPS_SERVER="$socket"
for _ in $(seq 1 100); do
    lpstat -r >/dev/null 2>&1 && break
    kill -0 "$(cat "$folder/cupsd.pid")" 2>/dev/null || break
    sleep 0.1
done
if ! lpstat -r >/dev/null 2>&1; then
    echo "private_cups.sh: the scheduler did not start:" >&2
    cat "$folder/log/cupsd.out" "$folder/log/error_log" >&2 2>/dev/null || true
    stop
    exit 1
fi
# The only queue, and the server's default: a print dialog opens on it. A scheduler that has
# just answered may still be finishing its start-up reload and refuse the next connection for
# a moment (lpadmin: "Bad file descriptor"): asked again until a deadline.
added=
for _ in $(seq 1 50); do
    if lpadmin -p "$queue" -E -v "cups-pdf:/$queue" -P "$ppd" 2>"$folder/log/lpadmin.err" \
        && lpadmin -d "$queue" 2>>"$folder/log/lpadmin.err"; then
        added=1
        break
    fi
    kill -0 "$(cat "$folder/cupsd.pid")" 2>/dev/null || break
    sleep 0.2
done
if [ -z "$added" ]; then
    cat "$folder/log/lpadmin.err" >&2
    stop
    exit 1
fi
echo "CUPS_SERVER=$socket"
echo "QUEUE=$queue"
