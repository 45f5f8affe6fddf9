#!/bin/sh
# Runs a command inside a fresh X server (Xvfb) with a window manager (openbox), as a desktop
# would have one: full screen, minimise and stay-on-top mean nothing to a bare X server.
#   tests/e2e/with-x.sh [-s WIDTHxHEIGHT] command [args...]
# The command sees DISPLAY; its exit code is returned.
set -eu

size=1920x1080
if [ "${1:-}" = "-s" ]; then size=$2; shift 2; fi
[ $# -gt 0 ] || { echo "usage: $0 [-s WxH] command..." >&2; exit 2; }

# Pick a free display number; several tests may run in parallel.
n=$(( ($$ % 400) + 100 ))
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
display=":$n"

Xvfb "$display" -screen 0 "${size}x24" -nolisten tcp -noreset >/dev/null 2>&1 &
xpid=$!
cleanup() {
    [ -n "${wmpid:-}" ] && kill "$wmpid" 2>/dev/null || true
    kill "$xpid" 2>/dev/null || true
    wait "$xpid" 2>/dev/null || true
}
trap cleanup EXIT INT TERM

i=0
until DISPLAY=$display xdpyinfo >/dev/null 2>&1; do
    i=$((i + 1))
    if [ $i -gt 100 ]; then echo "with-x: Xvfb did not start" >&2; exit 1; fi
    sleep 0.1
done

export DISPLAY="$display"
# Unset the offscreen platform the unit tests use: these runs want the real X server.
unset QT_QPA_PLATFORM
export QT_ENABLE_HIGHDPI_SCALING=0
openbox >/dev/null 2>&1 &
wmpid=$!
# Wait until the window manager has taken the screen.
i=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    i=$((i + 1))
    [ $i -gt 50 ] && break
    sleep 0.1
done

set +e
"$@"
rc=$?
set -e
exit $rc
