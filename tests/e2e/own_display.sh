#!/usr/bin/env bash
# Tests that start displays of their own at the same moment (two runs of
# the suite side by side) each get a server of their own: one that talked
# to another's display lost it when that test ended.   own_display.sh BUILD_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/window_lib.bash"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Each asks for a screen of its own width, so the server that answers tells
# whose it is.
for k in 1 2 3 4 5 6; do
	(
		own_xvfb=""
		own_display "$((320 + k))x240" || { echo "none" >"$work/$k"; exit 0; }
		echo "$DISPLAY $(xdpyinfo | sed -n 's/^ *dimensions: *\([0-9]*\)x.*/\1/p')" >"$work/$k"
		sleep 1
		kill "$own_xvfb"
	) &
done
wait

for k in 1 2 3 4 5 6; do
	read -r display width <"$work/$k" || { echo "own_display: run $k told nothing" >&2; exit 1; }
	[ "$display" != none ] || { echo "own_display: run $k got no display" >&2; exit 1; }
	[ "$width" = "$((320 + k))" ] ||
		{ echo "own_display: run $k on $display talks to a server $width wide, not its own" >&2; exit 1; }
done
