#!/usr/bin/env bash
# The viewer on Wayland, natively: under sway's headless backend a picture
# shows, Space steps to the next and q quits, as grim's screenshots show.
# Where SDL's Wayland driver cannot come up (no compositor, or one without
# a seat, under which it crashes) the viewer says so and exits, or takes
# X11 when DISPLAY is set.   wayland_window.sh BUILD_DIR
# Skips (status 77) only where sway cannot run at all. sway refuses root:
# run as root, this makes an unprivileged user for it.
set -euo pipefail
build="$(cd "$1" && pwd)"
user="lumo-wayland"

work="$(mktemp -d)"
pids=()
cleanup() {
	local p
	for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
	for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
	rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

fail() {
	echo "FAIL: $*" >&2
	[ -f "$work/shots/screen.png" ] && cp "$work/shots/screen.png" /tmp/wayland_window_fail.png
	[ -f "$work/out" ] && { echo "--- viewer:" >&2; cat "$work/out" >&2; }
	exit 1
}
skip() { echo "SKIP: $*"; exit 77; }

for tool in sway grim wtype; do
	command -v "$tool" >/dev/null || skip "$tool is not installed"
done

# The programs and files must be the user's to reach wherever the build is.
chmod 755 "$work"
cp "$build/lumoview" "$work/lumoview"
cp "$build/lumo-decoder" "$work/lumo-decoder"
# The translator modules, which a program finds beside itself.
cp -r "$build/translators" "$work/translators"
mkdir -p "$work/run" "$work/shots" "$work/pictures"
convert -size 300x200 xc:'#ff0000' "$work/pictures/a.png"
convert -size 300x200 xc:'#0000ff' "$work/pictures/b.png"
chmod -R a+rX "$work"
as_user=()
if [ "$(id -u)" = 0 ]; then
	id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user" ||
		skip "cannot make the user $user for sway"
	chown "$user" "$work/run" "$work/shots"
	as_user=(setpriv --reuid="$user" --regid="$user" --init-groups)
fi
chmod 700 "$work/run"
cat >"$work/sway.conf" <<'CONF'
output HEADLESS-1 resolution 1280x800
xwayland disable
CONF
chmod 644 "$work/sway.conf"

# Runs a command as the user, in a clean environment for the compositor.
run() {
	"${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$work/run" "$@"
}
# The same in the background (`spawn ... &`): the process becomes the
# background job itself, so that $! is its pid to end.
spawn() {
	exec "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$work/run" "$@"
}

spawn WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
	sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
pids+=($!)
socket=""
for i in $(seq 1 100); do
	socket="$(cd "$work/run" && ls wayland-* 2>/dev/null | grep -v lock | head -n 1 || true)"
	[ -n "$socket" ] && break
	kill -0 "${pids[0]}" 2>/dev/null || break
	sleep 0.1
done
[ -n "$socket" ] || skip "sway cannot run here: $(tail -n 3 "$work/sway.log" | tr '\n' ' ')"
wl() { run WAYLAND_DISPLAY="$socket" "$@"; }

screen() { wl grim "$work/shots/screen.png"; }
# How many pixels of the last screenshot have colour $1 (rrggbb).
count() {
	convert "$work/shots/screen.png" -fill black +opaque "#$1" -fill white -opaque "#$1" \
		-format '%[fx:int(mean*w*h+0.5)]' info:
}
poll() {
	local i
	for i in $(seq 1 150); do
		screen
		if "$@"; then return 0; fi
		sleep 0.1
	done
	return 1
}
# A key typed on a virtual keyboard that lives long enough for the viewer
# to see it come and take it.
key() { wl wtype -s 300 "$@" -s 300; }

# The picture at its own size: all 300 x 200 of its pixels on the screen.
spawn WAYLAND_DISPLAY="$socket" "$work/lumoview" "$work/pictures/a.png" >"$work/out" 2>&1 &
viewer=$!
pids+=($viewer)
shows() { [ "$(count "$1")" = 60000 ]; }
poll shows ff0000 || fail "no red picture on the screen (red pixels: $(count ff0000))"
key " "
poll shows 0000ff || fail "Space did not show the next picture"
[ "$(count ff0000)" = 0 ] || fail "the first picture is still on the screen"

# f: the compositor's full screen, the menu bar on the top row where sway
# drew the window's title; f again gives the title back.
top() { convert "$work/shots/screen.png" -crop 1x1+640+3 -depth 8 txt:- | tail -n 1 |
	sed -E 's/.*#([0-9A-Fa-f]{6}).*/\1/' | tr 'A-F' 'a-f'; }
full() { [ "$(top)" = d8d8d8 ] && shows 0000ff; }
windowed() { [ "$(top)" != d8d8d8 ] && shows 0000ff; }
key f
poll full || fail "f: not full screen (top row $(top))"
key f
poll windowed || fail "f again: still full screen"

# e: the Delay dialog floats over the main window, which opened it.
key e
swaymsg() { wl SWAYSOCK="$(ls "$work"/run/sway-ipc.*.sock | head -n 1)" swaymsg "$@" 2>/dev/null; }
tree() { swaymsg -t get_tree; }
dialog() { tree | grep -q '"name": "Delay"' && tree | grep -q '"type": "floating_con"'; }
poll dialog || fail "e: no floating Delay window"
swaymsg '[title="^Lumo View$"] focus' >/dev/null
key q
for i in $(seq 1 100); do
	kill -0 "$viewer" 2>/dev/null || break
	sleep 0.1
done
kill -0 "$viewer" 2>/dev/null && fail "q did not end the viewer"
status=0
wait "$viewer" || status=$?
[ "$status" = 0 ] || fail "the viewer ended with status $status"

# A menu (SDL's own Wayland popups crash when shown) opens as a window of
# its own over the one it belongs to, and the program goes on.
cp "$build/lumo_controls" "$work/lumo_controls"
chmod a+rx "$work/lumo_controls"
spawn WAYLAND_DISPLAY="$socket" "$work/lumo_controls" --open-menu >"$work/out" 2>&1 &
controls=$!
pids+=($controls)
menu() { tree | grep -q '"type": "floating_con"'; }
poll menu || fail "--open-menu: no menu window"
sleep 0.5
kill -0 "$controls" 2>/dev/null || fail "the program with an open menu ended"
kill "$controls"

# No compositor behind WAYLAND_DISPLAY and no X display: one clear line.
status=0
run WAYLAND_DISPLAY=no-such-display "$work/lumoview" "$work/pictures/a.png" >"$work/out" 2>&1 || status=$?
[ "$status" = 1 ] || fail "without a compositor: status $status"
grep -q '^lumoview: cannot open a display: WAYLAND_DISPLAY=no-such-display: ' "$work/out" ||
	fail "without a compositor: $(cat "$work/out")"

# With an X display beside it, the viewer takes X11 instead.
if [ -n "${DISPLAY:-}" ] && command -v xdotool >/dev/null; then
	WAYLAND_DISPLAY=no-such-display XDG_RUNTIME_DIR="$work/run" exec "$work/lumoview" \
		"$work/pictures/a.png" >"$work/out" 2>&1 &
	fallback=$!
	pids+=($fallback)
	found=""
	for i in $(seq 1 150); do
		found="$(xdotool search --pid "$fallback" --name '^Lumo View$' 2>/dev/null | head -n 1 || true)"
		[ -n "$found" ] && break
		sleep 0.1
	done
	[ -n "$found" ] || fail "no X11 window when Wayland fails"
	grep -q 'using X11' "$work/out" || fail "no word of taking X11: $(cat "$work/out")"
	kill "$fallback"
fi

# A compositor without a seat (weston's headless backend), under which
# SDL's Wayland driver crashes: the viewer does not.
if command -v weston >/dev/null; then
	spawn weston --backend=headless-backend.so --socket=lumo-weston --idle-time=0 >"$work/weston.log" 2>&1 &
	pids+=($!)
	for i in $(seq 1 100); do
		[ -e "$work/run/lumo-weston" ] && break
		sleep 0.1
	done
	if [ -e "$work/run/lumo-weston" ]; then
		status=0
		run WAYLAND_DISPLAY=lumo-weston "$work/lumoview" "$work/pictures/a.png" >"$work/out" 2>&1 || status=$?
		[ "$status" = 1 ] || fail "under weston: status $status"
		grep -q '^lumoview: cannot open a display: WAYLAND_DISPLAY=lumo-weston: ' "$work/out" ||
			fail "under weston: $(cat "$work/out")"
	else
		echo "weston did not start; its part is left out: $(tail -n 2 "$work/weston.log" | tr '\n' ' ')"
	fi
fi
echo "ok"
