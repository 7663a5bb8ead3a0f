#!/usr/bin/env bash
# The viewer under a real window manager (openbox): its content sits where
# its frame says whatever the decorations, full screen is the window
# manager's own and covers the screen exactly, ten round trips leave the
# frame where it was, and dialogs and alerts belong to the main window.
#   window_manager.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
viewer="$build/lumoview"
source "$(dirname "${BASH_SOURCE[0]}")/window_lib.bash"

work="$(mktemp -d)"
pid=""
wm=""
own_xvfb=""
cleanup() {
	[ -n "$pid" ] && kill "$pid" 2>/dev/null || true
	[ -n "$wm" ] && kill "$wm" 2>/dev/null || true
	[ -n "$own_xvfb" ] && kill "$own_xvfb" 2>/dev/null || true
	rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

fail() {
	echo "FAIL: $*" >&2
	import -window root "$work/screen.png" 2>/dev/null && cp "$work/screen.png" /tmp/window_manager_fail.png
	[ -f "$work/out" ] && cat "$work/out" >&2
	exit 1
}

own_display 1280x800 || fail "no display of our own"
W=1280
H=800
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# As long as the other waits: on a machine busy with other tests openbox
# may take seconds to come up.
for i in $(seq 1 300); do
	xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
	sleep 0.05
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "openbox did not start"

convert -size 300x200 xc:'#ff0000' "$work/a.png"
convert -size 300x200 xc:'#0000ff' "$work/b.png"

# Polls a check for at most fifteen seconds.
poll() {
	local i
	for i in $(seq 1 150); do
		if "$@"; then return 0; fi
		sleep 0.1
	done
	return 1
}
# The content area of window $1 on the screen, as "x y width height".
content() {
	xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
		/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print x, y, w, h }'
}
start_viewer() {
	"$viewer" "$@" >"$work/out" 2>&1 &
	pid=$!
	win="$(find_window '^Lumo View$')" || fail "no window titled Lumo View"
}
ended() { ! kill -0 "$pid" 2>/dev/null; }
# q, typed into the main window once the window manager has given it the
# keyboard (which a dialog may still hold for a moment).
quit_viewer() {
	local i status=0
	for i in $(seq 1 10); do
		xdotool windowactivate --sync "$win" 2>/dev/null || true
		xdotool key --window "$win" q 2>/dev/null || true
		for j in $(seq 1 10); do
			ended && break 2
			sleep 0.1
		done
	done
	ended || fail "q did not end the program"
	wait "$pid" || status=$?
	pid=""
	[ "$status" = 0 ] || fail "exit status $status"
}

# --- Placement and full screen.
start_viewer "$work/a.png"
# The frame (30, 30, 670, 510) is the content area: the decorations lie
# around it, not in it.
at_frame() { [ "$(content "$win")" = "30 30 641 481" ]; }
poll at_frame || fail "content at $(content "$win"), not 30 30 641 481"
extents="$(xprop -id "$win" _NET_FRAME_EXTENTS)"
case "$extents" in *"= 0, 0, 0, 0"* | *"not found"*) fail "no decorations: $extents" ;; esac
xdotool windowactivate --sync "$win" 2>/dev/null || true

full() {
	[ "$(content "$win")" = "0 0 $W $H" ] &&
		xprop -id "$win" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN
}
windowed() {
	at_frame && ! xprop -id "$win" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN &&
		[ "$(xprop -id "$win" _NET_FRAME_EXTENTS)" = "$extents" ]
}
xdotool key --window "$win" f
poll full || fail "f: content at $(content "$win"), $(xprop -id "$win" _NET_WM_STATE)"
# The whole screen is the window's: the menu bar on the top row, the
# status bar on the bottom one, the picture centred between the scroll
# bar and the left edge.
on_screen() {
	screen
	local e
	e="$(extent 400 ff0000)"
	[ -n "${e% *}" ] && [ "$(shot_pixel 4 4)" != 000000 ] && [ "$(shot_pixel $((W / 2)) $((H - 2)))" != 000000 ]
}
poll on_screen || fail "full screen: no menu bar, status bar or picture"
read -r first last <<<"$(extent 400 ff0000)"
margin_left=$first
margin_right=$((W - 15 - last))
diff=$((margin_left - margin_right))
[ "${diff#-}" -le 1 ] || fail "full screen: picture not centred (margins $margin_left, $margin_right)"
xdotool key --window "$win" f
poll windowed || fail "back: content at $(content "$win")"

for trip in $(seq 2 10); do
	xdotool key --window "$win" f
	poll full || fail "round trip $trip: not full screen: $(content "$win")"
	xdotool key --window "$win" f
	poll windowed || fail "round trip $trip: content at $(content "$win"), not 30 30 641 481"
done

# Moved and sized by the user, the window comes back from full screen to
# where the user left it.
xdotool windowsize "$win" 800 500
xdotool windowmove "$win" 200 150
moved=""
settled() { moved="$(content "$win")"; [ "${moved#* * }" = "800 500" ] && [ "${moved%% *}" != 30 ]; }
poll settled || fail "the user's move and resize did not happen: $(content "$win")"
sleep 0.5
moved="$(content "$win")"
xdotool key --window "$win" f
poll full || fail "after the move: not full screen: $(content "$win")"
xdotool key --window "$win" f
back() { [ "$(content "$win")" = "$moved" ]; }
poll back || fail "after the move: back at $(content "$win"), not $moved"

# --- Dialogs. The Delay dialog keeps the frame the viewer gives it and
# belongs to the main window.
xdotool key --window "$win" e
dialog="$(find_window '^Delay$')" || fail "e opened no Delay window"
xprop -id "$dialog" WM_TRANSIENT_FOR | grep -qi "$(printf '0x%x' "$win")" ||
	fail "Delay: $(xprop -id "$dialog" WM_TRANSIENT_FOR)"
dialog_at() { [ "$(content "$dialog")" = "30 30 121 91" ]; }
poll dialog_at || fail "Delay at $(content "$dialog"), not 30 30 121 91"
quit_viewer

# An alert has the application's name for a title, belongs to the window
# that asked, opens over it and takes the keyboard.
start_viewer
xdotool windowactivate --sync "$win" 2>/dev/null || true
xdotool key --window "$win" ctrl+s
alert="$(find_window '^lumoview$')" || fail "no alert titled lumoview"
xprop -id "$alert" WM_TRANSIENT_FOR | grep -qi "$(printf '0x%x' "$win")" ||
	fail "alert: $(xprop -id "$alert" WM_TRANSIENT_FOR)"
active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$alert" ]; }
poll active || fail "the alert does not have the keyboard"
read -r ax ay aw ah <<<"$(content "$alert")"
cx=$((ax + aw / 2))
cy=$((ay + ah / 2))
[ "$cx" -ge 30 ] && [ "$cx" -le 670 ] && [ "$cy" -ge 30 ] && [ "$cy" -le 510 ] ||
	fail "the alert's centre ($cx, $cy) is not over the main window"
gone() { ! xwininfo -id "$1" >/dev/null 2>&1 || xwininfo -id "$1" | grep -q IsUnMapped; }
xdotool key Return
poll gone "$alert" || fail "Return did not answer the alert"
quit_viewer
echo "ok"
