#!/usr/bin/env bash
# Runs every executable programs/*/tests/display/*.sh on a display of its own: a virtual X server
# (Xvfb) with a window manager (openbox), so windows are mapped, decorated, exposed and clicked as
# on a user's screen. The helpers the test scripts share are in scripts/display-lib.sh.
#   scripts/display-test.sh [BUILD_FOLDER] [NAME]   (default: build; NAME: only the scripts
#                                                    programs/NAME/tests/display/*.sh)
# Screenshots are left in BUILD_FOLDER/display-shots. Ends with 1 when any test script fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(cd "${1:-build}" && pwd)

export TOOLKIT_ROOT=$root TOOLKIT_BUILD=$build DISPLAY_SHOTS=$build/display-shots
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
mkdir -p "$DISPLAY_SHOTS"

passed=0
failed=0
run_one() {
  local script=$1 name xvfb wm display_file status=0
  name=$(basename "$(dirname "$(dirname "$(dirname "$script")")")")/$(basename "$script" .sh)
  display_file=$(mktemp)
  # -displayfd picks a free display number, so parallel runs never meet.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$display_file" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
  if [ ! -s "$display_file" ]; then
    echo "display-test: $name: Xvfb did not start" >&2
    kill "$xvfb" 2>/dev/null || true
    return 1
  fi
  export DISPLAY=:$(head -n1 "$display_file")
  rm -f "$display_file"
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  # The window manager is ready once it has announced itself on the root window.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  echo "display-test: $name on $DISPLAY"
  DT_NAME=$name bash "$script" || status=$?
  kill "$wm" "$xvfb" 2>/dev/null || true
  wait "$wm" "$xvfb" 2>/dev/null || true
  return $status
}

shopt -s nullglob
for script in programs/${2:-*}/tests/display/*.sh; do
  [ -x "$script" ] || continue
  if run_one "$root/$script"; then
    passed=$((passed + 1))
  else
    echo "display-test: $script failed" >&2
    failed=$((failed + 1))
  fi
done
echo "display-test: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
