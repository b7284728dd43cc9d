#!/usr/bin/env bash
# Builds everything and runs every test, then drives the programs on a virtual X display
# (scripts/display-test.sh); then builds what has no windows (the libraries, the conversation and
# brimapp) with AddressSanitizer and UndefinedBehaviorSanitizer and runs those tests too.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")
# The programs on a real X display with a window manager: clicks, menus, painted windows.
bash scripts/display-test.sh build

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DTOOLKIT_SANITIZE=ON -DTOOLKIT_LIBRARIES_ONLY=ON -DTOOLKIT_BENCHMARKS=OFF >/dev/null
cmake --build build-sanitize -j "$jobs"
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs")
