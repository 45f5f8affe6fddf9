#!/bin/sh
# "最小化" from the menu, by keyboard, then the window system's restore, round after round;
# every other round first answers the exit question (Alt+F4), centred each time, with No. One
# line a round.
#   minimise_rounds.sh <presenter> <working dir> <rounds>
. "$(dirname "$0")/../lib.sh"
exe=$1; work=$2; rounds=$3
cd "$work" || exit 90
start "$exe"
win=$(wait_window "$PRESENTER_WINDOW" "the presenter's window") || exit 91
full_screen() {
    xprop -id "$win" WM_STATE | grep -q 'window state: Normal' &&
        xprop -id "$win" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN
}
iconic() { xprop -id "$win" WM_STATE | grep -q 'window state: Iconic'; }
active() { xprop -root _NET_ACTIVE_WINDOW | grep -q "$(printf '0x%x' "$win")\$"; }
wait_for "the window full screen and active at start" 'full_screen && active'

r=1
while [ $r -le "$rounds" ]; do
    if [ $((r % 2)) -eq 0 ]; then
        xdotool key alt+F4
        box=$(wait_window "$PRESENTER_QUESTION" "the exit question in round $r")
        centred "$box" "the exit question in round $r"
        close_with "$box" "Tab space" "the question to close after No in round $r"
        running || fail "round $r: ended after No"
        wait_for "the window active after No in round $r" active
    fi
    open_menu 800 700
    xdotool key Up Up Return # from the bottom: "退出系统", then "最小化"
    wait_for "the window to be minimised in round $r" iconic
    wait_gone "$menu" "the menu to close in round $r"
    echo "round $r: minimised"
    timeout 10 xdotool windowactivate --sync "$win" 2>/dev/null
    wait_for "the window restored full screen in round $r" 'full_screen && active'
    r=$((r + 1))
done
running && echo "running"
