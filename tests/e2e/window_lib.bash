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
