#!/usr/bin/env bash
# The memory of a viewer and every process it started (decoders included)
# while it shows a picture, shared memory counted once: the peak of the
# processes' anonymous and file-backed proportional set sizes (Pss: a page
# mapped by two processes counts half in each) plus the pages held by every
# memfd the tree has open or mapped, counted once each and whether or not
# any process has touched them (a memfd's pages stay while it is held,
# though no resident size shows the part that is not mapped). Also printed:
# that memfd part alone, and the peak of the summed Rss as the kernel
# reports it.
#
#   bench/mem_tree.sh [-n RUNS] [-w MS] [-k "KEY..."] IMAGE VIEWER [ARG...]
#
# Each run starts VIEWER ARG... IMAGE on an Xvfb of its own (1920x1080),
# samples the process tree every 20 ms for MS
# milliseconds (default 3000), then types each KEY into its window with MS
# of sampling after each. Prints per run the peaks in MiB, then medians.
set -euo pipefail

. "$(dirname "$0")/viewer_runs.sh"
read_run_options 14 "$@"

work="$(mktemp -d)"
xvfb=""
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
. "$(dirname "$0")/own_display.sh"
own_display 161 199 1920x1080

# Samples the tree of ROOT for MS milliseconds; prints the peaks (KiB) of
# the total, of its memfd part and of the summed Rss. One python process for the whole run keeps the
# sampling cheap next to the viewer.
cat > "$work/sample.py" <<'EOF'
import os, sys, time
root, ms = int(sys.argv[1]), float(sys.argv[2])
peak_total, peak_memfd, peak_rss = (int(v) for v in sys.argv[3:6])
def children(pid):
    out = []
    try:
        for tid in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/children" % (pid, tid)) as f:
                out += [int(c) for c in f.read().split()]
    except OSError:
        pass
    return out
def memfds(pid, found):
    for d in ("fd", "map_files"):
        try:
            names = os.listdir("/proc/%d/%s" % (pid, d))
        except OSError:
            continue
        for n in names:
            path = "/proc/%d/%s/%s" % (pid, d, n)
            try:
                if "memfd:" not in os.readlink(path):
                    continue
                st = os.stat(path)
            except OSError:
                continue
            found[(st.st_dev, st.st_ino)] = st.st_blocks * 512 // 1024
end = time.monotonic() + ms / 1000
while time.monotonic() < end:
    tree, todo = [], [root]
    while todo:
        p = todo.pop()
        tree.append(p)
        todo += children(p)
    private = rss = 0
    found = {}
    for p in tree:
        try:
            for line in open("/proc/%d/smaps_rollup" % p):
                if line.startswith(("Pss_Anon:", "Pss_File:")):
                    private += int(line.split()[1])
                elif line.startswith("Rss:"):
                    rss += int(line.split()[1])
        except OSError:
            pass
        memfds(p, found)
    shared = sum(found.values())
    peak_total = max(peak_total, private + shared)
    peak_memfd = max(peak_memfd, shared)
    peak_rss = max(peak_rss, rss)
    time.sleep(0.02)
print(peak_total, peak_memfd, peak_rss)
EOF

total_all=() memfd_all=() rss_all=()
for run in $(seq "$runs"); do
	"${viewer[@]}" "$image" >/dev/null 2>&1 &
	pid=$!
	read -r total memfd rss < <(python3 "$work/sample.py" $pid "$wait_ms" 0 0 0)
	if [ -n "$keys" ]; then
		window=$(xdotool search --pid $pid | head -1)
		for key in $keys; do
			xdotool key --window "$window" "$key"
			read -r total memfd rss < <(python3 "$work/sample.py" $pid "$wait_ms" "$total" "$memfd" "$rss")
		done
	fi
	kill $pid
	wait $pid 2>/dev/null || true
	awk -v r="$run" -v t="$total" -v m="$memfd" -v s="$rss" \
		'BEGIN {printf "run %d: tree %.1f MiB (memfds %.1f), summed Rss %.1f MiB\n", r, t / 1024, m / 1024, s / 1024}'
	total_all+=("$total") memfd_all+=("$memfd") rss_all+=("$rss")
	sleep 0.3
done
echo "median: tree $(median_mib "${total_all[@]}") MiB (memfds $(median_mib "${memfd_all[@]}")), summed Rss $(median_mib "${rss_all[@]}") MiB"
