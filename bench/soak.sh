#!/usr/bin/env bash
# The soak (not part of ./lumo test): Lumo View under Xvfb for STEPS steps
# (default 10000) over 200 files of which 10 % are broken, with the slide
# show running at its shortest delay (1 s) and fast random, forward and
# backward steps and removals sent on top of it. Every 250 steps it writes
# the viewer's resident memory, its descriptors, its child processes and
# the decoders' resident memory to a table; at the end it checks that the
# viewer is alive, kept up throughout, grew by at most 32 MB, and has the
# descriptors and child processes it had after the first 250 steps. The
# decode-ahead cache fills up to its budget by design, so the viewer runs
# with a small one (LUMO_SOAK_CACHE_MB, 64): what grows beyond it is what
# the soak looks for.
#   bench/soak.sh BUILD_DIR [STEPS]      (the curve on stdout and in BUILD_DIR/soak.tsv)
set -euo pipefail
. "$(dirname "$0")/viewer_runs.sh"
build="$(cd "$1" && pwd)"
steps="${2:-10000}"
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
pid=""
xvfb=""
cleanup() {
	[ -n "$pid" ] && kill "$pid" 2>/dev/null || true
	[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
	rm -rf "$work"
}
trap cleanup EXIT

for n in $(seq 181 220); do
	if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
		Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
		xvfb=$!
		for i in $(seq 1 100); do
			DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && break
			sleep 0.05
		done
		DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && export DISPLAY=":$n" && break
		kill "$xvfb" 2>/dev/null || true
		xvfb=""
	fi
done
[ -n "${DISPLAY:-}" ] || { echo "soak: no display" >&2; exit 1; }

# 180 pictures (the samples, over and over, each its own file) and 20
# broken ones: cut short, emptied, noise, a name that lies.
pictures="$work/pictures"
mkdir -p "$pictures"
mapfile -t samples < <(find "$root/samples" -maxdepth 1 -type f ! -name '*.md' | sort)
for i in $(seq 0 179); do
	s="${samples[$((i % ${#samples[@]}))]}"
	cp "$s" "$pictures/$(printf '%03d' "$i")-$(basename "$s")"
done
for i in $(seq 0 19); do
	s="${samples[$((i % ${#samples[@]}))]}"
	name="$pictures/$(printf 'b%02d' "$i")-$(basename "$s")"
	case $((i % 4)) in
		0) head -c $(($(stat -c %s "$s") / 3)) "$s" >"$name" ;;
		1) : >"$name" ;;
		2) head -c 20000 /dev/urandom >"$name" ;;
		3) { head -c 64 "$s"; head -c 5000 /dev/urandom; } >"$name" ;;
	esac
done

"$build/lumoview" --cache-size="${LUMO_SOAK_CACHE_MB:-64}" "$pictures/000-$(basename "${samples[0]}")" >"$work/out.log" 2>&1 &
pid=$!
win=""
for i in $(seq 1 150); do
	win="$(xdotool search --name '^Lumo View$' 2>/dev/null | head -n 1 || true)"
	[ -n "$win" ] && break
	sleep 0.1
done
[ -n "$win" ] || { echo "soak: no window" >&2; exit 1; }
keys() { xdotool key --window "$win" --delay "${delay:-15}" "$@" 2>/dev/null; }

# The slide show at 1 s: the settings (e), the delay field, 1, OK.
keys e
dialog=""
for i in $(seq 1 50); do
	dialog="$(xdotool search --name '^Delay$' 2>/dev/null | head -n 1 || true)"
	[ -n "$dialog" ] && break
	sleep 0.1
done
if [ -n "$dialog" ]; then
	eval "$(xdotool getwindowgeometry --shell "$dialog")"
	xdotool mousemove $((X + 70)) $((Y + 17)) click 1
	sleep 0.3
	# Without a window manager the focus stays where the pointer put it.
	xdotool key End BackSpace BackSpace 1 Return
	sleep 0.3
fi
xdotool windowfocus --sync "$win" 2>/dev/null || true
keys t

# The counts are taken with the slide show paused and the viewer and its
# decoders quiet (quiet below): while the slide show runs, a decode in
# flight holds a socket and a memfd or two and a decoder being replaced is
# one child more or less, and such a transient taken for the start of the
# run made its end look like a leak (18 descriptors at step 250 against 9
# or 10 at every other count of one run). Each count is one that has held
# for a second.
held() {
	local i now last="" same=0
	for i in $(seq 1 100); do
		now="$("$@")"
		if [ "$now" = "$last" ]; then
			same=$((same + 1))
			[ "$same" -ge 10 ] && break
		else
			same=0
			last="$now"
		fi
		sleep 0.1
	done
	echo "$now"
}
children_now() { ps -o pid= --ppid "$pid" | wc -l; }
descriptors_now() { ls "/proc/$pid/fd" | wc -l; }
children() { held children_now; }
descriptors() { held descriptors_now; }
rss_kb() { awk '/^VmRSS/ { print $2 }' "/proc/$pid/status"; }
# A decoder may end between the listing and the reading (or be a zombie,
# with no VmRSS line): it counts nothing.
decoder_rss_kb() {
	local total=0 c kb
	for c in $(ps -o pid= --ppid "$pid"); do
		kb="$(awk '/^VmRSS/ { print $2 }' "/proc/$c/status" 2>/dev/null || true)"
		total=$((total + ${kb:-0}))
	done
	echo "$total"
}
# Keys come faster than pictures: after each batch the script waits until
# the viewer has worked through them (its CPU time stands nearly still
# between slide-show steps), so that the counts below are of a quiet
# viewer. A viewer that never gets there within a minute is stuck.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
# The viewer's and its decoders' CPU time together, for quiet.
all_ticks() { tree_ticks "$pid"; }
# until_calm COUNTER SECONDS TICKS: until COUNTER grows by at most TICKS
# in SECONDS, 300 tries at most.
until_calm() {
	local i before after
	for i in $(seq 1 300); do
		before="$("$1")"
		sleep "$2"
		after="$("$1")"
		[ $((after - before)) -le "$3" ] && return 0
	done
	return 1
}
quiet() { until_calm all_ticks 0.3 1; }
settle() { until_calm cpu_ticks 0.2 2; }

curve="$build/soak.tsv"
printf 'step\trss_mb\tdescriptors\tchildren\tdecoders_rss_mb\n' >"$curve"
# The status line names the file shown: a viewer that answers shows
# another name after Space.
status_line() {
	eval "$(xdotool getwindowgeometry --shell "$win")"
	import -window "$win" -crop "${WIDTH}x14+0+$((HEIGHT - 14))" -depth 8 rgb:- 2>/dev/null | md5sum
}
answers() {
	local before i
	before="$(status_line)"
	for i in 1 2 3; do
		keys space
		settle || return 1
		[ "$(status_line)" != "$before" ] && return 0
	done
	return 1
}

# One step: mostly forward and random, some backward, a removal in a
# hundred (so that about half the files are still there at the end).
step_keys=(space space r r BackSpace space r space r space)
done_steps=0
first_rss="" first_fds="" first_children=""
RANDOM=1
while [ "$done_steps" -lt "$steps" ]; do
	batch=()
	for i in $(seq 1 25); do
		if [ $((RANDOM % 100)) -eq 0 ]; then
			batch+=(minus)
		else
			batch+=("${step_keys[$((RANDOM % ${#step_keys[@]}))]}")
		fi
	done
	keys "${batch[@]}"
	done_steps=$((done_steps + 25))
	kill -0 "$pid" 2>/dev/null || { echo "soak: the viewer died at step $done_steps" >&2; exit 1; }
	settle || { echo "soak: the viewer is still busy a minute after step $done_steps" >&2; exit 1; }
	if [ $((done_steps % 250)) -eq 0 ]; then
		answers || { echo "soak: the viewer does not answer at step $done_steps" >&2; exit 1; }
		keys t
		quiet || { echo "soak: the viewer or a decoder is still busy a minute after step $done_steps" >&2; exit 1; }
		r="$(rss_kb)" f="$(descriptors)" c="$(children)" d="$(decoder_rss_kb)"
		keys t
		printf '%d\t%.1f\t%d\t%d\t%.1f\n' "$done_steps" "$(echo "$r / 1024" | bc -l)" "$f" "$c" \
			"$(echo "$d / 1024" | bc -l)" | tee -a "$curve"
		if [ -z "$first_rss" ]; then
			first_rss="$r" first_fds="$f" first_children="$c"
		fi
	fi
done

status=0
growth=$(((r - first_rss) / 1024))
echo "soak: $steps steps; resident memory grew by $growth MB after step 250 (at most 32)"
[ "$growth" -le 32 ] || { echo "soak: grew too much" >&2; status=1; }
[ "$f" -eq "$first_fds" ] || { echo "soak: descriptors $first_fds -> $f" >&2; status=1; }
[ "$c" -eq "$first_children" ] || { echo "soak: child processes $first_children -> $c" >&2; status=1; }
keys q || true
for i in $(seq 1 300); do
	kill -0 "$pid" 2>/dev/null || break
	sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
	echo "soak: q did not end the viewer" >&2
	status=1
else
	wait "$pid" || { echo "soak: the viewer exited with an error" >&2; status=1; }
	pid=""
fi
exit "$status"
