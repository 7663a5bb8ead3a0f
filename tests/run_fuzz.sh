#!/usr/bin/env bash
# Runs each fuzz target briefly over its seed corpus: a smoke check that the
# harnesses build and that the seeds raise no sanitizer report. The seed is
# fixed so that a run can be repeated; new inputs and crash files go to the
# build folder, never into the checked-in seeds.
set -euo pipefail
dir="$(cd "$1" && pwd)"
seconds="${LUMO_FUZZ_SECONDS:-10}"
here="$(cd "$(dirname "$0")" && pwd)"
shopt -s nullglob
for target in "$dir"/fuzz_*; do
	[ -x "$target" ] || continue
	name="$(basename "$target")"
	seeds="$here/../fuzz/seeds/${name#fuzz_}"
	work="$dir/fuzz-corpus/$name"
	mkdir -p "$work"
	args=(-seed=1 -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -artifact_prefix="$dir/$name-")
	corpus=("$work")
	[ -d "$seeds" ] && corpus+=("$seeds")
	echo "fuzz: $name for ${seconds}s"
	"$target" "${args[@]}" "${corpus[@]}" >"$dir/$name.log" 2>&1 || { tail -n 40 "$dir/$name.log"; exit 1; }
done
