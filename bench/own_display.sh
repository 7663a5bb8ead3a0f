# Sourced by the bench scripts that run a viewer on an Xvfb of their own:
#   own_display FIRST LAST SIZE
# starts Xvfb on the first free display number from FIRST to LAST at SIZE
# (e.g. 1920x1080), exports DISPLAY, sets xvfb to its pid for the caller's
# clean-up, and returns once the server answers.
own_display() {
	local n
	for n in $(seq "$1" "$2"); do
		[ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
	done
	Xvfb ":$n" -screen 0 "${3}x24" -nolisten tcp >/dev/null 2>&1 &
	xvfb=$!
	export DISPLAY=":$n"
	local _
	for _ in $(seq 1 100); do
		xdpyinfo >/dev/null 2>&1 && return 0
		sleep 0.1
	done
}
