#!/usr/bin/env bash
# A match run over a contact table with a damaged page: the run ends with its error box, the
# progress window is gone before the box is, and once the box is answered the main window is left
# alone on screen. Run by scripts/display-test.sh.
. "$TOOLKIT_ROOT/scripts/display-lib.sh"

dt_start_brimapp 2000 CONTACT1
dt_start "$TOOLKIT_BUILD/kit/bin" ./twinseek
twinseek=$DT_PID

main=$(dt_wait_window "Kestrix for Brimlode - Match " 20)
read -r _ _ width height < <(dt_geometry "$main")
sleep 0.5
next_x=$((width / 2 + 20))
button_y=$((height - 20))
dt_click "$main" "$next_x" "$button_y"  # Next, to the criteria page
sleep 0.3
dt_click "$main" 179 130                # Company ticked
sleep 0.3
dt_click "$main" "$next_x" "$button_y"  # Start

box=$(dt_wait_window "Error" 20)
sleep 0.5
dt_shot "$box" twinseek-damaged-error >/dev/null
! dt_find_titled exact "Progress Meter" >/dev/null || dt_fail "the progress window is on screen beside the error box"
dt_activate "$box"
dt_keys Return
dt_wait_gone "$box"
sleep 0.5
! dt_find_titled exact "Progress Meter" >/dev/null || dt_fail "the progress window stayed after the error box"
dt_find_titled prefix "Kestrix for Brimlode - Match " >/dev/null || dt_fail "the main window is gone"
dt_not_blank "$(dt_shot "$main" twinseek-damaged-after)"
dt_log "passed"
