#!/usr/bin/env bash
# launch_interleaved.sh - launch to first paint for several viewers, one run
# of each in turn, so that a change in the machine's load falls on all of
# them alike rather than on whichever viewer was being measured then.
#
# usage: launch_interleaved.sh [-d IMG_DIR] [-n ROUNDS] [-r RAW_DIR] [VIEWER...]
#   VIEWER = "name|open command", {} standing for the picture.
#   IMG_DIR is a make_testset.sh folder (default perfimg). Each round opens
#   the solid 1920x1080 JPEG with every viewer, then the 24 MP JPEG with
#   every viewer; one round first is not counted. The screen is polled by
#   the shared xpoll.py (SHARED_BENCH, default the shared bench folder) on
#   one Xvfb of our own, 1920x1080, no window manager.
#   Without VIEWERs: ./build/lumoview, feh and nsxiv.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
SHARED_BENCH=${SHARED_BENCH:-}
if [ -z "$SHARED_BENCH" ]; then
	for c in "$HERE/../../shared/bench" "$HERE/../../../shared/bench" /work/shared/bench; do
		[ -f "$c/xpoll.py" ] && SHARED_BENCH=$(cd "$c" && pwd) && break
	done
fi
[ -f "$SHARED_BENCH/xpoll.py" ] || { echo "no xpoll.py: set SHARED_BENCH" >&2; exit 2; }
D=perfimg ROUNDS=10 RAW=launch-raw
while getopts "d:n:r:h" o; do
	case $o in d) D=$OPTARG ;; n) ROUNDS=$OPTARG ;; r) RAW=$OPTARG ;; *) sed -n '2,13p' "$0"; exit 2 ;; esac
done
shift $((OPTIND - 1))
if [ $# -eq 0 ]; then
	viewer="$HERE/../build/lumoview"
	set -- "lumoview|$viewer {}" \
		"feh|feh --geometry 1280x800 {}" \
		"nsxiv|nsxiv -g 1280x800 {}"
fi
SOLID="$D/solid_jpg/a_solid.jpg" PHOTO="$D/single/photo_24mp.jpg"
[ -f "$SOLID" ] && [ -f "$PHOTO" ] || { echo "no test pictures in $D" >&2; exit 2; }
. "$SHARED_BENCH/xvfb_lib.sh"
need Xvfb xdpyinfo python3
trap xvfb_cleanup EXIT
trap 'exit 130' INT TERM
xvfb_start || exit 1
mkdir -p "$RAW"
: > "$RAW/runs.tsv"

# One launch; prints the latency in ms or NA.
once() { # KIND NAME COMMAND
	local kind=$1 name=$2 cmd=$3 out
	# shellcheck disable=SC2086
	if [ "$kind" = solid ]; then
		out=$(python3 "$SHARED_BENCH/xpoll.py" open --image "$SOLID" --expect 1FB4C8 --runs 1 --warmup 0 \
			--settle 1000 --log "$RAW/$name.log" -- $cmd)
		echo "$out" | awk '/^ +run/ {for (i = 1; i <= NF; i++) if ($i ~ /^shown=/) {sub("shown=", "", $i); print $i}}'
	else
		out=$(python3 "$SHARED_BENCH/xpoll.py" open --image "$PHOTO" --runs 1 --warmup 0 \
			--settle 2000 --log "$RAW/$name.log" -- $cmd)
		echo "$out" | awk '/^ +run/ {for (i = 1; i <= NF; i++) if ($i ~ /^first=/) {sub("first=", "", $i); print $i}}'
	fi
}

for round in $(seq 0 "$ROUNDS"); do
	for kind in solid photo; do
		for entry in "$@"; do
			IFS='|' read -r name cmd <<<"$entry"
			ms=$(once "$kind" "$name" "$cmd")
			printf '%s\t%s\t%s\t%s\t%s\n' "$round" "$kind" "$name" "${ms:-NA}" \
				"$(cut -d' ' -f1 /proc/loadavg)" >> "$RAW/runs.tsv"
			sleep 0.3
		done
	done
done

echo "| viewer | solid 1920x1080 JPEG, launch to paint (ms) | 24 MP JPEG, launch to first paint (ms) |"
echo "|---|---|---|"
for entry in "$@"; do
	IFS='|' read -r name _ <<<"$entry"
	cells=()
	for kind in solid photo; do
		cells+=("$(awk -F'\t' -v k="$kind" -v n="$name" '$1 > 0 && $2 == k && $3 == n && $4 != "NA" {print $4}' \
			"$RAW/runs.tsv" | sort -n | awk '{v[NR] = $1} END {
				if (!NR) {print "NA"; exit}
				m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
				printf "%.1f (%.1f-%.1f, n=%d)", m, v[1], v[NR], NR}')")
	done
	printf '| %s | %s | %s |\n' "$name" "${cells[0]}" "${cells[1]}"
done
echo
echo "Cells: median (min-max) over $ROUNDS rounds after 1 warm-up round, one launch of each viewer in turn; per-run figures and the load average in $RAW/runs.tsv."
