#!/usr/bin/env bash
# Files dropped on the viewer's window by another program (XDND, with a
# test drag source of its own connection): a dropped file opens, its URI
# percent-decoded; a drop of no file is declined and changes nothing.
#   file_drop.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
viewer="$build/lumoview"
drag_source="$build/xdnd-source"
source "$(dirname "${BASH_SOURCE[0]}")/window_lib.bash"

work="$(mktemp -d)"
pid=""
own_xvfb=""
out="$work/out"
cleanup() {
	[ -n "$pid" ] && kill "$pid" 2>/dev/null || true
	[ -n "$own_xvfb" ] && kill "$own_xvfb" 2>/dev/null || true
	rm -rf "$work"
}
trap cleanup EXIT

own_display 1280x800 || fail "no display of our own"
convert -size 300x200 xc:'#ff0000' "$work/a.png"
mkdir "$work/drop here"
convert -size 300x200 xc:'#0000ff' "$work/drop here/b 100%.png"

"$viewer" "$work/a.png" >"$out" 2>&1 &
pid=$!
win="$(find_window '^Lumo View$')" || fail "no window titled Lumo View"
eval "$(xdotool getwindowgeometry --shell "$win")"
cx=$((X + WIDTH / 2))
cy=$((Y + HEIGHT / 2))
# Waits up to ten seconds for the middle of the window to be colour $1.
centre_is() {
	local i
	for i in $(seq 1 100); do
		[ "$(pixel "$cx" "$cy")" = "$1" ] && return 0
		sleep 0.1
	done
	fail "$2: the middle of the window is $(pixel "$cx" "$cy"), not $1"
}
centre_is 255,0,0 "at the start"

# Not a file: declined, and the picture stays.
answer="$("$drag_source" "$win" "$cx" "$cy" "https://example.invalid/b.png")" || fail "the drop of a web address got no answer"
[ "$(echo "$answer" | tail -1)" = "finished 0" ] || fail "a web address was taken: $answer"
sleep 0.3
centre_is 255,0,0 "after a drop of no file"

answer="$("$drag_source" "$win" "$cx" "$cy" "file://$(printf %s "$work" | sed 's/ /%20/g')/drop%20here/b%20100%25.png")" ||
	fail "the drop of a file got no answer"
[ "$answer" = "$(printf 'status 1\nfinished 1')" ] || fail "the file was not taken: $answer"
centre_is 0,0,255 "after the drop of a file"
echo "file_drop: ok"
