# Sourced by the bench scripts that run a viewer and watch it and the
# decoder processes it starts.

# read_run_options USAGE_END ARG...: [-n RUNS] [-w MS] [-k "KEY..."] IMAGE
# VIEWER [ARG...] into runs (default 3), wait_ms (3000), keys, image and
# the array viewer; a wrong call prints the calling script's usage (its
# lines 2 to USAGE_END) and exits.
read_run_options() {
	local usage_end=$1 o OPTIND=1
	shift
	runs=3 wait_ms=3000 keys=""
	while getopts "n:w:k:h" o; do
		case $o in
			n) runs=$OPTARG ;;
			w) wait_ms=$OPTARG ;;
			k) keys=$OPTARG ;;
			*) sed -n "2,${usage_end}p" "$0"; exit 2 ;;
		esac
	done
	shift $((OPTIND - 1))
	[ $# -ge 2 ] || { sed -n "2,${usage_end}p" "$0"; exit 2; }
	image=$1
	shift
	viewer=("$@")
}

# The median of KiB figures, in MiB with one decimal.
median_mib() {
	printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {printf "%.1f", v[int((NR + 1) / 2)] / 1024}'
}

# The CPU time (clock ticks) of PID and of the processes it started: a
# decode runs in a decoder while the viewer waits.
tree_ticks() {
	local total=0 c t
	for c in "$1" $(ps -o pid= --ppid "$1"); do
		t="$(awk '{ print $14 + $15 }' "/proc/$c/stat" 2>/dev/null || true)"
		total=$((total + ${t:-0}))
	done
	echo "$total"
}
