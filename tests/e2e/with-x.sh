#!/bin/sh
# Runs a command inside a fresh X server (Xvfb) with a window manager (openbox), as a desktop
# would have one: full screen, minimise and stay-on-top mean nothing to a bare X server.
#   tests/e2e/with-x.sh [-s WIDTHxHEIGHT] command [args...]
# The command sees DISPLAY; its exit code is returned.
#
# Everything runs in a session of its own, so that it all ends together: when the command ends,
# when this script is signalled, and also when this script or the process that started it is
# killed outright (a watcher inside the session notices and ends the session).
set -eu

limit=20 # seconds for the server and the window manager to come up

if [ "${1:-}" != --in-session ]; then
    # A background job of this shell is never a group leader, so setsid runs it in place: its
    # pid is the new session's and process group's id.
    WITH_X_PARENT=$PPID setsid /bin/sh "$0" --in-session "$@" &
    group=$!
    end_group() {
        kill -TERM "-$group" 2>/dev/null || return 0
        i=0
        while kill -0 "-$group" 2>/dev/null; do
            i=$((i + 1))
            if [ $i -gt 50 ]; then kill -KILL "-$group" 2>/dev/null; return 0; fi
            sleep 0.1
        done
    }
    trap 'end_group; exit 143' TERM
    trap 'end_group; exit 130' INT
    trap 'end_group; exit 129' HUP
    set +e
    wait $group
    rc=$?
    set -e
    end_group
    exit $rc
fi
shift

size=1920x1080
if [ "${1:-}" = "-s" ]; then size=$2; shift 2; fi
[ $# -gt 0 ] || { echo "usage: $0 [-s WxH] command..." >&2; exit 2; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

: >"$tmp/display"
# The server picks a free display number itself and writes it to fd 3 once it accepts clients.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/Xvfb.log" &
xpid=$!

# The watcher: when the script that started this session is gone, or its parent is (both ended
# by SIGKILL, which leaves no chance to clean up), it ends the session. Xvfb gets a TERM first so
# that it removes its lock file.
outer=$PPID
(
    parent=$WITH_X_PARENT
    alive() { # pid, expected parent pid: not ended, not a zombie, parent unchanged
        s=$(ps -o ppid=,stat= -p "$1" 2>/dev/null) || return 1
        set -- $s
        [ "$1" = "$parent" ] && [ "${2#Z}" = "$2" ]
    }
    while alive "$outer"; do sleep 0.2; done
    echo "with-x: the test ($outer) or its parent ($parent) ended without cleaning up; ending its X session" >&2
    trap '' TERM
    kill -TERM "-$$" 2>/dev/null
    i=0
    while kill -0 "$xpid" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
    kill -KILL "-$$"
) </dev/null >/dev/null &

now() { read -r up _ </proc/uptime; echo "${up%.*}"; }
deadline=$(($(now) + limit))
# come_up <pid> <log> <what it must do> <condition>: waits until the condition holds while the
# process runs, up to the deadline; else says so with the process's output and ends.
come_up() {
    until eval "$4"; do
        if ! kill -0 "$1" 2>/dev/null; then
            echo "with-x: $(basename "$2" .log) ended before it $3; its output:" >&2
        elif [ "$(now)" -ge $deadline ]; then
            echo "with-x: $(basename "$2" .log) $3 not within $limit s; its output:" >&2
        else
            sleep 0.1
            continue
        fi
        cat "$2" >&2
        exit 1
    done
}
come_up $xpid "$tmp/Xvfb.log" "gave its display number" '[ "$(wc -l <"$tmp/display")" -ge 1 ]'
export DISPLAY=":$(cat "$tmp/display")"

# Unset the offscreen platform the unit tests use: these runs want the real X server.
unset QT_QPA_PLATFORM
export QT_ENABLE_HIGHDPI_SCALING=0
# Qt writes window names in the locale's encoding: Chinese names need a UTF-8 one, as a
# desktop session has, for the scripts to find the windows by name.
[ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8
openbox >"$tmp/openbox.log" 2>&1 &
wmpid=$!
come_up $wmpid "$tmp/openbox.log" "took the screen $DISPLAY" \
    "xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'"

set +e
"$@"
rc=$?
set -e
exit $rc
