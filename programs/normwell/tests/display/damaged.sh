#!/usr/bin/env bash
# Normwell's analysis over a contact table with a damaged page, which brimapp meets at the first
# move: the box says that the table could not be read (two paragraphs), and is taller than the
# one-line box that asks for a running Brimlode once brimapp has gone. Run by
# scripts/display-test.sh.
. "$TOOLKIT_ROOT/scripts/display-lib.sh"

dt_start_brimapp 3000 CONTACT1
server=$DT_PID
dt_start "$TOOLKIT_BUILD/kit/bin" ./normwell
main=$(dt_wait_window "Kestrix for Brimlode - Standardization" 20)
sleep 0.5

# Perform Data Analysis, over the damaged table, then once brimapp has gone; each box's height.
box_height() {
  local shot=$1 box
  dt_activate "$main"
  dt_click "$main" 240 57
  box=$(dt_wait_window "Error" 20)
  sleep 0.3
  dt_not_blank "$(dt_shot "$box" "$shot")"
  read -r _ _ _ height < <(dt_geometry "$box")
  dt_keys Return
  dt_wait_gone "$box"
  echo "$height"
}
damaged=$(box_height normwell-damaged-table)
kill "$server"
dt_wait_exit "$server"
gone=$(box_height normwell-brimlode-gone)
[ "$damaged" -gt $((gone + 20)) ] ||
  dt_fail "the damaged-table box is ${damaged} px high, the one-line box ${gone} px"
dt_log "passed (${damaged} px against ${gone} px)"
