#!/usr/bin/env bash
# Where the programs find the translator modules: the folders named in
# LUMO_TRANSLATOR_PATH and nothing else; an installed tree, wherever its
# prefix, finds its own; a module that does not load is named and the
# others go on working.   translator_folders.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
tool="$build/lumo-translate"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
	echo "translator_folders: $*" >&2
	exit 1
}

convert -size 40x30 xc:'#3366cc' "$work/blue.png"
convert -size 40x30 xc:'#cc6633' "$work/orange.jpg"
listed() { grep -cE '^[0-9]+ .* \(version ' || true; }

# Only the named folder counts.
mkdir "$work/only-png"
cp "$build/translators/png.so" "$build/translators/png.translator" "$work/only-png/"
list="$(LUMO_TRANSLATOR_PATH="$work/only-png" "$tool" --list)"
[ "$(listed <<<"$list")" = 1 ] || fail "LUMO_TRANSLATOR_PATH with one module listed: $list"
grep -q '^2 PNG images' <<<"$list" || fail "the PNG module is not listed: $list"

# An installed tree in a prefix of its own.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
installed="$work/prefix/bin/lumo-translate"
[ "$(env -u LUMO_TRANSLATOR_PATH "$installed" --list | listed)" = "$("$tool" --list | listed)" ] ||
	fail "the installed tool lists other translators than the build's"
env -u LUMO_TRANSLATOR_PATH "$installed" "$work/blue.png" "$work/blue.jpg" --type JPEG >/dev/null ||
	fail "the installed tool could not convert"
file "$work/blue.jpg" | grep -q 'JPEG image data' || fail "the installed tool wrote: $(file "$work/blue.jpg")"

# A module that will not load: the others still work, and it is named.
mkdir "$work/broken"
cp "$build/translators/png.so" "$build/translators/png.translator" "$work/broken/"
cp "$build/translators/jpeg.translator" "$work/broken/"
echo "not a library" >"$work/broken/jpeg.so"
set +e
LUMO_TRANSLATOR_PATH="$work/broken" "$tool" --info "$work/orange.jpg" >"$work/out" 2>"$work/err"
status=$?
set -e
[ "$status" -ne 0 ] || fail "a JPEG was read without its module"
grep -q "jpeg.so" "$work/err" || fail "the broken module is not named: $(cat "$work/err")"
LUMO_TRANSLATOR_PATH="$work/broken" "$tool" --info "$work/blue.png" >/dev/null ||
	fail "the PNG module stopped working beside a broken one"
echo "translator_folders: ok"
