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
# any options for Xvfb. A number free when looked at may be taken by
# another run's server before ours starts (ours then ends at once, and the
# other answers on the display): the display is ours only if its lock
# names the server started here. The server does not reset when its last
# client leaves: a program that connected while it reset (after the check
# here, say) would be turned away.
own_display() {
	local n i holder
	for n in $(seq 181 230); do
		[ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
		Xvfb ":$n" -screen 0 "$1x24" -nolisten tcp -noreset "${@:2}" >/dev/null 2>&1 &
		own_xvfb=$!
		for i in $(seq 1 100); do
			DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && break
			kill -0 "$own_xvfb" 2>/dev/null || break
			sleep 0.05
		done
		holder="$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null || true)"
		if [ "$holder" = "$own_xvfb" ] && DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
			export DISPLAY=":$n"
			return 0
		fi
		kill "$own_xvfb" 2>/dev/null || true
		own_xvfb=""
	done
	return 1
}
