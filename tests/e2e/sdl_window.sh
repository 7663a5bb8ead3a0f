#!/usr/bin/env bash
# A real window through the SDL backend: the pixels it draws are read back
# from the X server, and real X input reaches it.
set -euo pipefail
build="$1"
program="$build/sdlcheck"
out="$(mktemp)"
trap 'kill "$pid" 2>/dev/null || true; rm -f "$out"' EXIT

source "$(dirname "${BASH_SOURCE[0]}")/window_lib.bash"

# Without a display the program says so and fails.
if env -u DISPLAY -u WAYLAND_DISPLAY "$program" >/dev/null 2>"$out.err"; then
	fail "it ran without a display"
fi
grep -q '^lumoview: cannot open a display: ' "$out.err" || fail "no display message: $(cat "$out.err")"
rm -f "$out.err"

"$program" >"$out" 2>&1 &
pid=$!
wait_for '^ready'

# The window's content is at (40, 50): red left half, blue right half.
[ "$(pixel 60 70)" = "255,0,0" ] || fail "left half is $(pixel 60 70)"
[ "$(pixel 220 140)" = "0,0,255" ] || fail "right half is $(pixel 220 140)"

# A key typed over the window reaches the focus view as its bytes.
xdotool mousemove 100 100
xdotool key a Return
wait_for '^key 61'
wait_for '^key 0a'

# A native resize reaches FrameResized, and the view follows it.
id="$(xdotool search --name 'sdl check' | head -1)"
[ -n "$id" ] || fail "no X window named 'sdl check'"
xdotool windowsize "$id" 300 150
wait_for '^resized 299 149'
[ "$(pixel 320 180)" = "0,0,255" ] || fail "after the resize (320, 180) is $(pixel 320 180)"

# Borderless over the whole screen, as the viewer's full-screen mode asks.
size="$(xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*x[0-9]*\) pixels.*/\1/p')"
w="${size%x*}"
h="${size#*x}"
xdotool key f
wait_for "^resized $((w - 1)) $((h - 1))"
[ "$(pixel 3 3)" = "255,0,0" ] || fail "full screen: (3, 3) is $(pixel 3 3)"
[ "$(pixel $((w - 3)) $((h - 3)))" = "0,0,255" ] || fail "full screen: the far corner is $(pixel $((w - 3)) $((h - 3)))"

xdotool key q
wait "$pid" || fail "the program failed"
echo "sdl_window: ok"
