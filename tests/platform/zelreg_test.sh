#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Round trips through the zelreg tool in a private registry folder.
# usage: zelreg_test.sh PATH-TO-ZELREG
set -u
ZELREG=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export ZEL_REGISTRY_DIR=$WORK/registry
ERR=$WORK/stderr
failures=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# expect STATUS EXPECTED-STDOUT -- command...
expect() {
    local status=$1 want=$2 out rc
    shift 3
    out=$("$ZELREG" "$@" 2>"$ERR"); rc=$?
    [ "$rc" -eq "$status" ] || fail "zelreg $* exited $rc, not $status ($(cat "$ERR"))"
    [ "$out" == "$want" ] || fail "zelreg $* printed [$out], not [$want]"
}

# set / get, every type, both hive spellings
expect 0 "" -- set HKCU 'Software\Tarnhelm\ZEL' INI_Path REG_SZ '/srv/kiosk/ZEL.ini'
expect 0 "REG_SZ /srv/kiosk/ZEL.ini" -- get HKEY_CURRENT_USER 'software\tarnhelm\zel' ini_path
expect 0 "" -- set hklm 'Software\Tarnhelm\Quillon\Browser' KioskMode REG_SZ 'say "TRUE" \ok'
expect 0 'REG_SZ say "TRUE" \ok' -- get HKLM 'Software\Tarnhelm\Quillon\Browser' KioskMode

# The configuration's overlay: what the browser would never read is refused unless forced.
expect 1 "" -- set HKLM 'Software\Tarnhelm\Quillon\Browser' KiosMode REG_SZ TRUE
grep -q 'unknown key \[Browser\] KiosMode (did you mean KioskMode?)' "$ERR" || fail "no suggestion: $(cat "$ERR")"
expect 1 "" -- set HKLM 'Software\Tarnhelm\Quillon\Brwoser' KioskMode REG_SZ TRUE
grep -q 'unknown section \[Brwoser\] (did you mean \[Browser\]?)' "$ERR" || fail "no section suggestion: $(cat "$ERR")"
expect 1 "" -- set HKLM 'Software\Tarnhelm\Quillon\Browser' KioskMode REG_DWORD 1
expect 1 "" -- get HKLM 'Software\Tarnhelm\Quillon\Browser' KiosMode
expect 0 "" -- set --force HKLM 'Software\Tarnhelm\Quillon\Browser' KiosMode REG_SZ TRUE
expect 0 "REG_SZ TRUE" -- get HKLM 'Software\Tarnhelm\Quillon\Browser' KiosMode
expect 0 "" -- delete HKLM 'Software\Tarnhelm\Quillon\Browser' KiosMode
expect 0 "" -- set HKCU 'Software\Tarnhelm\ZEL' App_Handle REG_DWORD 0x2A
expect 0 "REG_DWORD 42" -- get HKCU 'Software\Tarnhelm\ZEL' App_Handle
expect 0 "" -- set HKCU 'Software\Tarnhelm\ZEL' Big REG_QWORD 18446744073709551615
expect 0 "REG_QWORD 18446744073709551615" -- get HKCU 'Software\Tarnhelm\ZEL' Big
expect 0 "" -- set HKCU 'Software\Tarnhelm\ZEL' Exp REG_EXPAND_SZ '%HOME%/x'
expect 0 "REG_EXPAND_SZ %HOME%/x" -- get HKCU 'Software\Tarnhelm\ZEL' Exp
expect 0 "" -- set HKCU 'Software\Tarnhelm\ZEL' '' REG_SZ default
expect 0 "REG_SZ default" -- get HKCU 'Software\Tarnhelm\ZEL' ''
expect 1 "" -- get HKCU 'Software\Tarnhelm\ZEL' Missing
expect 1 "" -- get HKLM 'Software\Tarnhelm\ZEL' INI_Path

# the hive files are where ZEL_REGISTRY_DIR says, in the .reg format
head -n 1 "$ZEL_REGISTRY_DIR/user.reg" | grep -qx 'Windows Registry Editor Version 5.00' || fail "user.reg header"
grep -qx '"App_Handle"=dword:0000002a' "$ZEL_REGISTRY_DIR/user.reg" || fail "dword line"
grep -qx '"KioskMode"="say \\"TRUE\\" \\\\ok"' "$ZEL_REGISTRY_DIR/machine.reg" || fail "escaped string line"

# export -> import into an empty registry gives the same export
"$ZELREG" export > "$WORK/all.reg" || fail "export"
grep -c '^\[HKEY_' "$WORK/all.reg" | grep -qx 2 || fail "export holds both hives"
[ "$(grep -c 'Windows Registry Editor' "$WORK/all.reg")" -eq 1 ] || fail "one header"
"$ZELREG" export HKCU > "$WORK/user-only.reg" || fail "export HKCU"
grep -q HKEY_LOCAL_MACHINE "$WORK/user-only.reg" && fail "export HKCU shows the machine hive"
FIRST=$ZEL_REGISTRY_DIR
ZEL_REGISTRY_DIR=$WORK/second
expect 0 "" -- import "$WORK/all.reg"
"$ZELREG" export > "$WORK/again.reg" || fail "second export"
cmp -s "$WORK/all.reg" "$WORK/again.reg" || fail "export/import/export differs"
expect 0 "REG_QWORD 18446744073709551615" -- get HKCU 'Software\Tarnhelm\ZEL' Big
# import from stdin, with a deletion
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Tarnhelm\\ZEL]\n"Big"=-\n' \
    | "$ZELREG" import - || fail "import from stdin"
expect 1 "" -- get HKCU 'Software\Tarnhelm\ZEL' Big
ZEL_REGISTRY_DIR=$FIRST

# delete a value, then a key with its sub-keys
expect 0 "" -- delete HKCU 'Software\Tarnhelm\ZEL' Exp
expect 1 "" -- get HKCU 'Software\Tarnhelm\ZEL' Exp
expect 1 "" -- delete HKCU 'Software\Tarnhelm\ZEL' Exp
expect 0 "" -- delete HKCU 'Software\Tarnhelm'
expect 1 "" -- get HKCU 'Software\Tarnhelm\ZEL' INI_Path
expect 1 "" -- delete HKCU 'Software\Tarnhelm'

# a damaged import file changes nothing and names the line
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\K]\n"a"=dword:zz\n' > "$WORK/bad.reg"
expect 1 "" -- import "$WORK/bad.reg"
grep -q 'line 4' "$ERR" || fail "import error names the line"
expect 1 "" -- import "$WORK/does-not-exist.reg"

# usage errors: one line on stderr, status 2
for args in "" "frobnicate" "get HKCU" "get HKU K N" "set HKCU K N REG_BINARY 1" \
            "set HKCU K N REG_DWORD 4294967296" "set HKCU K N REG_DWORD -1" "set HKCU K N REG_QWORD 0x" \
            "set HKCU K N REG_DWORD 12abc" "export HKCU extra" "import" "delete HKCU"; do
    # shellcheck disable=SC2086
    "$ZELREG" $args >/dev/null 2>"$ERR"; rc=$?
    [ "$rc" -eq 2 ] || fail "zelreg $args exited $rc, not 2"
    [ "$(wc -l < "$ERR")" -eq 1 ] || fail "zelreg $args: not one stderr line"
done
"$ZELREG" --help | grep -q '^usage: zelreg set' || fail "--help"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "zelreg: all round trips passed"
