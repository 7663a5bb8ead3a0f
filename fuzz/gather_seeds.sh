#!/usr/bin/env bash
# Copies the corpus files listed for one format in fuzz/corpus-seeds.tsv
# into a folder of the build tree, so that the files themselves stay in the
# corpora beside their licences.
#   fuzz/gather_seeds.sh FORMAT DEST
# Prints nothing and copies nothing when the corpora are not found.
set -euo pipefail
format="$1"
dest="$2"
root="$(cd "$(dirname "$0")/.." && pwd)"
corpora="${LUMO_CORPORA_DIR:-}"
if [ -z "$corpora" ]; then
	for candidate in "$root/../shared/corpora" /work/shared/corpora; do
		if [ -f "$candidate/MANIFEST.tsv" ]; then
			corpora="$candidate"
			break
		fi
	done
fi
rm -rf "$dest"
mkdir -p "$dest"
[ -n "$corpora" ] || exit 0
while IFS=$'\t' read -r seed_format path; do
	[ "$seed_format" = "$format" ] || continue
	[ -f "$corpora/$path" ] && cp "$corpora/$path" "$dest/"
done <"$root/fuzz/corpus-seeds.tsv"
exit 0
