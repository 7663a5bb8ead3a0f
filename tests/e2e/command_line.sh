#!/usr/bin/env bash
# The options of lumoview: --version, --help, and "--" ending them.
# Argument 1: the build folder.
set -euo pipefail

viewer="$(cd "$1" && pwd)/lumoview"
fail() {
	echo "command_line: $*" >&2
	exit 1
}

[ "$("$viewer" --version)" = "Lumo View 1.5.1" ] || fail "--version printed: $("$viewer" --version)"

help="$("$viewer" --help)"
for word in "Usage: lumoview" "--version" "--cache-size" "--no-sandbox" "Ctrl+S" "space" "Escape"; do
	case "$help" in
		*"$word"*) ;;
		*) fail "--help does not mention \"$word\"" ;;
	esac
done

# After "--" an option is a file name: the viewer starts (and here, with no
# display to open, stops with its error) instead of answering.
set +e
out="$(env -u DISPLAY -u WAYLAND_DISPLAY -u LUMO_BACKEND "$viewer" -- --version 2>/dev/null)"
status=$?
set -e
[ -z "$out" ] || fail "\"-- --version\" still printed: $out"
[ "$status" -eq 1 ] || fail "\"-- --version\" without a display exited with $status"
# A cache size that is not a whole number of MB is refused in one line,
# before anything starts.
set +e
err="$("$viewer" --cache-size=12MB 2>&1 >/dev/null)"
status=$?
set -e
[ "$status" -eq 2 ] || fail "--cache-size=12MB exited with $status"
[ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || fail "--cache-size=12MB said: $err"
echo "command_line: ok"
