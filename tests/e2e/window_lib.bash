# Helpers the real-window scripts source. The program under test writes
# its output to the file named by $out.

fail() { echo "$(basename "$0" .sh): $*" >&2; echo "--- program output:" >&2; cat "$out" >&2; exit 1; }

# Waits until the program's output has a line matching $1.
wait_for() {
	local i
	for i in $(seq 1 100); do
		grep -q "$1" "$out" && return 0
		sleep 0.1
	done
	fail "no \"$1\""
}

# The colour of one screen pixel as "r,g,b".
pixel() {
	import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null \
		| sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p' | head -1
}

# A screenshot of the whole display, kept in $work/screen.png for the two
# helpers after it, so that several looks at one moment agree.
screen() { import -window root "$work/screen.png"; }
# The colour of one pixel of the last screenshot, as rrggbb.
shot_pixel() {
	convert "$work/screen.png" -crop "1x1+$1+$2" -depth 8 txt:- | tail -n 1 |
		sed -E 's/.*#([0-9A-Fa-f]{6}).*/\1/' | tr 'A-F' 'a-f'
}
# The first and last column of row $1 of the last screenshot with colour
# $2, as "first last".
extent() {
	convert "$work/screen.png" -crop "x1+0+$1" -depth 8 txt:- |
		awk -v c="#$2" 'toupper($3) == toupper(c) { split($1, p, ","); x = p[1] + 0;
			if (first == "") first = x; last = x } END { print first, last }'
}

# The id of the first window whose title matches $1, waiting at most
# fifteen seconds (the machine may be busy with other tests).
find_window() {
	local i found
	for i in $(seq 1 150); do
		found="$(xdotool search --name "$1" 2>/dev/null | head -n 1 || true)"
		[ -n "$found" ] && { echo "$found"; return 0; }
		sleep 0.1
	done
	return 1
}

# Starts an X display of our own and exports DISPLAY, so that no other
# test's windows (nor our window manager) meet theirs. Its pid is left in
# $own_xvfb for the caller's clean-up. Arguments: the screen's size, then
# any options for Xvfb. The server picks a free number itself and tells it
# once it listens: a number picked here could be taken by another run's
# server between the look and the start, and both tests would then talk
# to the one display that goes away when its owner ends.
own_display() {
	local told n="" i
	told="$(mktemp)"
	Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp "${@:2}" 3>"$told" >/dev/null 2>&1 &
	own_xvfb=$!
	for i in $(seq 1 300); do
		# A whole line only: the number is written once the server listens.
		read -r n <"$told" && break
		n=""
		kill -0 "$own_xvfb" 2>/dev/null || break
		sleep 0.05
	done
	rm -f "$told"
	if [ -z "$n" ]; then
		kill "$own_xvfb" 2>/dev/null || true
		own_xvfb=""
		return 1
	fi
	export DISPLAY=":$n"
}
