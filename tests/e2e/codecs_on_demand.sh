#!/usr/bin/env bash
# Codec libraries are loaded when a picture needs them: the viewer decoding
# in process (--no-sandbox) showing a PNG (headless backend) has the PNG
# translator's module mapped and none of the other codec stacks; decoding
# in its decoder processes (the default), it maps no codec at all, and the
# decoders have the modules; `lumoview --version` maps no translator.
#   codecs_on_demand.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
viewer="$build/lumoview"

work="$(mktemp -d)"
pid=""
cleanup() {
	[ -n "$pid" ] && kill "$pid" 2>/dev/null || true
	rm -rf "$work"
}
trap cleanup EXIT
fail() {
	echo "codecs_on_demand: $*" >&2
	exit 1
}

convert -size 64x48 xc:'#00ff00' "$work/green.png"

LUMO_BACKEND=headless "$viewer" --no-sandbox "$work/green.png" >"$work/out.log" 2>&1 &
pid=$!
# The PNG module is mapped once the picture has been identified and decoded.
for i in $(seq 1 200); do
	grep -q "/translators/png.so" "/proc/$pid/maps" 2>/dev/null && break
	kill -0 "$pid" 2>/dev/null || fail "the viewer exited: $(cat "$work/out.log")"
	sleep 0.05
done
maps="$(cat "/proc/$pid/maps")"
grep -q "/translators/png.so" <<<"$maps" || fail "the PNG module was never loaded"
for library in libjpeg libtiff libwebp libheif libjxl libgif translators/jpeg.so \
	translators/tiff.so translators/webp.so translators/heif.so translators/jxl.so; do
	if grep -q "$library" <<<"$maps"; then
		fail "showing a PNG mapped $library"
	fi
done

kill "$pid"
wait "$pid" 2>/dev/null || true
pid=""

# Sandboxed: the picture is decoded once a decoder the viewer started has
# been used (and so replaced by another); by then the decoders hold the
# modules and the viewer none of the codecs.
decoders() { { ps -o pid= --ppid "$pid" || true; } | tr -d ' ' | sort | tr '\n' ' '; }
LUMO_BACKEND=headless "$viewer" "$work/green.png" >"$work/out.log" 2>&1 &
pid=$!
first=""
for i in $(seq 1 200); do
	first="$(decoders)"
	[ -n "$first" ] && break
	sleep 0.05
done
[ -n "$first" ] || fail "the viewer started no decoder"
for i in $(seq 1 200); do
	now="$(decoders)"
	[ -n "$now" ] && [ "$now" != "$first" ] && break
	kill -0 "$pid" 2>/dev/null || fail "the viewer exited: $(cat "$work/out.log")"
	sleep 0.05
done
[ "$now" != "$first" ] || fail "no decoder was used"
maps="$(cat "/proc/$pid/maps")"
# (libpng is cairo's as well.)
for library in libjpeg libtiff libwebp libheif libjxl libgif /translators/; do
	if grep -q "$library" <<<"$maps"; then
		fail "the sandboxed viewer mapped $library"
	fi
done
# A warm decoder has loaded every module before it locked itself down.
found=""
for i in $(seq 1 100); do
	for decoder in $(decoders); do
		grep -q "/translators/png.so" "/proc/$decoder/maps" 2>/dev/null && found=yes
	done
	[ -n "$found" ] && break
	sleep 0.05
done
[ -n "$found" ] || fail "no decoder has the PNG module"

# --version answers before any translator is asked for.
LD_DEBUG=libs "$viewer" --version >/dev/null 2>"$work/version.log"
if grep -q "/translators/" "$work/version.log"; then
	fail "--version loaded a translator module"
fi
for library in libjpeg libtiff libwebp libheif libjxl libgif; do
	if grep -q "calling init: .*$library" "$work/version.log"; then
		fail "--version loaded $library"
	fi
done
echo "codecs_on_demand: ok"
