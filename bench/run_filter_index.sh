#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Release and runs the indexed filter-list benchmark on the real block lists.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
if ! dpkg-query -W -f='${Status}' webext-ublock-origin-firefox 2>/dev/null | grep -q 'install ok installed'; then
    sudo=(); [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends webext-ublock-origin-firefox
fi
cmake -S . -B build-index-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_CORE_ONLY=ON >/dev/null
cmake --build build-index-rel -j2 --target bench_filter_index
exec build-index-rel/bench/bench_filter_index "$@"
