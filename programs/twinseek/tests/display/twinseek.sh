#!/usr/bin/env bash
# Twinseek as a user meets it on a real display: started from the kit's bin/ folder, each menu
# opened by a click at its title, a match run on 20,000 sample contacts whose progress window is
# painted with its caption and a moving counter, the chart and the preview reached, the program
# ended through File > Exit. Run by scripts/display-test.sh.
. "$TOOLKIT_ROOT/scripts/display-lib.sh"

dt_start_brimapp 20000
dt_start "$TOOLKIT_BUILD/kit/bin" ./twinseek
twinseek=$DT_PID

main=$(dt_wait_window "Kestrix for Brimlode - Match " 20)
read -r _ _ width height < <(dt_geometry "$main")
sleep 0.5
cover=$(dt_shot "$main" twinseek-cover)
dt_not_blank "$cover"

# The menu titles File, Options and Help, each opened by a click.
dt_open_each_menu "$main" "$twinseek" "$cover" twinseek 3

# Next: to the criteria page; the forward button stands right of the middle of the button bar.
next_x=$((width / 2 + 20))
button_y=$((height - 20))
dt_click "$main" "$next_x" "$button_y"
criteria=$(dt_shot "$main" twinseek-criteria)
dt_region_differs "$cover" "$criteria" 0 30 "$width" 200

# Company and Contact ticked in the criteria grid's check-box column.
for row_y in 130 150; do
  dt_click "$main" 179 "$row_y"
done
ticked=$(dt_shot "$main" twinseek-ticked)
dt_region_differs "$criteria" "$ticked" 150 120 60 40

dt_log "menus opened"

# Start. The progress window is painted while the run works: its caption reads, and its counter
# moves between two pictures.
dt_click "$main" "$next_x" "$button_y"
progress=$(dt_wait_window "Progress Meter" 10)
read -r _ _ pw ph < <(dt_geometry "$progress")
# The window asks the window manager for moving only: no close, minimise or maximise function.
functions=$(dt_wm_functions "$progress")
[ $((functions & 0x39)) -eq 0 ] || dt_fail "the progress window allows close, minimise or maximise ($functions)"
sleep 0.3
first=$(dt_shot "$progress" twinseek-progress-1)
sleep 0.7
second=$(dt_shot "$progress" twinseek-progress-2)
dt_not_blank "$first"
dt_region_has_ink "$first" 8 8 200 18                # the group box caption
dt_region_has_ink "$first" 16 38 $((pw / 2 - 24)) 20  # "Records Processed:"
dt_region_differs "$first" "$second" $((pw / 2 - 20)) 38 $((pw / 2)) 20  # the counter

dt_log "progress window painted"

# The chart, then the preview through "Show Report".
chart=$(dt_wait_window "Kestrix for Brimlode - Duplication Chart" 120)
sleep 0.5
chart_shot=$(dt_shot "$chart" twinseek-chart)
dt_not_blank "$chart_shot"
read -r _ _ cw ch < <(dt_geometry "$chart")
dt_click "$chart" $((cw - 138)) $((ch - 20))  # "Show Report", left of "Close"
preview=$(dt_wait_window "Kestrix for Brimlode - Match Report" 20)
sleep 1
dt_not_blank "$(dt_shot "$preview" twinseek-preview)"

# Closing the preview asks whether to save the report: No.
before=$(dt_windows "$twinseek")
dt_activate "$preview"
dt_keys alt+F4
question=$(dt_wait_new_window "$twinseek" "$before" 5) || dt_fail "closing the preview asked nothing"
dt_shot "$question" twinseek-save-question >/dev/null
dt_keys alt+n
dt_wait_gone "$preview"

# File > Exit ends the program.
before=$(dt_windows "$twinseek")
dt_click_menu_title "$main" 0
menu=$(dt_wait_new_window "$twinseek" "$before") || dt_fail "the File menu did not open"
dt_keys e
dt_wait_exit "$twinseek" 10
dt_log "passed"
