#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that every tracked C++ source follows the root .clang-format; exits 1 listing the files
# that do not, with their diffs. --fix rewrites them in place instead.
#   tools/check-format.sh [--fix] [ROOT]
# The layout is that of clang-format 14 (Debian 12): other major versions break some lines
# differently, so with one of them the check is skipped (exit 77) and --fix refuses to run.
# CLANG_FORMAT names another binary (clang-format-14, say).
set -euo pipefail

fix=0
if [ "${1:-}" = --fix ]; then fix=1; shift; fi
ROOT=$(cd "${1:-$(dirname "$(readlink -f "$0")")/..}" && pwd)
CLANG_FORMAT=${CLANG_FORMAT:-clang-format}
command -v "$CLANG_FORMAT" >/dev/null || { echo "check-format: $CLANG_FORMAT not found" >&2; exit 2; }
PINNED_MAJOR=14
major=$("$CLANG_FORMAT" --version | sed -n 's/.*version \([0-9][0-9]*\)\..*/\1/p' | head -n 1 || true)
if [ "$major" != "$PINNED_MAJOR" ]; then
    echo "check-format: $CLANG_FORMAT is version ${major:-unknown}; the layout is that of" \
         "clang-format $PINNED_MAJOR (set CLANG_FORMAT to one): not checked" >&2
    [ $fix -eq 1 ] && exit 2
    exit 77
fi
cd "$ROOT"

# Tracked sources only (a build folder or a scratch file is not ours to judge); inputs for the
# fuzzers and test data are kept byte for byte.
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' ':!:fuzz/corpus/**' ':!:tests/data/**')
[ ${#files[@]} -gt 0 ] || { echo "check-format: no sources found under $ROOT" >&2; exit 2; }

if [ $fix -eq 1 ]; then
    "$CLANG_FORMAT" --style=file -i "${files[@]}"
    exit 0
fi

bad=()
for f in "${files[@]}"; do
    if ! out=$(diff -u --label "$f" --label "$f (formatted)" "$f" <("$CLANG_FORMAT" --style=file "$f")); then
        bad+=("$f")
        # Enough of the diff to see what is wrong; ./dev format fixes all of it.
        printf '%s\n' "$out" | head -n 40
    fi
done
if [ ${#bad[@]} -gt 0 ]; then
    echo "check-format: ${#bad[@]} of ${#files[@]} files are not formatted (./dev format fixes them):"
    printf '  %s\n' "${bad[@]}"
    exit 1
fi
echo "check-format: ${#files[@]} files formatted"
