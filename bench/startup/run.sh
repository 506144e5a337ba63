#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up benchmark: zel --quit-after-load on the demo configuration against a minimal Qt
# WebEngine program and headless Chromium on the same page. Builds Release into build-bench/,
# installs Debian's chromium when missing, then runs startup_bench.py (arguments pass through:
# --runs N, --only zel,minimal, --processes, --json FILE, --log FILE, --help).
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/../.."
ROOT=$PWD
BUILD=${ZEL_BENCH_BUILD:-$ROOT/build-bench}

need=()
for p in chromium xvfb qt6-base-dev qt6-webengine-dev qt6-webchannel-dev libqt6opengl6-dev cmake ninja-build \
         g++ libgtest-dev libbenchmark-dev libcurl4-openssl-dev fonts-dejavu-core python3; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
    sudo=(); [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j2 --target zel minimal_webengine
exec python3 "$ROOT/bench/startup/startup_bench.py" \
    --zel "$BUILD/zel" --minimal "$BUILD/bench/minimal_webengine" "$@"
