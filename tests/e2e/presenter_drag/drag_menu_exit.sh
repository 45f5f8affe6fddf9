#!/bin/sh
# Starts the presenter in its delivery folder (1920 x 1080 layout): drags the title by (+40, +25),
# starts the countdown and watches it go on under the menu, the settings dialog and the exit
# question (Alt+F4; Escape and the box's close do nothing; No returns), minimises and restores,
# then right click, "退出系统", Enter (Yes).
#   drag_menu_exit.sh <presenter> <working dir> <shots dir>
set -u
exe=$1; work=$2; shots=$3
cd "$work" || exit 90
"$exe" &
pid=$!
win=$(timeout 60 xdotool search --sync --onlyvisible --name '^蓝湾晚会出题系统$' | head -1)
[ -n "$win" ] || { echo "no window"; kill $pid; exit 91; }
sleep 1
eval "$(xdotool getwindowgeometry --shell "$win")"
echo "window: ${WIDTH}x${HEIGHT}+${X}+${Y}"

# Waits up to 10 s for a condition (a shell command) to hold.
wait_for() {
    i=0
    until eval "$1"; do
        i=$((i + 1)); [ $i -ge 100 ] && return 1; sleep 0.1
    done
}
key() { grep -a "^$1=" opt.ini | tr -d '\r' | cut -d= -f2; }
shot() { import -window root "$shots/$1.png"; }
# The countdown label's place (1620, 70), 72 points.
count_shot() { import -window root -crop 260x130+1610+60 "$shots/count-$1.png"; }
changed() { # did the countdown change between two crops taken 2.5 s apart?
    count_shot "$1-a"; sleep 2.5; count_shot "$1-b"
    n=$(compare -metric AE "$shots/count-$1-a.png" "$shots/count-$1-b.png" null: 2>&1)
    if [ "${n%%.*}" -gt 0 ] 2>/dev/null; then echo "countdown under $1: changed"; else echo "countdown under $1: still ($n)"; fi
}
# The open popup menu, as "WxH+X+Y", from the window tree.
menu_geometry() {
    xwininfo -root -children | grep '"quiz_presenter": ("quiz_presenter"' |
        grep -v '1920x1080' | grep -o '[0-9]*x[0-9]*+[0-9]*+[0-9]*' | head -1
}
open_menu() { # right click at $1 $2; prints the menu's place
    xdotool mousemove "$1" "$2" click 3
    i=0; m=""
    while [ -z "$m" ] && [ $i -lt 50 ]; do sleep 0.1; m=$(menu_geometry); i=$((i + 1)); done
    echo "menu: ${m#*+}"
}
# Clicks an item of the open menu: 1 "系统设置", 2 "最小化", 3 "退出系统" (items 22 pixels
# high, the separator between the first two).
menu_item() {
    g=$(menu_geometry); r=${g#*x}; h=${r%%+*}; r=${r#*+}; mx=${r%%+*}; my=${r#*+}
    case $1 in
    1) y=$((my + 11)) ;;
    2) y=$((my + h - 33)) ;;
    *) y=$((my + h - 11)) ;;
    esac
    xdotool mousemove $((mx + 30)) "$y" click 1
}
box_open() { xdotool search --onlyvisible --name '^提示$' 2>/dev/null | head -1; }
wait_box() {
    i=0; b=""
    while [ -z "$b" ] && [ $i -lt 100 ]; do sleep 0.1; b=$(box_open); i=$((i + 1)); done
    echo "$b"
}

# Drag the title label: pressed at (150, 110), released 40 right and 25 down.
shot start
xdotool mousemove 150 110 mousedown 1 mousemove 160 115 mousemove 175 125 mousemove 190 135 \
    mouseup 1
wait_for '[ "$(key biaoti_top)" = 105 ]'
echo "biaoti: $(key biaoti_left) $(key biaoti_top)"
shot dragged

# Two presses of the next control: a question, then the countdown.
xdotool mousemove $((WIDTH - 54)) $((HEIGHT - 85)) click 1
sleep 0.8
xdotool click 1
sleep 0.5
shot counting

# Under the menu.
open_menu 800 700
shot menu
changed menu
xdotool key Escape
sleep 0.3

# Under the settings dialog, opened from the menu; the window system's close ends it.
open_menu 800 700
menu_item 1
dlg=$(timeout 10 xdotool search --sync --onlyvisible --name '^设置$' | head -1)
[ -n "$dlg" ] && echo "dialog open"
shot dialog
changed dialog
xdotool windowactivate --sync "$dlg" key alt+F4
wait_for '! xdotool search --onlyvisible --name "^设置$" >/dev/null 2>&1' || echo "dialog still open"

# Alt+F4 asks the exit question; the countdown goes on under it.
xdotool windowactivate --sync "$win" key alt+F4
box=$(wait_box)
[ -n "$box" ] && echo "box: $(xdotool getwindowname "$box")"
shot question
changed question
xdotool windowactivate --sync "$box" key Escape
sleep 0.5
[ -n "$(box_open)" ] && echo "open after Escape"
xdotool windowactivate --sync "$box" key alt+F4 # the box's own close
sleep 0.5
[ -n "$(box_open)" ] && echo "open after its close"
xdotool windowactivate --sync "$box" key Tab space # No
wait_for '[ -z "$(box_open)" ]' && echo "closed after No"
kill -0 $pid 2>/dev/null && echo "running after No"

# "最小化": the window goes; the window system brings it back full screen, still counting.
open_menu 800 700
count_shot minimised-a
menu_item 2
wait_for 'xprop -id "$win" WM_STATE | grep -q Iconic' && echo "minimised"
sleep 2.5
xdotool windowactivate --sync "$win"
sleep 0.5
count_shot minimised-b
eval "$(xdotool getwindowgeometry --shell "$win")"
echo "restored: ${WIDTH}x${HEIGHT}+${X}+${Y}"
n=$(compare -metric AE "$shots/count-minimised-a.png" "$shots/count-minimised-b.png" null: 2>&1)
[ "${n%%.*}" -gt 0 ] 2>/dev/null && echo "countdown while minimised: changed"
shot restored

# Right click, "退出系统", Enter answers the default Yes.
open_menu 800 700
menu_item 3
box=$(wait_box)
[ -n "$box" ] && echo "box: $(xdotool getwindowname "$box")"
xdotool windowactivate --sync "$box" key Return
wait $pid
echo "exit: $?"
echo "biaoti after exit: $(key biaoti_left) $(key biaoti_top)"
