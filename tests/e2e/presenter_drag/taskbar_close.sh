#!/bin/sh
# The taskbar's close of the minimised presenter: the exit question shows on its own; No leaves
# the program running and minimised, Yes ends it with code 0.
#   taskbar_close.sh <presenter> <working dir> <net_close>
set -u
exe=$1; work=$2; net_close=$3
cd "$work" || exit 90
"$exe" &
pid=$!
win=$(timeout 60 xdotool search --sync --onlyvisible --name '^蓝湾晚会出题系统$' | head -1)
[ -n "$win" ] || { echo "no window"; kill $pid; exit 91; }
sleep 1
wait_for() {
    i=0
    until eval "$1"; do
        i=$((i + 1)); [ $i -ge 100 ] && return 1; sleep 0.1
    done
}
box_open() { xdotool search --onlyvisible --name '^提示$' 2>/dev/null | head -1; }
iconic() { xprop -id "$win" WM_STATE | grep -q Iconic; }

# "最小化" from the menu (its second item, 22 pixels above the last one's middle).
xdotool mousemove 800 700 click 3
sleep 0.5
xdotool mousemove 830 735 click 1
wait_for iconic && echo "minimised"

"$net_close" "$win"
wait_for '[ -n "$(box_open)" ]' && echo "box: $(xdotool getwindowname "$(box_open)")"
xdotool windowactivate --sync "$(box_open)" key Tab space # No
wait_for '[ -z "$(box_open)" ]' && echo "closed after No"
kill -0 $pid 2>/dev/null && echo "running after No"
iconic && echo "still minimised"

"$net_close" "$win"
wait_for '[ -n "$(box_open)" ]' && echo "box: $(xdotool getwindowname "$(box_open)")"
xdotool windowactivate --sync "$(box_open)" key Return # Yes
wait $pid
echo "exit: $?"
