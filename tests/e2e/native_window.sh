#!/usr/bin/env bash
# A real window through each native backend on X11: the x11 backend (the
# default there) and SDL (which LUMO_BACKEND=sdl keeps). The pixels it
# draws are read back from the X server, and real X input reaches it. The
# x11 backend also: maps no SDL, shows its pixels on an X server without
# shared memory, and composes dead keys through the input method.
set -euo pipefail
build="$1"
program="$build/sdlcheck"
out="$(mktemp)"
pid=""
own_xvfb=""
trap 'kill "$pid" 2>/dev/null || true; [ -n "$own_xvfb" ] && kill "$own_xvfb" 2>/dev/null; rm -f "$out"' EXIT

source "$(dirname "${BASH_SOURCE[0]}")/window_lib.bash"

# Without a display the program says so and fails.
if env -u DISPLAY -u WAYLAND_DISPLAY "$program" >/dev/null 2>"$out.err"; then
	fail "it ran without a display"
fi
grep -q '^lumoview: cannot open a display: ' "$out.err" || fail "no display message: $(cat "$out.err")"
rm -f "$out.err"

start() {
	: >"$out"
	LANG=C.UTF-8 LUMO_BACKEND="$1" "$program" >"$out" 2>&1 &
	pid=$!
	wait_for '^ready'
}

# The window's content is at (40, 50): red left half, blue right half.
shows_picture() {
	[ "$(pixel 60 70)" = "255,0,0" ] || fail "$1: left half is $(pixel 60 70)"
	[ "$(pixel 220 140)" = "0,0,255" ] || fail "$1: right half is $(pixel 220 140)"
}

quit() {
	xdotool key q
	wait "$pid" || fail "$1: the program failed"
	pid=""
}

for backend in x11 sdl; do
	start "$backend"
	shows_picture "$backend"
	if [ "$backend" = x11 ] && grep -q 'libSDL2' "/proc/$pid/maps"; then
		fail "x11: SDL is loaded"
	fi

	# A key typed over the window reaches the focus view as its bytes.
	xdotool mousemove 100 100
	xdotool key a Return
	wait_for '^key 61'
	wait_for '^key 0a'

	# A native resize reaches FrameResized, and the view follows it.
	id="$(xdotool search --name 'sdl check' | head -1)"
	[ -n "$id" ] || fail "$backend: no X window named 'sdl check'"
	xdotool windowsize "$id" 300 150
	wait_for '^resized 299 149'
	[ "$(pixel 320 180)" = "0,0,255" ] || fail "$backend: after the resize (320, 180) is $(pixel 320 180)"

	# Borderless over the whole screen, as the viewer's full-screen mode asks.
	size="$(xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*x[0-9]*\) pixels.*/\1/p')"
	w="${size%x*}"
	h="${size#*x}"
	xdotool key f
	wait_for "^resized $((w - 1)) $((h - 1))"
	[ "$(pixel 3 3)" = "255,0,0" ] || fail "$backend: full screen: (3, 3) is $(pixel 3 3)"
	[ "$(pixel $((w - 3)) $((h - 3)))" = "0,0,255" ] ||
		fail "$backend: full screen: the far corner is $(pixel $((w - 3)) $((h - 3)))"
	quit "$backend"
done

# An X server that shares no memory (as one on another machine) gets the
# pixels in its requests.
own_display 640x480 -extension MIT-SHM || fail "cannot start an X display without MIT-SHM"
start x11
shows_picture "x11 without MIT-SHM"

# A dead key and the letter after it make one character through the input
# method: with a layout that gets a dead key while the program runs (the
# apostrophe's key, as on US international) ...
xdotool mousemove 100 100
"$build/set-key" 48 dead_acute quotedbl
xdotool key dead_acute e
wait_for '^key c3a9'
quit "x11, a dead key from a new layout"
# ... and with one that has it from the start.
start x11
xdotool mousemove 100 100
xdotool key dead_acute e
wait_for '^key c3a9'
quit "x11, a dead key"
echo "native_window: ok"
