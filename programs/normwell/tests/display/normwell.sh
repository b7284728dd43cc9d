#!/usr/bin/env bash
# Normwell as a user meets it on a real display: started from the kit's bin/ folder, each menu
# opened by a click at its title, COMPANY chosen in the field list and analysed over 30,000 sample
# contacts with the progress window painted (caption and a moving counter), the permutation list
# filled, the about box shown, and the program ended through File > Exit. Run by
# scripts/display-test.sh.
. "$TOOLKIT_ROOT/scripts/display-lib.sh"

dt_start_brimapp 30000
dt_start "$TOOLKIT_BUILD/kit/bin" ./normwell
normwell=$DT_PID

main=$(dt_wait_window "Kestrix for Brimlode - Standardization" 20)
read -r _ _ width height < <(dt_geometry "$main")
[ "$width" -ge 640 ] && [ "$height" -ge 500 ] || dt_fail "the main window is ${width}x${height}"
sleep 0.5
start=$(dt_shot "$main" normwell-start)
dt_not_blank "$start"

# The menu titles File, Options and Help, each opened by a click.
dt_open_each_menu "$main" "$normwell" "$start" normwell 3
dt_log "menus opened"

# COMPANY in the field list: a click opens the list, typing finds the field, Return takes it.
before=$(dt_windows "$normwell")
dt_click "$main" 80 57
popup=$(dt_wait_new_window "$normwell" "$before") || dt_fail "the field list did not open"
dt_keys C O Return
dt_wait_gone "$popup"
chosen=$(dt_shot "$main" normwell-company)
dt_region_differs "$start" "$chosen" 10 46 140 22

# Perform Data Analysis. The progress window is painted while the run works: its caption reads
# and its counter moves between two pictures.
dt_click "$main" 240 57
progress=$(dt_wait_window "Progress Meter" 10)
read -r _ _ pw _ < <(dt_geometry "$progress")
sleep 0.3
first=$(dt_shot "$progress" normwell-progress-1)
sleep 0.7
second=$(dt_shot "$progress" normwell-progress-2)
dt_not_blank "$first"
dt_region_has_ink "$first" 8 8 200 18                                     # "Analyzing Data..."
dt_region_has_ink "$first" 16 38 $((pw / 2 - 24)) 20                      # "Records Processed:"
dt_region_differs "$first" "$second" $((pw / 2 - 20)) 38 $((pw / 2)) 20  # the counter
dt_log "progress window painted"

dt_wait_gone "$progress" 120
sleep 0.5
analysed=$(dt_shot "$main" normwell-analysed)
dt_region_differs "$chosen" "$analysed" 12 115 300 290  # the permutation list filled
dt_region_has_ink "$analysed" 250 115 60 290            # its counts
dt_log "list filled"

# Help > About shows the picture; Escape closes it.
before=$(dt_windows "$normwell")
dt_click_menu_title "$main" 2
menu=$(dt_wait_new_window "$normwell" "$before") || dt_fail "the Help menu did not open"
dt_keys a
about=$(dt_wait_window "About Kestrix - Standardization" 5)
sleep 0.3
dt_not_blank "$(dt_shot "$about" normwell-about)"
dt_keys Escape
dt_wait_gone "$about"

# File > Exit ends the program.
before=$(dt_windows "$normwell")
dt_click_menu_title "$main" 0
dt_wait_new_window "$normwell" "$before" >/dev/null || dt_fail "the File menu did not open"
dt_keys x
dt_wait_exit "$normwell" 10
dt_log "passed"
