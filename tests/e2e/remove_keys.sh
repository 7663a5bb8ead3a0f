#!/usr/bin/env bash
# Removing pictures with real X keys: Ctrl+- and - each take exactly one
# picture out of the sequence (X types text for Ctrl+-, which must not act
# a second time).   remove_keys.sh BUILD_DIR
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

# A display of our own, so no other window covers ours.
own_display 1024x768 || { echo "no display" >&2; exit 1; }

fail() {
	echo "remove_keys: $*" >&2
	exit 1
}

# Four pictures told apart by colour, in the folder's order.
convert -size 100x100 xc:'#ff0000' "$work/Img1.png"
convert -size 100x100 xc:'#00ff00' "$work/Img2.png"
convert -size 100x100 xc:'#0000ff' "$work/Img3.png"
convert -size 100x100 xc:'#ffff00' "$work/Img4.png"

# The colour at the centre of the image area (the window's content is at
# (30, 30) without a window manager), as rrggbb.
centre() {
	import -window root -crop "1x1+343+270" -depth 8 txt:- 2>/dev/null | tail -n 1 |
		sed -E 's/.*#([0-9A-Fa-f]{6}).*/\1/' | tr 'A-F' 'a-f'
}
# Polls for at most fifteen seconds until the centre shows colour $1.
shows() {
	local i
	for i in $(seq 1 150); do
		[ "$(centre)" = "$1" ] && return 0
		sleep 0.1
	done
	return 1
}
# The centre keeps colour $1 for a second: a late second removal shows.
stays() {
	local i
	for i in $(seq 1 10); do
		[ "$(centre)" = "$1" ] || return 1
		sleep 0.1
	done
}

"$viewer" "$work/Img1.png" &
pid=$!
win="$(find_window '^Lumo View$')" || fail "no window titled Lumo View"
shows ff0000 || fail "Img1 never appeared"
xdotool windowfocus --sync "$win" 2>/dev/null || true

xdotool key --window "$win" ctrl+minus
shows 00ff00 || fail "Ctrl+- from Img1 did not show Img2 (the centre is $(centre))"
stays 00ff00 || fail "Ctrl+- removed more than one picture (the centre is $(centre))"

xdotool key --window "$win" minus
shows 0000ff || fail "- from Img2 did not show Img3 (the centre is $(centre))"
stays 0000ff || fail "- removed more than one picture (the centre is $(centre))"

# Only Img3 and Img4 are left, and the step wraps round from the last.
xdotool key --window "$win" space
shows ffff00 || fail "Space from Img3 did not show Img4"
xdotool key --window "$win" space
shows 0000ff || fail "the sequence left is not Img3, Img4"
echo "remove_keys: ok"
