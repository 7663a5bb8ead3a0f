#!/usr/bin/env bash
# The kits' controls in a real window: menus opened by a click and driven
# by keys, Ctrl shortcuts, an alert answered with Enter and a text field
# edited with real X input.
set -euo pipefail
build="$1"
program="$build/lumo_controls"
out="$(mktemp)"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -f "$out"' EXIT

source "$(dirname "${BASH_SOURCE[0]}")/window_lib.bash"

# Waits until the pixel at ($1, $2) has the colour $3 ("r,g,b").
wait_pixel() {
	local i
	for i in $(seq 1 100); do
		[ "$(pixel "$1" "$2")" = "$3" ] && return 0
		sleep 0.1
	done
	fail "($1, $2) is $(pixel "$1" "$2"), not $3"
}

open_title=60,110,200
closed_title=216,216,216

"$program" >"$out" 2>&1 &
pid=$!
wait_for '^ready'
wait_pixel 64 64 "$closed_title"
id="$(xdotool search --name 'Lumo Controls' | head -1)"
[ -n "$id" ] || fail "no X window named 'Lumo Controls'"
# Without a window manager nobody moves the keyboard between windows; the
# test gives it to the main window before it types there.
keyboard_to_main() { xdotool windowfocus --sync "$id" 2>/dev/null || true; }

# The window's content starts at (60, 60); the menu bar is its top row,
# "File" its first title.
xdotool mousemove 300 250
keyboard_to_main
xdotool key ctrl+s
wait_for '^command MFsa'

# A click on "File" opens its menu (the title turns blue); Escape closes it.
# An open menu has the keyboard in its own window (its left edge is drawn
# at x 62).
xdotool mousemove 72 70 click 1
wait_pixel 64 64 "$open_title"
wait_pixel 62 90 120,120,120
sleep 0.2
xdotool key Escape
wait_pixel 64 64 "$closed_title"

# Right moves to the "View" menu; Down and Enter choose its first item.
xdotool mousemove 72 70 click 1
wait_pixel 64 64 "$open_title"
wait_pixel 62 90 120,120,120
sleep 0.2
xdotool key Right
wait_pixel 64 64 "$closed_title"
wait_pixel 102 64 "$open_title"
sleep 0.3
xdotool key Down Return
wait_for '^command MVfs'
sleep 0.3

# A click in the delay field, two digits, and Enter, which goes to the
# default button "OK".
xdotool mousemove 200 120 click 1
sleep 0.3
keyboard_to_main
xdotool key End 1 2 Return
wait_for '^ok 512'

# The "Alert..." button shows an alert; Enter presses its last button.
xdotool mousemove 215 149 click 1
wait_for '^alert active'
xdotool key Return
wait_for '^alert 2'

keyboard_to_main
xdotool key ctrl+q
for i in $(seq 1 50); do
	kill -0 "$pid" 2>/dev/null || break
	sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "Ctrl+Q did not quit"
wait "$pid" || fail "the program failed"
pid=""
echo "controls_window: ok"
