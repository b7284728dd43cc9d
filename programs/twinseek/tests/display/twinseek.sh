#!/usr/bin/env bash
# Twinseek as a user meets it on a real display: started from the kit's bin/ folder, each menu
# opened by a click at its title, a match run on 20,000 sample contacts whose progress window is
# painted with its caption and a moving counter, the chart and the preview reached, a long saved
# report whose preview is painted while its pages are prepared, the program ended through
# File > Exit. Run by scripts/display-test.sh.
. "$TOOLKIT_ROOT/scripts/display-lib.sh"

dt_start_brimapp 20000
brimapp=$DT_PID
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
# moves between two pictures. The run is quick, so brimapp is slowed down while they are taken.
dt_throttle "$brimapp"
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
dt_unthrottle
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

# A saved report of some 670 pages, opened through File > Open Existing Report: the preview is on
# screen, framed and labelled with its first page, while its pages are still being prepared. The
# program is slowed down while the picture is taken, so that the preparation outlasts it.
report=$DT_WORK/long-report.MRP
awk 'BEGIN {
  printf "8000\r\n16000\r\n32000\r\n50.00\r\nContact1\r\nCOMPANY*\r\nCONTACT\r\nADDRESS\r\nCITY\r\nSTATE & ZIP\r\nPHONE1\r\n\t\r\n\"\r\n"
  printf "COMPANY*\tCONTACT\tADDRESS\tCITY\tSTATE & ZIP\tPHONE1\r\n"
  for (g = 1; g <= 8000; g++) {
    for (m = 1; m <= 2; m++)
      printf "Company %d\tContact %d-%d\t%d Main Street\tBoston\tMA, 02110\t617-555-%04d\r\n", g, g, m, g, g % 10000
    printf "\t\t\t\t\t\t\r\n"
  }
}' >"$report"
before=$(dt_windows "$twinseek")
dt_click_menu_title "$main" 0
dt_wait_new_window "$twinseek" "$before" >/dev/null || dt_fail "the File menu did not open"
dt_keys o
dialog=$(dt_wait_window "Open Existing Report" 10)
dt_activate "$dialog"
xdotool type --delay 5 "$report"
dt_keys Return
chart=$(dt_wait_window "Kestrix for Brimlode - Duplication Chart" 20)
sleep 0.5
read -r _ _ cw ch < <(dt_geometry "$chart")
dt_click "$chart" $((cw - 138)) $((ch - 20))  # "Show Report"
dt_throttle "$twinseek"
preview=$(dt_wait_title_prefix "Kestrix for Brimlode - Match Report - " 30)
sleep 1
building=$(dt_shot "$preview" twinseek-preview-building)
dt_unthrottle
sleep 8
built=$(dt_shot "$preview" twinseek-preview-built)
read -r _ _ vw vh < <(dt_geometry "$preview")
# Against a black frame, the window of a preview not painted: most of the picture differs.
convert -size "${vw}x${vh}" xc:black "$DT_WORK/black.png"
differing=$(compare -metric AE "$building" "$DT_WORK/black.png" null: 2>&1 || true)
differing=$(awk -v n="${differing%% *}" 'BEGIN { printf "%d", n }')  # it may print 1.2e+06
dt_log "preview while building: $differing of $((vw * vh)) pixels differ from a black frame"
[ "$differing" -gt $((vw * vh * 3 / 4)) ] || dt_fail "the preview is not painted while its pages are prepared"
dt_region_has_ink "$building" $((vw / 2)) $((vh - 20)) $((vw / 2)) 18           # the page label
dt_region_has_ink "$building" $((vw / 4)) 120 $((vw / 2)) 200                   # the first page
dt_region_differs "$building" "$built" $((vw / 2)) $((vh - 20)) $((vw / 2)) 18  # its page count grew since
dt_activate "$preview"
dt_keys alt+F4
dt_wait_gone "$preview"
dt_log "preview painted while its pages were prepared"

# File > Exit ends the program.
before=$(dt_windows "$twinseek")
dt_click_menu_title "$main" 0
menu=$(dt_wait_new_window "$twinseek" "$before") || dt_fail "the File menu did not open"
dt_keys e
dt_wait_exit "$twinseek" 10
dt_log "passed"
