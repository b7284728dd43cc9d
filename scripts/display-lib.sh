# Helpers for the tests that drive the programs on a real X display with a window manager.
# scripts/display-test.sh starts a virtual display and a window manager for each test script
# programs/*/tests/display/*.sh and runs it with these variables set:
#   DISPLAY           the display to use
#   TOOLKIT_ROOT      the source tree
#   TOOLKIT_BUILD     the build folder; the kit is $TOOLKIT_BUILD/kit
#   DISPLAY_SHOTS     where screenshots go ($TOOLKIT_BUILD/display-shots)
# A test script sources this file first:
#   . "$TOOLKIT_ROOT/scripts/display-lib.sh"
# It then runs with `set -euo pipefail`, in a fresh temporary folder $DT_WORK, and every process
# started through dt_start or dt_start_brimapp is ended when the script exits, however it exits.
#
# Programs and the contact server
#   dt_start_brimapp N          fills a temporary database with N sample contacts and serves it
#                               from a temporary socket folder (XDG_RUNTIME_DIR is set to it, so
#                               every program started afterwards talks to this server)
#   dt_start DIR PROGRAM ARGS   starts a program in folder DIR; its process id is left in DT_PID
#   dt_running PID              true while the process lives
#   dt_wait_exit PID [SECONDS]  waits for the process to end; fails when it does not
# Windows (IDs are X window ids; titles are exact, not patterns)
#   dt_wait_window TITLE [SECONDS]      prints the id of the visible window titled TITLE
#   dt_wait_title_prefix PREFIX [SECONDS]  the same for a title beginning with PREFIX
#   dt_wait_gone ID [SECONDS]          waits until the window is no longer visible
#   dt_title ID                        prints the window's title
#   dt_geometry ID                     prints "X Y WIDTH HEIGHT" of the window on the screen
#   dt_windows PID                     prints the ids of the visible windows of a process
#   dt_wait_new_window PID "IDS" [SECONDS]  prints the id of a visible window of PID not in IDS
#                                      (a menu that popped up, a dialog that opened)
#   dt_wm_functions ID                 prints the window functions the window asks the window
#                                      manager for (Motif hints: 1 all, 2 resize, 4 move,
#                                      8 minimise, 16 maximise, 32 close); 1 when it asks nothing
#   dt_click ID X Y                    a left click at X,Y inside the window
#   dt_menu_titles FILE                prints the middle X of each title in the menu bar of a
#                                      screenshot of a main window (the bar's first 18 rows)
#   dt_open_menu ID PID X              clicks the menu title at X in window ID's menu bar and
#                                      prints the id of the menu that popped up (fails if none)
#   dt_keys KEY...                     types keys (xdotool names) into the window that has the
#                                      focus: a menu that popped up, a dialog just opened
#   dt_activate ID                     raises the window and gives it the focus
#   dt_open_each_menu ID PID FILE NAME COUNT  finds the COUNT titles of the window's menu bar in its
#                                      picture FILE, opens each by a click, checks that a menu that
#                                      is not blank pops up (saved as NAME-menu-N) and closes it;
#                                      the titles' "START END" are left in DT_MENU_TITLES
#   dt_click_menu_title ID N           a click at the middle of title N (from 0) of DT_MENU_TITLES
# Screenshots and pixels (files are PNG)
#   dt_shot ID NAME             saves the window as it is on screen to $DISPLAY_SHOTS/NAME.png
#                               and prints that path
#   dt_not_blank FILE           fails when the picture holds fewer than 3 colours
#   dt_region_has_ink FILE X Y W H   fails when the region is of one colour
#   dt_region_differs A B X Y W H    fails when the region is the same in both pictures
#   dt_ink_runs FILE Y H [GAP]  prints "START END" of each run of columns holding dark pixels
#                               in the strip from row Y, H rows high; runs closer than GAP
#                               (default 8) pixels are joined: the titles of a menu bar, the
#                               captions of a row of buttons
# Reporting
#   dt_log TEXT...              a line on standard error
#   dt_fail TEXT...             the line, then the script ends with 1

set -euo pipefail

DT_WORK=$(mktemp -d "${TMPDIR:-/tmp}/display-test.XXXXXX")
DT_PIDS=()
mkdir -p "$DISPLAY_SHOTS"

dt_log() { echo "${DT_NAME:-display}: $(date +%T) $*" >&2; }
dt_fail() {
  dt_log "FAIL: $*"
  exit 1
}

dt_cleanup() {
  local pid
  for pid in "${DT_PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${DT_PIDS[@]}"; do
    for _ in $(seq 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$DT_WORK"
}
trap dt_cleanup EXIT

dt_running() { kill -0 "$1" 2>/dev/null; }

# Slows a process down as a busy machine would, for runs too quick to be watched: it is stopped
# for 48 ms of every 50 until dt_unthrottle.
dt_throttle() {
  DT_THROTTLED=$1
  (while kill -STOP "$DT_THROTTLED" 2>/dev/null; do
    sleep 0.048
    kill -CONT "$DT_THROTTLED" 2>/dev/null || true
    sleep 0.002
  done) &
  DT_THROTTLE=$!
  DT_PIDS+=("$DT_THROTTLE")
}
dt_unthrottle() {
  kill "$DT_THROTTLE" 2>/dev/null || true
  wait "$DT_THROTTLE" 2>/dev/null || true
  kill -CONT "$DT_THROTTLED" 2>/dev/null || true
}

dt_start() {
  local dir=$1
  shift
  (cd "$dir" && exec "$@") >"$DT_WORK/$(basename "$1").$RANDOM.log" 2>&1 &
  DT_PID=$!
  DT_PIDS+=("$DT_PID")
}

# Starts brimapp on $1 sample contacts; with a table named in $2, the middle leaf page of that
# table is overwritten with garbage first, as a failing disk would leave it.
dt_start_brimapp() {
  local count=$1 damaged=${2:-} brimapp=$TOOLKIT_BUILD/kit/bin/brimapp
  export XDG_RUNTIME_DIR=$DT_WORK/run
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  "$brimapp" --db "$DT_WORK/contacts.db" --sample "$count" --fill-only >/dev/null ||
    dt_fail "brimapp could not fill the sample database"
  [ -z "$damaged" ] || dt_damage_table "$DT_WORK/contacts.db" "$damaged"
  dt_start "$DT_WORK" "$brimapp" --db "$DT_WORK/contacts.db"
  for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/dde/BRIMLODE.DATA" ] && return 0
    dt_running "$DT_PID" || break
    sleep 0.1
  done
  dt_fail "brimapp did not start serving"
}

# Overwrites the middle leaf page of table $2 in database $1 with garbage. The file is made whole
# first (its log copied in, rollback journal), so the damaged page is the one the next opener reads.
dt_damage_table() {
  local db=$1 table=$2 page size
  sqlite3 "$db" "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE;" >/dev/null ||
    dt_fail "cannot make $db whole"
  read -r page size < <(sqlite3 -separator ' ' "$db" "SELECT pageno, pgsize FROM dbstat
    WHERE name='$table' AND pagetype='leaf' ORDER BY pageno
    LIMIT 1 OFFSET (SELECT count(*) / 2 FROM dbstat WHERE name='$table' AND pagetype='leaf')")
  [ -n "$page" ] && [ "$page" -gt 1 ] || dt_fail "$table has no leaf page to damage"
  head -c "$size" /dev/zero | tr '\0' x | dd of="$db" bs="$size" seek=$((page - 1)) count=1 conv=notrunc status=none
}

dt_wait_exit() {
  local pid=$1 seconds=${2:-10}
  for _ in $(seq $((seconds * 10))); do
    dt_running "$pid" || return 0
    sleep 0.1
  done
  dt_fail "process $pid did not end within $seconds s"
}

dt_title() { xdotool getwindowname "$1"; }

dt_geometry() {
  xwininfo -id "$1" | awk '
    /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF }
    END { print x, y, w, h }'
}

# Visible windows whose title passes a test: $1 is "exact" or "prefix", $2 the text.
dt_find_titled() {
  local how=$1 text=$2 id title
  for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    title=$(xdotool getwindowname "$id" 2>/dev/null) || continue
    if [ "$how" = exact ] && [ "$title" = "$text" ]; then echo "$id"; return 0; fi
    if [ "$how" = prefix ] && [ "${title#"$text"}" != "$title" ]; then echo "$id"; return 0; fi
  done
  return 1
}

dt_wait_titled() {
  local how=$1 text=$2 seconds=${3:-10} id
  for _ in $(seq $((seconds * 10))); do
    if id=$(dt_find_titled "$how" "$text"); then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  dt_fail "no window titled \"$text\" ($how) within $seconds s; visible: $(dt_visible_titles)"
}
dt_wait_window() { dt_wait_titled exact "$@"; }
dt_wait_title_prefix() { dt_wait_titled prefix "$@"; }

dt_visible_titles() {
  local id
  for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    printf '"%s" ' "$(xdotool getwindowname "$id" 2>/dev/null)"
  done
}

dt_wait_gone() {
  local id=$1 seconds=${2:-10}
  for _ in $(seq $((seconds * 10))); do
    xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$id" || return 0
    sleep 0.1
  done
  dt_fail "window $id still visible after $seconds s"
}

dt_windows() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | sort || true; }

dt_wait_new_window() {
  local pid=$1 before=$2 seconds=${3:-5} id
  for _ in $(seq $((seconds * 10))); do
    for id in $(dt_windows "$pid"); do
      if ! grep -qx "$id" <<<"$before"; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.1
  done
  return 1
}

dt_wm_functions() {
  local hints flags functions
  hints=$(xprop -id "$1" _MOTIF_WM_HINTS | sed -n 's/.*= *//p' | tr -d ' ')
  IFS=, read -r flags functions _ <<<"$hints"
  if [ -n "${flags:-}" ] && [ $((flags & 1)) -ne 0 ]; then echo $((functions)); else echo 1; fi
}

dt_click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.3
}

dt_menu_titles() {
  local start end
  while read -r start end; do echo $(((start + end) / 2)); done < <(dt_ink_runs "$1" 4 14)
}

dt_open_menu() {
  local id=$1 pid=$2 x=$3 before menu
  before=$(dt_windows "$pid")
  dt_click "$id" "$x" 10
  menu=$(dt_wait_new_window "$pid" "$before") || dt_fail "a click on the menu title at x $x opened nothing"
  echo "$menu"
}

dt_keys() {
  xdotool key --clearmodifiers "$@"
  sleep 0.3
}

dt_activate() {
  timeout 5 xdotool windowactivate --sync "$1" >/dev/null 2>&1 || dt_fail "window $1 could not be activated"
}

dt_open_each_menu() {
  local id=$1 pid=$2 file=$3 name=$4 count=$5 i before menu
  mapfile -t DT_MENU_TITLES < <(dt_ink_runs "$file" 4 14)
  [ "${#DT_MENU_TITLES[@]}" -eq "$count" ] ||
    dt_fail "expected $count titles in the menu bar, found ${#DT_MENU_TITLES[@]}"
  for ((i = 0; i < count; i++)); do
    before=$(dt_windows "$pid")
    dt_click_menu_title "$id" "$i"
    menu=$(dt_wait_new_window "$pid" "$before") || dt_fail "a click on menu title $((i + 1)) opened nothing"
    dt_not_blank "$(dt_shot "$menu" "$name-menu-$((i + 1))")"
    dt_keys Escape
    dt_wait_gone "$menu"
  done
}

dt_click_menu_title() {
  local start end
  read -r start end <<<"${DT_MENU_TITLES[$2]}"
  dt_click "$1" $(((start + end) / 2)) 10
}

dt_shot() {
  local id=$1 file=$DISPLAY_SHOTS/$2.png x y w h
  read -r x y w h < <(dt_geometry "$id")
  # Taken from the screen, so a menu or dialog lying over the window is in the picture.
  import -silent -window root -crop "${w}x${h}+${x}+${y}" +repage "$file" || dt_fail "no screenshot of $id"
  echo "$file"
}

dt_colours() { identify -format '%k' "$1"; }

dt_not_blank() {
  local colours
  colours=$(dt_colours "$1")
  [ "$colours" -ge 3 ] || dt_fail "$1 is blank ($colours colours)"
}

dt_crop() { convert "$1" -crop "${4}x${5}+${2}+${3}" +repage "$6"; }

dt_region_has_ink() {
  local file=$1 region=$DT_WORK/region.png
  dt_crop "$file" "$2" "$3" "$4" "$5" "$region"
  [ "$(dt_colours "$region")" -ge 2 ] || dt_fail "$file: region ${4}x${5}+${2}+${3} is of one colour"
}

dt_region_differs() {
  local a=$1 b=$2 differing
  dt_crop "$a" "$3" "$4" "$5" "$6" "$DT_WORK/region-a.png"
  dt_crop "$b" "$3" "$4" "$5" "$6" "$DT_WORK/region-b.png"
  differing=$(compare -metric AE "$DT_WORK/region-a.png" "$DT_WORK/region-b.png" null: 2>&1 || true)
  [ "${differing%% *}" != 0 ] || dt_fail "region ${5}x${6}+${3}+${4} is the same in $a and $b"
}

dt_ink_runs() {
  local file=$1 y=$2 h=$3 gap=${4:-8} width
  width=$(identify -format '%w' "$file")
  # One row: a column is bright where any of its pixels in the strip is dark.
  convert "$file" -crop "${width}x${h}+0+${y}" +repage -colorspace gray -threshold 50% -negate \
    -scale "${width}x1!" -depth 8 txt:- |
    awk -v gap="$gap" -F'[,:() ]+' '
      NR > 1 { ink = ($4 > 0); if (ink) { if (start < 0 || $1 - last > gap) { if (start >= 0) print start, last; start = $1 } last = $1 } }
      BEGIN { start = -1 }
      END { if (start >= 0) print start, last }'
}
