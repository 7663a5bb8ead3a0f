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

fail() { echo "controls_window: $*" >&2; echo "--- program output:" >&2; cat "$out" >&2; exit 1; }

wait_for() {
	local i
	for i in $(seq 1 100); do
		grep -q "$1" "$out" && return 0
		sleep 0.1
	done
	fail "no \"$1\""
}

pixel() {
	import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null \
		| sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p' | head -1
}

"$program" >"$out" 2>&1 &
pid=$!
wait_for '^ready'
sleep 0.3

# The window's content starts at (60, 60); the menu bar is its top row,
# "File" its first title.
xdotool mousemove 300 250
xdotool key ctrl+s
wait_for '^command MFsa'

# A click on "File" opens its menu (the title turns blue); Escape closes it.
xdotool mousemove 72 70 click 1
sleep 0.4
[ "$(pixel 64 64)" = "60,110,200" ] || fail "the open title is $(pixel 64 64)"
xdotool key Escape
sleep 0.4
[ "$(pixel 64 64)" = "216,216,216" ] || fail "after Escape the title is $(pixel 64 64)"

# Right moves to the "View" menu; Down and Enter choose its first item.
xdotool mousemove 72 70 click 1
sleep 0.3
xdotool key Right Down Return
wait_for '^command MVfs'

# A click in the delay field, two digits, and Enter, which goes to the
# default button "OK".
xdotool mousemove 200 120 click 1
sleep 0.2
xdotool key End 1 2 Return
wait_for '^ok 512'

# The "Alert..." button shows an alert; Enter presses its last button.
xdotool mousemove 215 149 click 1
sleep 0.5
xdotool key Return
wait_for '^alert 2'

# Without a window manager the keyboard stays with the alert's window once
# it is gone; a click on the main window and the close request end it.
xdotool mousemove 300 250 click 1
xdotool key ctrl+q
for i in $(seq 1 50); do
	kill -0 "$pid" 2>/dev/null || break
	sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "Ctrl+Q did not quit"
wait "$pid" || fail "the program failed"
pid=""
echo "controls_window: ok"
