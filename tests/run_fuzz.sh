#!/usr/bin/env bash
# Runs each fuzz target briefly over its seed corpus: a smoke check that the
# harnesses build and that the seeds raise no sanitizer report. The inputs
# the campaigns found (tests/kits/translators/fuzz-fixtures/, named after
# their format) are replayed with the seeds, under the campaign's limit on
# a single allocation. The seed is fixed so that a run can be repeated.
#   tests/run_fuzz.sh BUILD_DIR        (LUMO_FUZZ_SECONDS per target, default 10)
# New inputs go to BUILD_DIR/fuzz-corpus/<format>/ and crashes to
# BUILD_DIR/fuzz-artifacts/, never into the seeds kept in the repository.
set -euo pipefail
dir="$1"
seconds="${LUMO_FUZZ_SECONDS:-10}"
root="$(cd "$(dirname "$0")/.." && pwd)"
# The corpora live beside the checkout (or where LUMO_CORPORA_DIR points);
# the seeds listed in fuzz/corpus-seeds.tsv are taken from there.
corpora="${LUMO_CORPORA_DIR:-}"
if [ -z "$corpora" ] && [ -f "$root/../shared/corpora/MANIFEST.tsv" ]; then
	corpora="$root/../shared/corpora"
fi
shopt -s nullglob
for target in "$dir"/fuzz_*; do
	[ -x "$target" ] || continue
	name="$(basename "$target")"
	format="${name#fuzz_}"
	seeds="$root/fuzz/seeds/$format"
	work="$dir/fuzz-corpus/$format"
	mkdir -p "$work" "$dir/fuzz-artifacts"
	args=(-seed=1 -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=10
		-artifact_prefix="$dir/fuzz-artifacts/$name-")
	corpus=("$work")
	[ -d "$seeds" ] && corpus+=("$seeds")
	found="$dir/fuzz-fixtures/$format"
	rm -rf "$found"
	mkdir -p "$found"
	for fixture in "$root"/tests/kits/translators/fuzz-fixtures/*; do
		kind="$(basename "$fixture")"
		kind="${kind%%-*}"
		case "$kind" in
			apng) kind=png ;;
			avif) kind=heif ;;
		esac
		[ "$kind" = "$format" ] && cp "$fixture" "$found/"
	done
	corpus+=("$found")
	if [ -n "$corpora" ]; then
		picked="$dir/fuzz-seeds/$format"
		rm -rf "$picked"
		mkdir -p "$picked"
		while IFS=$'\t' read -r seed_format path; do
			[ "$seed_format" = "$format" ] || continue
			[ -f "$corpora/$path" ] && cp "$corpora/$path" "$picked/"
		done <"$root/fuzz/corpus-seeds.tsv"
		corpus+=("$picked")
	fi
	echo "fuzz: $name for ${seconds}s"
	"$target" "${args[@]}" "${corpus[@]}" >"$dir/$name.log" 2>&1 || { tail -n 40 "$dir/$name.log"; exit 1; }
done
