#!/usr/bin/env bash
# The memory a viewer holds while it shows a picture, shared memory
# included. With the sandbox the picture comes from a decoder process in a
# memfd that the viewer maps but touches only where it draws, so its VmHWM
# leaves most of the picture out; this counts every memfd the viewer maps
# in full (once each), beside the viewer's resident memory outside them.
#
#   bench/mem_footprint.sh [-n RUNS] [-w MS] [-k "KEY..."] IMAGE VIEWER [ARG...]
#
# Each run starts VIEWER ARG... IMAGE on an Xvfb of its own (1920x1080),
# waits MS milliseconds (default 3000), types each KEY (xdotool names:
# space, BackSpace, ...) into its window with MS after each, and samples
# /proc/PID/smaps every 30 ms. Prints per run the VmHWM and the peak
# footprint in MiB, then their medians.
set -euo pipefail

. "$(dirname "$0")/viewer_runs.sh"
read_run_options 15 "$@"

work="$(mktemp -d)"
xvfb=""
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
. "$(dirname "$0")/own_display.sh"
own_display 120 160 1920x1080

# Resident KiB outside memfds plus the size of every memfd mapped.
cat > "$work/footprint.py" <<'EOF'
import re, sys
other, memfds, name = 0, {}, ""
for line in open(sys.argv[1]):
    if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
        fields = line.split()
        name = " ".join(fields[5:])
        if "memfd:" in name:
            low, high = (int(x, 16) for x in fields[0].split("-"))
            memfds[fields[4]] = max(memfds.get(fields[4], 0), (high - low) // 1024)
    elif line.startswith("Rss:") and "memfd:" not in name:
        other += int(line.split()[1])
print(other + sum(memfds.values()))
EOF

now_ms() { echo $(($(date +%s%N) / 1000000)); }
peak=0
sample() {
	local until=$(($(now_ms) + $2)) kib
	while [ "$(now_ms)" -lt "$until" ]; do
		cp "/proc/$1/smaps" "$work/smaps" 2>/dev/null || return 0
		kib=$(python3 "$work/footprint.py" "$work/smaps")
		[ "$kib" -gt "$peak" ] && peak=$kib
		sleep 0.03
	done
}

hwms=() peaks=()
for run in $(seq "$runs"); do
	"${viewer[@]}" "$image" >/dev/null 2>&1 &
	pid=$!
	peak=0
	sample $pid "$wait_ms"
	if [ -n "$keys" ]; then
		window=$(xdotool search --pid $pid | head -1)
		for key in $keys; do
			xdotool key --window "$window" "$key"
			sample $pid "$wait_ms"
		done
	fi
	hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
	kill $pid
	wait $pid 2>/dev/null || true
	awk -v r="$run" -v h="$hwm" -v p="$peak" \
		'BEGIN {printf "run %d: VmHWM %.1f MiB, footprint %.1f MiB\n", r, h / 1024, p / 1024}'
	hwms+=("$hwm") peaks+=("$peak")
done
echo "median: VmHWM $(median_mib "${hwms[@]}") MiB, footprint $(median_mib "${peaks[@]}") MiB"
