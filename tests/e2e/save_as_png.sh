#!/usr/bin/env bash
# Save As through the save panel with the keyboard only, as PNG, and read
# the written file back with an independent decoder (ImageMagick).
# Argument 1: the build folder. Needs DISPLAY (./lumo test starts Xvfb).
set -euo pipefail

build="$(cd "$1" && pwd)"
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$(dirname "${BASH_SOURCE[0]}")/window_lib.bash"
work="$(mktemp -d)"
viewer_pid=""
cleanup() {
	if [ -n "$viewer_pid" ]; then
		kill "$viewer_pid" 2>/dev/null || true
		wait "$viewer_pid" 2>/dev/null || true
	fi
	if [ -n "${xvfb_pid:-}" ]; then
		kill "$xvfb_pid" 2>/dev/null || true
		wait "$xvfb_pid" 2>/dev/null || true
	fi
	rm -rf "$work"
}
trap cleanup EXIT

fail() {
	echo "save_as_png: $*" >&2
	if [ -s "$work/viewer.log" ]; then
		echo "save_as_png: the viewer said:" >&2
		tail -n 20 "$work/viewer.log" >&2
	fi
	exit 1
}

# A display of its own: the keys typed here must reach this viewer, not a
# window another test opened at the same time.
own_xvfb=""
own_display 1280x1024 || fail "no display of our own"
xvfb_pid="$own_xvfb"

# The panel opens in the folder of the picture, with its name offered (all
# of it selected, so that typing replaces it).
mkdir -p "$work/home" "$work/pictures"
convert -size 96x64 gradient:red-blue "$work/pictures/picture.bmp"
expected="$(identify -format '%w %h' "$work/pictures/picture.bmp")"

HOME="$work/home" "$build/lumoview" "$work/pictures/picture.bmp" >"$work/viewer.log" 2>&1 &
viewer_pid=$!

# The id of the visible window with that title, once it is there.
find_window() {
	local id=""
	for _ in $(seq 1 200); do
		id="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)"
		[ -n "$id" ] && { echo "$id"; return 0; }
		sleep 0.1
	done
	return 1
}

# Without a window manager nobody hands the keyboard back to a window when
# a menu closes, so each step gives it to the window first, as one would.
# The window is looked up by its title each time: its id may change while
# it is being set up.
keys_to() {
	local title="$1"
	shift
	local attempt window
	for attempt in 1 2 3 4 5; do
		window="$(find_window "$title")" || fail "no window \"$title\""
		if xdotool windowfocus --sync "$window" 2>/dev/null; then
			sleep 0.2
			xdotool "$@"
			sleep 0.3
			return 0
		fi
		sleep 0.2
	done
	fail "cannot give the keyboard to \"$title\""
}

find_window "Lumo View" >/dev/null || fail "the viewer's window did not appear"
sleep 0.5
keys_to "Lumo View" key ctrl+s
find_window "Save Image" >/dev/null || fail "Ctrl+S did not open the save panel"

keys_to "Save Image" type --delay 30 "copy.png"
# Tab to "Settings...", Tab to "Format:"; Down opens the menu, then JPEG,
# then PNG; Enter chooses it.
keys_to "Save Image" key Tab Tab
keys_to "Save Image" key Down
# The open menu is a window of its own and has the keyboard now.
xdotool key --delay 100 Down Down Return
sleep 0.3
keys_to "Save Image" key Return

saved="$work/pictures/copy.png"
for _ in $(seq 1 100); do
	[ -s "$saved" ] && break
	sleep 0.1
done
[ -s "$saved" ] || fail "nothing was saved; the picture's folder holds: $(ls -A "$work/pictures")"

format="$(identify -format '%m %w %h' "$saved")" || fail "ImageMagick cannot read $saved"
[ "$format" = "PNG $expected" ] || fail "wrote \"$format\", wanted \"PNG $expected\""
[ "$(ls -A "$work/pictures" | tr '\n' ' ')" = "copy.png picture.bmp " ] ||
	fail "left behind: $(ls -A "$work/pictures")"
[ -z "$(ls -A "$work/home")" ] || fail "left in the home folder: $(ls -A "$work/home")"

# The pixels survived: the top-left corner is the gradient's red.
corner="$(convert "$saved" -format '%[pixel:p{0,0}]' info:)"
case "$corner" in
	*"255,0,0"* | *"red"*) ;;
	*) fail "the top-left pixel is $corner, not red" ;;
esac
echo "save_as_png: ok ($format)"
