#!/usr/bin/env bash
# A colour-managed desktop: the monitor profile the root window advertises
# (_ICC_PROFILE) is what a real window's pixels go through on their way to
# the screen, from the start and as the desktop changes it; without one,
# or with one that cannot be used, the screen shows the window's pixels.
set -euo pipefail
build="$1"
program="$build/sdlcheck"
desktop="$build/set-monitor-profile"
out="$(mktemp)"
pid=""
own_xvfb=""
trap 'kill "$pid" 2>/dev/null || true; kill "$own_xvfb" 2>/dev/null || true; rm -f "$out"' EXIT

source "$(dirname "${BASH_SOURCE[0]}")/window_lib.bash"

# A display of our own: the root window's profile is nobody else's business.
own_display 640x480 || fail "cannot start an X display"

red="255,0,0"
blue="0,0,255"
red_on_monitor="$("$desktop" expect 255 0 0)"
blue_on_monitor="$("$desktop" expect 0 0 255)"
[ "$red_on_monitor" != "$red" ] || fail "the test monitor does not change red"

# Each channel of "r,g,b" $1 within one level of $2.
near() {
	local a b i
	IFS=, read -ra a <<<"$1"
	IFS=, read -ra b <<<"$2"
	[ "${#a[@]}" = 3 ] || return 1
	for i in 0 1 2; do
		[ $((a[i] - b[i])) -le 1 ] && [ $((b[i] - a[i])) -le 1 ] || return 1
	done
}
# Waits up to five seconds for the pixel at ($1, $2) to be near $3.
wait_pixel() {
	local i
	for i in $(seq 1 50); do
		near "$(pixel "$1" "$2")" "$3" && return 0
		sleep 0.1
	done
	fail "$4: ($1, $2) is $(pixel "$1" "$2"), expected $3"
}
# The window's content is at (40, 50): red left half, blue right half.
shows() {
	wait_pixel 60 70 "$1" "$3"
	wait_pixel 220 140 "$2" "$3"
}

"$program" >"$out" 2>&1 &
pid=$!
wait_for '^ready'
shows "$red" "$blue" "no profile"

"$desktop" swapped
shows "$red_on_monitor" "$blue_on_monitor" "the profile set while shown"

"$desktop" none
shows "$red" "$blue" "the profile removed"

"$desktop" broken
sleep 0.5
"$desktop" broken
"$desktop" swapped
"$desktop" broken
shows "$red" "$blue" "a broken profile"
[ "$(grep -c 'colour profile (_ICC_PROFILE) cannot be used' "$out")" = 1 ] \
	|| fail "a broken profile is not told once"

# A monitor plugged in while the window is shown makes the one it is on the
# second, whose profile it then goes through; unplugged, it is the first
# again.
"$desktop" none
"$desktop" swapped 1
shows "$red" "$blue" "the profile of a monitor the window is not on"
"$desktop" away
shows "$red_on_monitor" "$blue_on_monitor" "a monitor plugged in"
"$desktop" home
shows "$red" "$blue" "the monitor unplugged"
"$desktop" none 1
kill "$pid"
wait "$pid" 2>/dev/null || true

# Set before the program starts, it applies from the first picture.
"$desktop" swapped
"$program" >"$out" 2>&1 &
pid=$!
wait_for '^ready'
shows "$red_on_monitor" "$blue_on_monitor" "the profile set at start"
kill "$pid"
wait "$pid" 2>/dev/null || true
echo "monitor_profile: ok"
