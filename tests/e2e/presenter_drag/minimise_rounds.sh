#!/bin/sh
# "最小化" from the menu, by keyboard, then the window system's restore, round after round;
# every other round first answers the exit question (Alt+F4) with No. Prints one line a
# round; a step that does not come within its limit says which and ends the script.
#   minimise_rounds.sh <presenter> <working dir> <rounds>
set -u
exe=$1; work=$2; rounds=$3
cd "$work" || exit 90
"$exe" &
pid=$!
trap 'kill $pid 2>/dev/null' EXIT

# Until a condition (a shell command) holds, at most $2 tenths of a second (default 200).
wait_for() {
    i=0
    until eval "$1"; do
        i=$((i + 1)); [ $i -ge "${2:-200}" ] && return 1; sleep 0.1
    done
}
fail() { echo "round $r: $1"; exit 1; }

win=$(timeout 60 xdotool search --sync --onlyvisible --name '^verederi$' | head -1)
[ -n "$win" ] || { echo "no window"; exit 91; }
full_screen() {
    xprop -id "$win" WM_STATE | grep -q 'window state: Normal' &&
        xprop -id "$win" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN
}
iconic() { xprop -id "$win" WM_STATE | grep -q 'window state: Iconic'; }
active() { xprop -root _NET_ACTIVE_WINDOW | grep -q "$(printf '0x%x' "$win")\$"; }
box_open() { xdotool search --onlyvisible --name '^提示$' 2>/dev/null | head -1; }
menu_open() { # a mapped window of the program other than the full-screen one
    xwininfo -root -children | grep '"quiz_presenter": ("quiz_presenter"' | grep -vq '1920x1080'
}
r=0
wait_for 'full_screen && active' || fail "not full screen and active at start"

r=1
while [ $r -le "$rounds" ]; do
    if [ $((r % 2)) -eq 0 ]; then
        xdotool key alt+F4
        wait_for '[ -n "$(box_open)" ]' || fail "no exit question"
        box=$(box_open)
        # Tab from the default Yes to No; the key is sent again while the box stays.
        n=0
        until [ -z "$(box_open)" ]; do
            n=$((n + 1)); [ $n -gt 5 ] && fail "the exit question stayed"
            xdotool windowactivate --sync "$box" key Tab space 2>/dev/null
            wait_for '[ -z "$(box_open)" ]' 30
        done
        kill -0 $pid 2>/dev/null || fail "ended after No"
        wait_for active || fail "not active after No"
    fi
    xdotool mousemove 800 700 click 3
    wait_for menu_open || fail "no menu"
    xdotool key Up Up Return # from the bottom: "退出系统", then "最小化"
    wait_for iconic || fail "not minimised: $(xprop -id "$win" _NET_WM_STATE)"
    wait_for '! menu_open' || fail "menu still open"
    echo "round $r: minimised"
    xdotool windowactivate --sync "$win" 2>/dev/null
    wait_for 'full_screen && active' || fail "not restored full screen"
    r=$((r + 1))
done
kill -0 $pid 2>/dev/null && echo "running"
