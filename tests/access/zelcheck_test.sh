#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# zelcheck on the fixtures of tests/data/access: answers, lines, values, lint and exit status.
set -u
ZELCHECK=$1
DATA=$2
cd "$DATA" || exit 1
failures=0
TAB=$'\t'

expect() { # name, expected output, expected status, command...
    local name=$1 want=$2 want_status=$3
    shift 3
    local got status
    got=$("$@" 2>/dev/null)
    status=$?
    if [ "$got" != "$want" ] || [ "$status" -ne "$want_status" ]; then
        echo "FAIL: $name (status $status, want $want_status)"
        diff <(printf '%s\n' "$want") <(printf '%s\n' "$got")
        failures=$((failures + 1))
    fi
}

expect "url list" \
"0${TAB}2${TAB}http://intranet.school.example/timetable
0${TAB}3${TAB}https://www.Catalogue.example.org/search?q=Games
1${TAB}4${TAB}http://games.example.com/
8${TAB}5${TAB}file:///etc/passwd
1${TAB}6${TAB}http://other.example/
0${TAB}0${TAB}" 0 \
    "$ZELCHECK" --kind 1 --list urls.txt http://intranet.school.example/timetable \
    'https://www.Catalogue.example.org/search?q=Games' http://games.example.com/ \
    file:///etc/passwd http://other.example/ ''

expect "empty text tested" "1${TAB}6${TAB}" 0 "$ZELCHECK" --kind 1 --list urls.txt --ignore-empty=false ''

expect "from the INI, with values" \
"0${TAB}2${TAB}http://intranet.school.example/x${TAB}+^https?://intranet\\.school\\.example/
1${TAB}6${TAB}${TAB}-all" 0 \
    "$ZELCHECK" --ini ZEL.ini --program-folder . --kind 1 --value http://intranet.school.example/x ''

expect "user agents from the INI" \
"0${TAB}1${TAB}http://www.legacy.example.com/${TAB}Mozilla/5.0 (Windows NT 10.0) Legacy/1.0
1${TAB}0${TAB}http://x/${TAB}+all" 0 \
    "$ZELCHECK" --ini ZEL.ini --program-folder . --kind 8 --value http://www.legacy.example.com/ http://x/

expect "no list configured" "0${TAB}0${TAB}x" 0 "$ZELCHECK" --ini ZEL.ini --program-folder . --kind 11 x
# Relative list names are the program folder's, as in the browser, not the INI's folder: the
# fixtures' lists are not beside the program.
expect "names from the program folder" "" 2 "$ZELCHECK" --ini ZEL.ini --kind 1 x

expect "lint" \
"bad.txt:2:2: warning: the pattern can never match
bad.txt:3: warning: empty pattern: the line is never used
bad.txt:5: warning: this and the following lines are never reached: line 4 matches every text
bad.txt:6:2: error: '(' without ')'; the check denies every text that reaches this line" 1 \
    "$ZELCHECK" --lint --list bad.txt
expect "lint with the TAB rule" "useragents.txt:2: warning: no TAB: the line is never used" 1 \
    "$ZELCHECK" --lint --list useragents.txt --kind 8
expect "lint clean" "" 0 "$ZELCHECK" --lint --list urls.txt

expect "bench reports load and check time" "2" 0 bash -c \
    "'$ZELCHECK' --bench --list urls.txt | grep -cE '^(load and index: [0-9.]+ ms|median check: [0-9.]+ us)'"
expect "bench with a text" "" 2 "$ZELCHECK" --bench --list urls.txt x

expect "no arguments" "" 2 "$ZELCHECK"
expect "kind outside the table" "" 2 "$ZELCHECK" --kind 3 --list urls.txt x
expect "unreadable list" "" 2 "$ZELCHECK" --kind 1 --list missing.txt x
expect "list and INI" "" 2 "$ZELCHECK" --kind 1 --list urls.txt --ini ZEL.ini x
expect "no text" "" 2 "$ZELCHECK" --kind 1 --list urls.txt
expect "lint with a text" "" 2 "$ZELCHECK" --lint --list urls.txt x
expect "bad switch value" "" 2 "$ZELCHECK" --kind 1 --list urls.txt --ignore-empty=yes x
expect "one-line message" "1" 0 bash -c "'$ZELCHECK' --kind 1 --list missing.txt x 2>&1 | wc -l | tr -d ' '"

# A list saved as UTF-16 gets its reason, not the errors of its lines.
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
printf '\xff\xfe+\0a\0l\0l\0\n\0' >"$WORK/wide.txt"
expect "utf-16 list" "" 2 "$ZELCHECK" --lint --list "$WORK/wide.txt"
expect "utf-16 reason" "1" 0 bash -c \
    "'$ZELCHECK' --lint --list '$WORK/wide.txt' 2>&1 | grep -c 'is UTF-16 LE with byte-order mark; list files are read as UTF-8'"

printf 'http://games.example.com/\r\n\nhttp://other.example/\n' >"$WORK/addresses.txt"
expect "bench on addresses of a file, with memory per line" "3" 0 bash -c \
    "'$ZELCHECK' --bench --list urls.txt --addresses '$WORK/addresses.txt' | grep -cE '^(load and index: [0-9.]+ ms|median check: [0-9.]+ us, .* of 2 addresses|memory: [0-9]+ bytes per line)'"
expect "addresses without bench" "" 2 "$ZELCHECK" --kind 1 --list urls.txt --addresses "$WORK/addresses.txt" x
expect "addresses missing" "" 2 "$ZELCHECK" --bench --list urls.txt --addresses "$WORK/none.txt"

[ "$failures" -eq 0 ] && echo "zelcheck: all cases passed"
exit "$failures"
