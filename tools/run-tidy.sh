#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# clang-tidy (the root .clang-tidy) over the platform and core folders, with the compile commands
# of a configured build folder; exits 1 when it reports anything.
#   tools/run-tidy.sh BUILD_DIR [JOBS]
set -euo pipefail
ROOT=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
BUILD=$(cd "${1:?usage: tools/run-tidy.sh BUILD_DIR [JOBS]}" && pwd)
JOBS=${2:-2}
CLANG_TIDY=${CLANG_TIDY:-clang-tidy}
command -v "$CLANG_TIDY" >/dev/null || { echo "run-tidy: $CLANG_TIDY not found" >&2; exit 2; }
[ -f "$BUILD/compile_commands.json" ] || { echo "run-tidy: no compile_commands.json in $BUILD" >&2; exit 2; }
cd "$ROOT"

# main.cpp is the composition root and sees the UI; src/app/ui is the UI's.
mapfile -t files < <(git ls-files -- 'src/platform/*.cpp' 'src/config/*.cpp' 'src/access/*.cpp' \
                         'src/app/*.cpp' 'src/timers/*.cpp' 'src/rules/*.cpp' \
                     | grep -v -e '^src/app/main\.cpp$' -e '^src/app/ui/')
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
printf '%s\0' "${files[@]}" \
    | xargs -0 -n 1 -P "$JOBS" "$CLANG_TIDY" -p "$BUILD" --quiet >"$log" 2>&1 || status=1
# clang-tidy's own count lines ("N warnings generated.") are noise; what it found is not.
grep -v -e '^[0-9]* warnings\? \(and [0-9]* errors\? \)\?generated\.$' \
        -e '^Suppressed [0-9]* warnings' -e '^Use -header-filter' "$log" || true
if [ $status -ne 0 ]; then
    echo "run-tidy: clang-tidy found problems in ${#files[@]} sources" >&2
    exit 1
fi
echo "run-tidy: ${#files[@]} sources clean"
