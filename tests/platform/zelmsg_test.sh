#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The zelmsg tool end to end in a private runtime folder: a listening window, posts and copydata
# records from other processes, exit codes.
# usage: zelmsg_test.sh PATH-TO-ZELMSG
set -u
ZELMSG=$1
WORK=$(mktemp -d)
LISTENER=
cleanup() {
    [ -n "$LISTENER" ] && kill "$LISTENER" 2>/dev/null && wait "$LISTENER" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$WORK/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
FOLDER=$XDG_RUNTIME_DIR/zel
OUT=$WORK/listen.out
ERR=$WORK/stderr
failures=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# expect STATUS EXPECTED-STDOUT -- command...
expect() {
    local status=$1 want=$2 out rc
    shift 3
    out=$("$ZELMSG" "$@" 2>"$ERR"); rc=$?
    [ "$rc" -eq "$status" ] || fail "zelmsg $* exited $rc, not $status ($(cat "$ERR"))"
    [ "$out" == "$want" ] || fail "zelmsg $* printed [$out], not [$want]"
}

# Waits until the listener's output has N lines (ten seconds at most).
wait_lines() {
    local i
    for i in $(seq 200); do
        [ -f "$OUT" ] && [ "$(wc -l < "$OUT")" -ge "$1" ] && return 0
        sleep 0.05
    done
    fail "the listener printed $(wc -l < "$OUT") lines, not $1"
    return 1
}

# nothing registered yet
expect 1 "" -- find VUZEDI3
expect 1 "" -- post --class VUZEDI3 32868
expect 1 "" -- copydata --class VUZEDI3 1025 https://example.org/

# a listening window, found by class
"$ZELMSG" listen VUZEDI3 > "$OUT" 2>"$WORK/listen.err" &
LISTENER=$!
wait_lines 1 || exit 1
HANDLE=$(head -n 1 "$OUT")
[ $((HANDLE >> 20)) -eq "$LISTENER" ] || fail "handle $HANDLE does not hold the listener's pid $LISTENER"
expect 0 "$HANDLE" -- find VUZEDI3
[ "$(stat -c %a "$FOLDER")" = 700 ] || fail "the folder is not private"

# posts by class and by handle, in decimal and hex, with a negative lParam
expect 0 "" -- post --class VUZEDI3 32868
expect 0 "" -- post "$HANDLE" 0x806E 0x10 -5
expect 0 "" -- post "$HANDLE" 1 18446744073709551615 0xFFFFFFFFFFFFFFFF
wait_lines 4
# copydata: the text as the window reads it, no data, and the answer the listener gives
expect 0 "1" -- copydata --class VUZEDI3 1025 https://example.org/
expect 0 "1" -- copydata "$HANDLE" 0x406
expect 0 "1" -- copydata "$HANDLE" 1027 "Zürich ünd 😀"
wait_lines 7
expected="$HANDLE
post 32868 0 0
post 32878 16 -5
post 1 18446744073709551615 -1
copydata 1025 https://example.org/
copydata 1030
copydata 1027 Zürich ünd 😀"
[ "$(cat "$OUT")" == "$expected" ] || fail "the listener printed [$(cat "$OUT")], not [$expected]"

# a second listener of the class takes over the index; stopping it leaves the first unfound
"$ZELMSG" listen VUZEDI3 > "$WORK/second.out" &
SECOND=$!
for _ in $(seq 200); do [ -s "$WORK/second.out" ] && break; sleep 0.05; done
SECOND_HANDLE=$(head -n 1 "$WORK/second.out")
expect 0 "$SECOND_HANDLE" -- find VUZEDI3
kill -TERM "$SECOND"; wait "$SECOND"
[ -e "$FOLDER/$SECOND_HANDLE.post" ] && fail "the second listener left its endpoint"
expect 0 "" -- post "$HANDLE" 2

# SIGTERM: the listener removes its endpoints and index entry and exits 0
kill -TERM "$LISTENER"; wait "$LISTENER"; rc=$?; LISTENER=
[ "$rc" -eq 0 ] || fail "the listener exited $rc after SIGTERM"
ls "$FOLDER" | grep -v '^index.lock$' | grep -q . && fail "files left in the folder: $(ls "$FOLDER")"
expect 1 "" -- find VUZEDI3
expect 1 "" -- post "$HANDLE" 32868
expect 1 "" -- copydata "$HANDLE" 1028

# a window of an ended process is found stale and its files removed
printf '%s\n' "$HANDLE" > "$FOLDER/class-Ghost"
: > "$FOLDER/$HANDLE.post"; : > "$FOLDER/$HANDLE.send"
expect 1 "" -- find Ghost
[ -e "$FOLDER/class-Ghost" ] || [ -e "$FOLDER/$HANDLE.send" ] && fail "stale files were not removed"

# an unsafe folder is refused with its reason
chmod 755 "$FOLDER"
expect 1 "" -- find VUZEDI3
grep -q 'open to other users' "$ERR" || fail "no reason for the unsafe folder: $(cat "$ERR")"
"$ZELMSG" listen VUZEDI3 >/dev/null 2>"$ERR" && fail "listen in an unsafe folder succeeded"
chmod 700 "$FOLDER"

# usage errors: one line on stderr, status 2
for args in "" "frobnicate" "find" "find a/b" "find A B" "post" "post 5" "post --class" \
            "post --class VUZEDI3" "post 0 1" "post x 1" "post 5 4294967296" "post 5 1 2 3 4" \
            "post 5 1 0x" "post 5 1 2 -9223372036854775809" "copydata 5" "copydata 5 -1" \
            "copydata 5 1 a b" "copydata --class ../x 1" "listen" "listen a.b"; do
    # shellcheck disable=SC2086
    "$ZELMSG" $args >/dev/null 2>"$ERR"; rc=$?
    [ "$rc" -eq 2 ] || fail "zelmsg $args exited $rc, not 2"
    [ "$(wc -l < "$ERR")" -eq 1 ] || fail "zelmsg $args: not one stderr line"
done
"$ZELMSG" --help | grep -q '^usage: zelmsg find CLASS' || fail "--help"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "zelmsg: all checks passed"
