#!/usr/bin/env bash
# Normwell's main road on a real display, by mouse: the analysis wizard walked from page 1 to
# Start, a standard double-clicked into Auto Add and two permutations added to the scheme,
# Compare with its red lines, and a standardization run to its closing box; then File > Exit.
# Run by scripts/display-test.sh.
. "$TOOLKIT_ROOT/scripts/display-lib.sh"

# Fails unless the region holds pure-red text pixels (the lines Compare marks).
has_red() {
  local file=$1 share
  share=$(convert "$file" -crop "${4}x${5}+${2}+${3}" +repage -fuzz 25% -fill white +opaque "rgb(255,0,0)" \
    -fill black -opaque "rgb(255,0,0)" -negate -format '%[fx:mean]' info:)
  awk -v s="$share" 'BEGIN { exit !(s > 0.001) }' || dt_fail "$file: no red lines in ${4}x${5}+${2}+${3}"
}

dt_start_brimapp 300
kit=$DT_WORK/kit
mkdir -p "$kit/Schemes" "$kit/Temp" "$kit/Help"
cp -r "$TOOLKIT_BUILD/kit/bin" "$kit/bin"  # the scheme files go to this kit, not the build's
cp "$TOOLKIT_BUILD/kit/Help/"* "$kit/Help/" 2>/dev/null || true
dt_start "$kit/bin" ./normwell
normwell=$DT_PID

main=$(dt_wait_window "Kestrix for Brimlode - Standardization" 20)
sleep 0.5
start=$(dt_shot "$main" normwell-start)
dt_not_blank "$start"
mapfile -t titles < <(dt_ink_runs "$start" 4 14)
[ "${#titles[@]}" -eq 3 ] || dt_fail "expected the titles File, Options and Help in the menu bar, found ${#titles[@]}"
menu_x() {
  local start end
  read -r start end <<<"${titles[$1]}"
  echo $(((start + end) / 2))
}

# Help > Use Wizard... (the second item).
before=$(dt_windows "$normwell")
dt_click "$main" "$(menu_x 2)" 10
menu=$(dt_wait_new_window "$normwell" "$before") || dt_fail "the Help menu did not open"
dt_shot "$menu" normwell-help-menu >/dev/null
dt_click "$menu" 60 32
wizard=$(dt_wait_window "Data Analysis Wizard - STEP 1" 10)
read -r _ _ ww wh < <(dt_geometry "$wizard")
next_x=$((ww - 8 - 70 - 4 - 35))
button_y=$((wh - 18))
for step in 1 2 3 4; do
  sleep 0.3
  shot=$(dt_shot "$wizard" "normwell-wizard-$step")
  dt_not_blank "$shot"
  [ "$(dt_title "$wizard")" = "Data Analysis Wizard - STEP $step" ] || dt_fail "wizard shows \"$(dt_title "$wizard")\""
  dt_click "$wizard" "$next_x" "$button_y"  # Next >, then Start on the last page
done
dt_wait_gone "$wizard"
dt_log "wizard walked to Start"

# The analysis of COMPANY fills the permutation list.
sleep 2
analysed=$(dt_shot "$main" normwell-analysed)
dt_region_differs "$start" "$analysed" 12 120 300 200

# Double-click line 6 into Auto Add, select lines 5 and 7, Add To Scheme.
line_y() { echo $((121 + 14 * $1)); }
xdotool mousemove --window "$main" 70 "$(line_y 6)" click --repeat 2 --delay 80 1
sleep 0.3
dt_click "$main" 70 "$(line_y 5)"
xdotool keydown ctrl mousemove --window "$main" 70 "$(line_y 7)" click 1 keyup ctrl
sleep 0.3
selected=$(dt_shot "$main" normwell-selected)
dt_click "$main" 70 461  # Add To Scheme
added=$(dt_shot "$main" normwell-added)
dt_region_differs "$selected" "$added" 340 135 300 40  # the scheme grid's first rows
dt_log "added to the scheme"

# Options > Processing > Compare Analysis To Scheme.
before=$(dt_windows "$normwell")
dt_click "$main" "$(menu_x 1)" 10
options=$(dt_wait_new_window "$normwell" "$before") || dt_fail "the Options menu did not open"
before=$(dt_windows "$normwell")
dt_click "$options" 60 54
processing=$(dt_wait_new_window "$normwell" "$before") || dt_fail "the Processing menu did not open"
dt_shot "$processing" normwell-processing-menu >/dev/null
dt_click "$processing" 60 10
sleep 0.5
compared=$(dt_shot "$main" normwell-compared)
has_red "$compared" 12 115 290 300
dt_log "compare marked red lines"

# Perform Standardization, to its closing box.
before=$(dt_windows "$normwell")
dt_click "$main" 495 472
box=$(dt_wait_window "Information" 30)
sleep 0.3
dt_not_blank "$(dt_shot "$box" normwell-standardized)"
dt_keys Return
dt_wait_gone "$box"
[ -s "$kit/Schemes/PCOMPANY.sch" ] || dt_fail "the scheme of COMPANY was not saved"

# File > Exit.
before=$(dt_windows "$normwell")
dt_click "$main" "$(menu_x 0)" 10
menu=$(dt_wait_new_window "$normwell" "$before") || dt_fail "the File menu did not open"
dt_keys x
dt_wait_exit "$normwell" 10
dt_log "passed"
