#!/usr/bin/env bash
# The long fuzzing campaign (not part of ./lumo test): every fuzz target of
# a clang fuzz tree (ASan and UBSan) runs until it has made LUMO_FUZZ_RUNS
# executions or spent LUMO_FUZZ_SECONDS, at most LUMO_FUZZ_JOBS targets at a
# time, at the lowest priority. Small inputs, a dictionary per format and
# the targets' own small pixel limit keep each execution fast. libFuzzer
# runs in fork mode so that a crash, a timeout or an allocation past the
# limit is kept (in BUILD_DIR/campaign-artifacts/) and the run goes on; the
# slowest targets get more than one job (LUMO_FUZZ_FORKS, e.g.
# "jpeg2000=4 heif=2": the executions of all of a target's jobs count).
# Another run of the same targets beside a running one needs its own
# LUMO_FUZZ_TAG, which names its logs, and its own LUMO_FUZZ_SEED (else it
# repeats the first run's mutations); their lines add up in summary.tsv.
# ASAN_OPTIONS=malloc_context_size=0:max_malloc_fill_size=0 makes the
# targets that allocate much for each input (jxl) a third faster: ASan then
# records no stack for each allocation, so a leak comes without one and the
# library leaks lsan.supp passes over are reported (heif: keep the stacks).
# Found inputs are replayed with the defaults.
#   fuzz/campaign.sh BUILD_DIR [TARGET...]
# Writes BUILD_DIR/campaign/<target>.log and a line per target to
# BUILD_DIR/campaign/summary.tsv: target, executions, seconds, then the
# ooms, timeouts and crashes found.
set -uo pipefail
dir="$(cd "$1" && pwd)"
shift
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${LUMO_FUZZ_RUNS:-10000000}"
jobs="${LUMO_FUZZ_JOBS:-6}"
seconds="${LUMO_FUZZ_SECONDS:-3600}"
seed="${LUMO_FUZZ_SEED:-1}"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:${LSAN_OPTIONS:-}"
# The fuzz tree recovers from UBSan's reports, and in fork mode the log of
# a job that ends well is thrown away: undefined behaviour must end the job
# to be kept.
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
mkdir -p "$dir/campaign" "$dir/campaign-artifacts"

forks_of() {
	local pair
	for pair in ${LUMO_FUZZ_FORKS:-}; do
		if [ "${pair%%=*}" = "$1" ]; then
			echo "${pair#*=}"
			return
		fi
	done
	echo 1
}

max_len_of() {
	case "$1" in
		png | jpeg | heif) echo 8192 ;;
		*) echo 4096 ;;
	esac
}

run_target() {
	local name="$1"
	local format="${name#fuzz_}"
	local log="$dir/campaign/$name${LUMO_FUZZ_TAG:-}.log"
	# Its own corpus: what it keeps (inputs up to the 1 GB allocations it
	# passes over) would make the short runs of ./lumo test run out of memory.
	local work="$dir/campaign-corpus/$format"
	local picked="$dir/campaign-seeds/$format"
	mkdir -p "$work"
	"$root/fuzz/gather_seeds.sh" "$format" "$picked"
	local corpus=("$work" "$picked")
	[ -d "$root/fuzz/seeds/$format" ] && corpus+=("$root/fuzz/seeds/$format")
	local dict=()
	[ -f "$root/fuzz/dicts/$format.dict" ] && dict=(-dict="$root/fuzz/dicts/$format.dict")
	local start
	start="$(date +%s)"
	# A single allocation past 1 GB is reported (and passed over) rather
	# than made: the translators' limits allow pictures of 1 GB and more,
	# which would only make the campaign slow.
	nice -n 19 "$dir/$name" -fork="$(forks_of "$format")" -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
		-seed="$seed" -runs="$runs" -max_total_time="$seconds" -max_len="$(max_len_of "$format")" \
		-rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=10 "${dict[@]}" \
		-artifact_prefix="$dir/campaign-artifacts/$name-" "${corpus[@]}" >"$log" 2>&1
	local last
	last="$(grep -E '^#[0-9]+:' "$log" | tail -n 1)"
	local made found
	made="$(echo "$last" | sed -E 's/^#([0-9]+):.*/\1/')"
	found="$(echo "$last" | sed -nE 's/.*oom\/timeout\/crash: ([0-9]+)\/([0-9]+)\/([0-9]+).*/\1\t\2\t\3/p')"
	printf '%s\t%s\t%s\t%s\n' "$name" "${made:-0}" "$(($(date +%s) - start))" "$found" \
		>>"$dir/campaign/summary.tsv"
}
export -f run_target max_len_of forks_of
export dir root runs seconds seed LUMO_FUZZ_TAG

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
	for t in "$dir"/fuzz_*; do
		[ -x "$t" ] && targets+=("$(basename "$t")")
	done
fi
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_target "$1"' _ {}
cat "$dir/campaign/summary.tsv"
