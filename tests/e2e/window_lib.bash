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

# Starts an X display of our own and exports DISPLAY, so that no other
# test's windows (nor our window manager) meet theirs. Its pid is left in
# $own_xvfb for the caller's clean-up. Arguments: the screen's size.
own_display() {
	local n i
	for n in $(seq 181 230); do
		[ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
		Xvfb ":$n" -screen 0 "$1x24" -nolisten tcp >/dev/null 2>&1 &
		own_xvfb=$!
		for i in $(seq 1 100); do
			DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && break
			sleep 0.05
		done
		if DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
			export DISPLAY=":$n"
			return 0
		fi
		kill "$own_xvfb" 2>/dev/null || true
		own_xvfb=""
	done
	return 1
}
