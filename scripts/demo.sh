#!/usr/bin/env bash
# Builds the kit and opens a program on sample contacts served by the stand-in contact manager:
#   bash scripts/demo.sh            Twinseek
#   bash scripts/demo.sh normwell   Normwell
set -euo pipefail
program=${1:-twinseek}
case "$program" in
  twinseek|normwell) ;;
  *) echo "usage: bash scripts/demo.sh [twinseek|normwell]" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

kit=build/kit
if [ ! -x "$kit/bin/$program" ] || [ ! -x "$kit/bin/brimapp" ]; then
  echo "demo: the kit is built in $kit, but $program and the stand-in contact manager are not there yet."
  exit 0
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: no display to open $program on; run it in a desktop session (or under xvfb-run)."
  exit 1
fi

db="$kit/demo-contacts.db"
if [ ! -f "$db" ]; then
  "$kit/bin/brimapp" --db "$db" --sample 2000 --fill-only
fi
export BRIMLODE_DB=$PWD/$db
"$kit/bin/brimapp" --db "$db" &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
cd "$kit/bin" && "./$program"
