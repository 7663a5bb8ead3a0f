#!/usr/bin/env bash
# The viewer in a real X display: an image appears centred at natural size,
# Space shows the next one, l fills the view, f covers the screen, q quits
# with status 0.   viewer_window.sh BUILD_DIR   (DISPLAY must be set)
set -euo pipefail
build="$(cd "$1" && pwd)"
viewer="$build/lumoview"
source "$(dirname "${BASH_SOURCE[0]}")/window_lib.bash"

work="$(mktemp -d)"
pid=""
own_xvfb=""
cleanup() {
	[ -n "$pid" ] && kill "$pid" 2>/dev/null || true
	[ -n "$own_xvfb" ] && kill "$own_xvfb" 2>/dev/null || true
	rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

# A display of our own, so that other real-window tests running at the same
# time cannot cover our window (there is no window manager to stack them).
own_display 1920x1080 || { echo "no display" >&2; exit 1; }

fail() {
	echo "FAIL: $*" >&2
	import -window root "$work/screen.png" 2>/dev/null && cp "$work/screen.png" /tmp/viewer_e2e_fail.png
	exit 1
}

# Two pictures told apart by colour; the first is smaller than the window.
convert -size 200x100 xc:'#ff0000' "$work/a.png"
convert -size 160x120 xc:'#0000ff' "$work/b.png"

# Polls until the check function succeeds, for at most fifteen seconds
# (the machine may be busy with other tests).
wait_for() {
	local i
	for i in $(seq 1 150); do
		screen
		if "$@"; then return 0; fi
		sleep 0.1
	done
	return 1
}

"$viewer" "$work/a.png" &
pid=$!

win="$(find_window '^Lumo View$')" || fail "no window titled Lumo View"
eval "$(xdotool getwindowgeometry --shell "$win")"
# Content area: 641 x 481 pixels at (30, 30) without a window manager.
[ "$WIDTH" = 641 ] && [ "$HEIGHT" = 481 ] || fail "window is ${WIDTH}x${HEIGHT}"
left=$X
top=$Y

# The red picture at natural size, centred in the image area: as many black
# columns on its left as on its right.
red_row() {
	local e
	e="$(extent $((top + 240)) ff0000)"
	[ -n "${e% *}" ] && [ "$e" != " " ]
}
wait_for red_row || fail "the red picture never appeared"
read -r first last <<<"$(extent $((top + 240)) ff0000)"
[ $((last - first + 1)) = 200 ] || fail "picture is $((last - first + 1)) pixels wide, not 200"
view_left=$left
view_right=$((left + 626))
margin_left=$((first - view_left))
margin_right=$((view_right - last))
diff=$((margin_left - margin_right))
[ "${diff#-}" -le 1 ] || fail "not centred: margins $margin_left and $margin_right"
[ "$(shot_pixel $((left + 20)) $((top + 240)))" = 000000 ] || fail "margin is not black"

xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win" 2>/dev/null || true

# Space: the next file of the folder, the blue one.
xdotool key --window "$win" space
blue_centre() { [ "$(shot_pixel $((left + 313)) $((top + 240)))" = 0000ff ]; }
wait_for blue_centre || fail "Space did not show the next picture"

# l: Scale to Fit stretches the picture over the whole view.
xdotool key --window "$win" l
blue_corners() {
	[ "$(shot_pixel $((left + 3)) $((top + 60)))" = 0000ff ] &&
		[ "$(shot_pixel $((left + 620)) $((top + 445)))" = 0000ff ]
}
wait_for blue_corners || fail "l did not fill the view"

# f: the window covers the screen.
xdotool key --window "$win" f
covers() {
	eval "$(xdotool getwindowgeometry --shell "$win")"
	[ "$X" = 0 ] && [ "$Y" = 0 ] && [ "$WIDTH" = 1920 ] && [ "$HEIGHT" = 1080 ] &&
		[ "$(shot_pixel 1800 900)" = 0000ff ]
}
wait_for covers || fail "f did not cover the screen"

# q: the program ends with status 0.
# The window may be gone before xdotool sends the key release.
xdotool key --window "$win" q 2>/dev/null || true
status=0
for i in $(seq 1 150); do
	kill -0 "$pid" 2>/dev/null || break
	sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then fail "q did not end the program"; fi
wait "$pid" || status=$?
pid=""
[ "$status" = 0 ] || fail "exit status $status"
echo "ok"
