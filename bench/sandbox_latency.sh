#!/usr/bin/env bash
# Launch-to-picture and next-picture times of Lumo View with its decoder
# sandbox and without it (--no-sandbox), beside feh and nsxiv, in one run
# of the shared scripts (/work/shared/bench or LUMO_SHARED_BENCH), so that
# what the sandbox costs is read against the same machine's noise.
#   bench/sandbox_latency.sh BUILD_DIR PHOTO_24MP.jpg PAIR_DIR [RUNS]
# PAIR_DIR holds two 24-megapixel photographs, the second after the first
# in name order.
set -euo pipefail
build="$(cd "$1" && pwd)"
photo="$(realpath "$2")"
pair="$(realpath "$3")"
runs="${4:-9}"
shared="${LUMO_SHARED_BENCH:-/work/shared/bench}"
mapfile -t two < <(find "$pair" -maxdepth 1 -type f | sort | head -n 2)
# The "done" line: the whole picture on screen.
median() { grep -E "^(done|shown) " | head -n 1; }

declare -a names=("lumoview (sandbox)" "lumoview --no-sandbox" "feh" "nsxiv")
declare -a opens=("$build/lumoview {}" "$build/lumoview --no-sandbox {}" "feh {}" "nsxiv {}")
declare -a nexts=("$build/lumoview {A}" "$build/lumoview --no-sandbox {A}" "feh {A} {B}" "nsxiv {A} {B}")
for i in "${!names[@]}"; do
	read -r -a open_cmd <<<"${opens[$i]}"
	read -r -a next_cmd <<<"${nexts[$i]}"
	echo "== ${names[$i]}"
	echo "open: $(bash "$shared/open_latency.sh" -n "$runs" "$photo" "${open_cmd[@]}" 2>/dev/null | median)"
	echo "next: $(bash "$shared/next_latency.sh" -n "$runs" "${two[0]}" "${two[1]}" "${next_cmd[@]}" 2>/dev/null | median)"
done
