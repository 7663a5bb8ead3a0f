#!/usr/bin/env bash
# walk_matrix.sh - how late the steps of a slide show (1-second delay) and of
# a hand walk (two keys a second) reach the screen, for several viewers in
# one run, over a folder such as dir100/ of make_testset.sh.
#
# usage: walk_matrix.sh [-d DIR] [-n STEPS] [-r RAW_DIR] [VIEWER...]
#   VIEWER = "name|setup|slide-show command|key command"; {DIR} is the folder,
#   {FIRST} its first picture; setup is lumoview (its delay is set through
#   the settings dialog and the show started with t) or none.
#   Without VIEWERs: ./build/lumoview, feh and nsxiv.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
D=perfimg/dir100 STEPS=60 RAW=walk-raw
while getopts "d:n:r:h" o; do
	case $o in d) D=$OPTARG ;; n) STEPS=$OPTARG ;; r) RAW=$OPTARG ;; *) sed -n '2,12p' "$0"; exit 2 ;; esac
done
shift $((OPTIND - 1))
D=$(cd "$D" && pwd)
FIRST=$(find "$D" -maxdepth 1 -type f \( -name '*.jpg' -o -name '*.png' \) | sort | head -n 1)
if [ $# -eq 0 ]; then
	viewer="$HERE/../build/lumoview"
	set -- \
		"lumoview|lumoview|$viewer {FIRST}|$viewer {FIRST}" \
		"feh|none|feh --geometry 1280x800 -D 1 --start-at {FIRST} {DIR}|feh --geometry 1280x800 --start-at {FIRST} {DIR}" \
		"nsxiv|none|nsxiv -g 1280x800 -S 1 {DIR}|nsxiv -g 1280x800 {DIR}"
fi
mkdir -p "$RAW"
expand() { local c=${1//\{DIR\}/$D}; echo "${c//\{FIRST\}/$FIRST}"; }
cell() { awk '/lateness ms/ {print $10 " / " $12 " / " $14 " (" $2 " of " $4 " seen)"}' "$1"; }
echo "| viewer | slide show, 1 s: late by ms (median / p95 / max) | two keys a second: key to picture, ms (median / p95 / max) |"
echo "|---|---|---|"
for entry in "$@"; do
	IFS='|' read -r name setup show keys <<<"$entry"
	# shellcheck disable=SC2046
	python3 "$HERE/step_lateness.py" --mode slideshow --setup "$setup" --delay 1 --steps "$STEPS" \
		--raw "$RAW/$name.slideshow.raw" -- $(expand "$show") > "$RAW/$name.slideshow.txt" 2>&1
	# shellcheck disable=SC2046
	python3 "$HERE/step_lateness.py" --mode keys --rate 2 --steps "$STEPS" \
		--raw "$RAW/$name.keys.raw" -- $(expand "$keys") > "$RAW/$name.keys.txt" 2>&1
	printf '| %s | %s | %s |\n' "$name" "$(cell "$RAW/$name.slideshow.txt")" "$(cell "$RAW/$name.keys.txt")"
done
echo
echo "Slide show: each step against its due time, the previous picture's appearance plus the delay. Keys: sent through XTest every 0.5 s."
