#!/bin/bash
# The welcome screen's fade as the window system sees it: after one click and no other input,
# the window's opacity reaches the X server step by step while the fade runs (at least 20
# distinct values over at least 0.8 s), not in one burst when the screen goes away.
#   fade_steps.sh <presenter> <media folder> <opt.ini> <db.DLL> <db.key>
# Runs inside tests/e2e/with-x.sh; exit code 0 when the steps arrived.
set -u
exe=$1 media=$2 optini=$3 db=$4 key=$5

work=$(mktemp -d)
pid="" spy=""
cleanup() {
    [ -n "$spy" ] && kill "$spy" 2>/dev/null
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

cp "$exe" "$work/quiz_presenter" || exit 90
for f in bg.jpg welcome.jpg next.png di.wav 0.wav; do cp "$media/$f" "$work/" || exit 90; done
cp "$db" "$work/db.DLL" && cp "$key" "$work/db.key" || exit 90
grep -q $'^huanying=1\r$' "$optini" || { echo "the delivered opt.ini has no huanying=1"; exit 90; }
cp "$optini" "$work/opt.ini" || exit 90

wait_for() { # condition, tenths of a second
    local i=0
    until eval "$1"; do
        i=$((i + 1)); [ $i -ge "$2" ] && return 1; sleep 0.1
    done
}

cd "$work" || exit 90
./quiz_presenter &
pid=$!
welcome=$(timeout 60 xdotool search --sync --onlyvisible --name '^欢迎 可设置不显示或提前显示$' |
          head -1)
[ -n "$welcome" ] || { echo "no welcome screen"; exit 91; }
# The main window is shown behind it once the start-up is through; the welcome screen, raised
# again above it, is then the top of the stack and takes the click.
wait_for '[ "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)" -ge 2 ]' 600 ||
    { echo "no main window"; exit 91; }
on_top() {
    local top
    top=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*[ ,]//')
    [ -n "$top" ] && [ $((top)) -eq "$welcome" ]
}
wait_for on_top 300 || { echo "the welcome screen is not on top"; exit 91; }

# Each property change with the time it came in, in microseconds.
stdbuf -oL xprop -spy -id "$welcome" _NET_WM_WINDOW_OPACITY 2>/dev/null |
    while IFS= read -r line; do
        echo "${EPOCHREALTIME/[.,]/} $line"
    done >"$work/spy.txt" &
spy=$!
wait_for '[ -s "$work/spy.txt" ]' 100 || { echo "xprop -spy printed nothing"; exit 92; }

xdotool mousemove 960 540 click 1
# The last step, 0, then the screen goes; nothing else is sent to the program.
wait_for 'grep -q " = 0$" "$work/spy.txt"' 600 || echo "the opacity never reached 0"
wait_for '! xdotool search --onlyvisible --name "^欢迎 可设置不显示或提前显示\$" >/dev/null 2>&1' 100 ||
    echo "the welcome screen stays"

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
