#!/usr/bin/env bash
# Peak resident memory of the viewer while it shows and steps through
# decompression bombs: PNG files of about 1 MB that declare 16384 x 16384
# pixels (RGB and RGBA). Runs the real viewer under an Xvfb of its own and
# steps with xdotool; prints for each run the viewer's peak (VmHWM) and the
# peak footprint in MB. The picture comes from a decoder process in a memfd
# that the viewer maps but touches only where it draws, so VmHWM leaves an
# opaque picture out; the footprint is the viewer's and its decoders'
# resident memory outside memfds plus every memfd any of them maps, in
# full and once each, sampled every 20 ms (a peak shorter than that can
# be missed).
#
#   bench/bomb_memory.sh [BUILD_DIR] [VIEWER OPTION...]
#
# (--cache-size=0, say, to leave decoding ahead out of the figures.)
set -euo pipefail

build="$(cd "${1:-build}" && pwd)"
shift || true
options=("$@")
work="$(mktemp -d)"
trap 'kill "${xvfb:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT

python3 - "$work" <<'EOF'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
def bomb(path, color_type, channels, side=16384):
    packer = zlib.compressobj(9)
    # Black, and opaque where there is alpha, so that every pixel is drawn.
    pixel = b'\0\0\0\xff' if channels == 4 else b'\0\0\0'
    row = b'\0' + pixel * side
    data = b''.join(packer.compress(row) for _ in range(side)) + packer.flush()
    header = struct.pack('>IIBBBBB', side, side, 8, color_type, 0, 0, 0)
    with open(path, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', data)
                  + chunk(b'IEND', b''))
bomb(sys.argv[1] + '/rgb.png', 2, 3)
bomb(sys.argv[1] + '/rgba.png', 6, 4)
EOF

. "$(dirname "$0")/own_display.sh"
own_display 140 180 1280x1024

cat >"$work/footprint.py" <<'PYTHON'
import glob, re, sys, time
# footprint.py PID OUT: until PID ends, the peak footprint in KiB to OUT.
pid = sys.argv[1]
def processes():
    found = [pid]
    for path in glob.glob(f"/proc/{pid}/task/*/children"):
        try:
            found += open(path).read().split()
        except OSError:
            pass
    return found
def footprint():
    other, memfds = 0, {}
    for p in processes():
        try:
            text = open(f"/proc/{p}/smaps").read()
        except OSError:
            continue
        name = ""
        for line in text.splitlines():
            if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
                fields = line.split()
                name = " ".join(fields[5:])
                if "memfd:" in name:
                    low, high = (int(x, 16) for x in fields[0].split("-"))
                    key = fields[3] + ":" + fields[4]
                    memfds[key] = max(memfds.get(key, 0), (high - low) // 1024)
            elif line.startswith("Rss:") and "memfd:" not in name:
                other += int(line.split()[1])
    return other + sum(memfds.values())
peak = 0
while True:
    try:
        open(f"/proc/{pid}/stat").close()
    except OSError:
        break
    peak = max(peak, footprint())
    with open(sys.argv[2], "w") as out:
        out.write(str(peak))
    time.sleep(0.02)
PYTHON

# The viewer's and its decoders' CPU time together (tree_ticks): the
# viewer's alone stands still before the picture has come (it measured the
# viewer before the bomb).
. "$(dirname "$0")/viewer_runs.sh"

# Waits until the viewer's window shows, then until neither it nor a
# decoder of its uses the CPU.
settle() {
	local pid=$1 before after
	for _ in $(seq 1 300); do
		xdotool search --pid "$pid" >/dev/null 2>&1 && break
		sleep 0.1
	done
	before=-1
	while :; do
		after=$(tree_ticks "$pid")
		[ "$after" = "$before" ] && return
		before=$after
		sleep 1
	done
}

# run NAME KEYS FILE...: opens the first file and types the keys (Space
# steps, l scales to fit), one at a time.
run() {
	local name=$1 keys=$2
	shift 2
	local folder="$work/$name"
	mkdir -p "$folder"
	local f
	for f in "$@"; do cp "$work/$f" "$folder/$(printf '%s-%s' "$(ls "$folder" | wc -l)" "$f")"; done
	"$build/lumoview" "${options[@]}" "$folder/$(ls "$folder" | head -1)" >/dev/null 2>&1 &
	local pid=$!
	python3 "$work/footprint.py" $pid "$work/peak" &
	local sampler=$!
	settle $pid
	local window
	window=$(xdotool search --pid $pid | head -1)
	local key
	for key in $keys; do
		xdotool key --window "$window" "$key"
		settle $pid
	done
	local peak
	peak=$(awk '/VmHWM/ {printf "%d", $2 / 1024}' "/proc/$pid/status")
	kill $pid
	wait $pid 2>/dev/null || true
	wait $sampler 2>/dev/null || true
	printf '%-32s VmHWM %6s MB   footprint %6s MB\n' "$name" "$peak" \
		"$(awk '{printf "%d", $1 / 1024}' "$work/peak")"
}

run "rgb shown" "" rgb.png
run "rgba shown" "" rgba.png
run "rgb stepped to rgb" "space" rgb.png rgb.png
run "rgba stepped to rgba" "space" rgba.png rgba.png
run "rgba scaled, stepped to rgba" "l space" rgba.png rgba.png
run "rgb scaled, stepped to rgb" "l space" rgb.png rgb.png
