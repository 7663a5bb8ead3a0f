#!/usr/bin/env bash
# The long fuzzing campaign (not part of ./lumo test): every fuzz target of
# a clang fuzz tree (ASan and UBSan) runs until it has made LUMO_FUZZ_RUNS
# executions or LUMO_FUZZ_UNTIL passes, at most LUMO_FUZZ_JOBS at a time,
# at the lowest priority. Small inputs and a dictionary per format keep each
# execution fast. A crash does not end a target's run: the input is kept in
# BUILD_DIR/campaign-artifacts/ and the target goes on with the executions
# it has left.
#   fuzz/campaign.sh BUILD_DIR [TARGET...]
# Writes BUILD_DIR/campaign/<target>.log and a summary line per target to
# BUILD_DIR/campaign/summary.tsv (target, executions, seconds, crashes).
set -uo pipefail
dir="$(cd "$1" && pwd)"
shift
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${LUMO_FUZZ_RUNS:-10000000}"
jobs="${LUMO_FUZZ_JOBS:-6}"
until_epoch="$(date -d "${LUMO_FUZZ_UNTIL:-+2 hours}" +%s)"
mkdir -p "$dir/campaign" "$dir/campaign-artifacts"

max_len_of() {
	case "$1" in
		png | jpeg | heif) echo 8192 ;;
		*) echo 4096 ;;
	esac
}

run_target() {
	local name="$1"
	local format="${name#fuzz_}"
	local log="$dir/campaign/$name.log"
	local work="$dir/fuzz-corpus/$format"
	local picked="$dir/campaign-seeds/$format"
	mkdir -p "$work"
	"$root/fuzz/gather_seeds.sh" "$format" "$picked"
	local corpus=("$work" "$picked")
	[ -d "$root/fuzz/seeds/$format" ] && corpus+=("$root/fuzz/seeds/$format")
	local dict=()
	[ -f "$root/fuzz/dicts/$format.dict" ] && dict=(-dict="$root/fuzz/dicts/$format.dict")
	local done_runs=0 crashes=0 start
	start="$(date +%s)"
	: >"$log"
	while [ "$done_runs" -lt "$runs" ]; do
		local left=$((until_epoch - $(date +%s)))
		[ "$left" -gt 0 ] || break
		local part="$dir/campaign/$name.part.log"
		nice -n 19 "$dir/$name" -seed="$((1 + crashes))" -runs=$((runs - done_runs)) \
			-max_total_time="$left" -max_len="$(max_len_of "$format")" -rss_limit_mb=1536 \
			-timeout=10 -print_final_stats=1 "${dict[@]}" \
			-artifact_prefix="$dir/campaign-artifacts/$name-" "${corpus[@]}" >"$part" 2>&1
		local status=$?
		cat "$part" >>"$log"
		local made
		made="$(sed -n 's/^stat::number_of_executed_units: *//p' "$part" | tail -n 1)"
		if [ -z "$made" ]; then
			# A crash ends the run before its final stats: the last status
			# line has the count.
			made="$(grep -o '^#[0-9]*' "$part" | tail -n 1 | tr -d '#')"
		fi
		done_runs=$((done_runs + ${made:-0}))
		[ "$status" -eq 0 ] && break
		crashes=$((crashes + 1))
		[ "$crashes" -lt 50 ] || break
	done
	printf '%s\t%s\t%s\t%s\n' "$name" "$done_runs" "$(($(date +%s) - start))" "$crashes" \
		>>"$dir/campaign/summary.tsv"
}
export -f run_target max_len_of
export dir root runs until_epoch

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
	for t in "$dir"/fuzz_*; do
		[ -x "$t" ] && targets+=("$(basename "$t")")
	done
fi
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_target "$1"' _ {}
cat "$dir/campaign/summary.tsv"
