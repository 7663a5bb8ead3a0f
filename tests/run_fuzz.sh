#!/usr/bin/env bash
# Runs each fuzz target briefly over its seed corpus: a smoke check that the
# harnesses build and that the seeds raise no sanitizer report.
set -euo pipefail
dir="$1"
seconds="${LUMO_FUZZ_SECONDS:-10}"
shopt -s nullglob
for target in "$dir"/fuzz_*; do
	[ -x "$target" ] || continue
	name="$(basename "$target")"
	seeds="$(dirname "$0")/../fuzz/seeds/${name#fuzz_}"
	args=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10)
	corpus=()
	[ -d "$seeds" ] && corpus=("$seeds")
	echo "fuzz: $name for ${seconds}s"
	"$target" "${args[@]}" "${corpus[@]}" >"$dir/$name.log" 2>&1 || { tail -n 40 "$dir/$name.log"; exit 1; }
done
