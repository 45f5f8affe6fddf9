#!/bin/bash
# The welcome screen's fade as the window system sees it: after one click and no other input,
# the window's opacity reaches the X server step by step while the fade runs (at least 20
# distinct values over at least 0.8 s), not in one burst when the screen goes away.
#   fade_steps.sh <presenter> <media folder> <opt.ini> <db.DLL> <db.key>
# Runs inside tests/e2e/with-x.sh; exit code 0 when the steps arrived.
. "$(dirname "$0")/../lib.sh"
grep -q $'^huanying=1\r$' "$3" || { echo "the delivered opt.ini has no huanying=1"; exit 90; }
presenter_delivery "$@"
spy=""
trap '[ -n "$spy" ] && kill "$spy" 2>/dev/null; lib_cleanup' EXIT

cd "$work" || exit 90
start ./quiz_presenter
welcome=$(wait_window '^欢迎 可设置不显示或提前显示$' "the welcome screen") || exit 91
# The main window is shown behind it once the start-up is through; the welcome screen, raised
# again above it, is then the top of the stack and takes the click.
wait_for -t 40 "the main window behind the welcome screen" \
    '[ "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)" -ge 2 ]'
on_top() {
    local top
    top=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*[ ,]//')
    [ -n "$top" ] && [ $((top)) -eq "$welcome" ]
}
wait_for "the welcome screen on top of the stack" on_top

# Each property change with the time it came in, in microseconds.
stdbuf -oL xprop -spy -id "$welcome" _NET_WM_WINDOW_OPACITY 2>/dev/null |
    while IFS= read -r line; do
        echo "${EPOCHREALTIME/[.,]/} $line"
    done >"$work/spy.txt" &
spy=$!
wait_for "xprop -spy to print the opacity" '[ -s "$work/spy.txt" ]'

xdotool mousemove 960 540 click 1
# The last step, 0, then the screen goes; nothing else is sent to the program.
wait_for -q "the opacity to reach 0" 'grep -q " = 0$" "$work/spy.txt"' ||
    echo "the opacity never reached 0"
wait_gone "$welcome" "the welcome screen to go after the fade"

# Distinct values in the order they came, and the time from the first to the last.
awk '/ = [0-9]+$/ {
         v = $NF
         if (!(v in seen)) { seen[v] = 1; n++; if (n == 1) first = $1; last = $1 }
     }
     END {
         span = n ? (last - first) / 1e6 : 0
         printf "distinct values: %d over %.3f s\n", n, span
         exit !(n >= 20 && span >= 0.8)
     }' "$work/spy.txt"
rc=$?
if [ $rc -ne 0 ]; then
    echo "expected at least 20 distinct values over at least 0.8 s; xprop -spy saw:"
    cat "$work/spy.txt"
fi
exit $rc
