#!/bin/sh
# Starts the editor in its delivery folder, clicks the second row, types into both memos, clicks
# "保存添加" and closes the window.
#   add_record.sh <editor> <working dir> <shots dir>
set -u
exe=$1; work=$2; shots=$3
cd "$work" || exit 90
"$exe" &
pid=$!
win=$(timeout 30 xdotool search --sync --onlyvisible --name '^蓝湾题库制作修改软件  适合知识竞赛$' | head -1)
[ -n "$win" ] || { echo "no window"; kill $pid; exit 91; }
sleep 1
eval "$(xdotool getwindowgeometry --shell "$win")"
echo "window: ${WIDTH}x${HEIGHT}"
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; sleep 0.3; }

# Client area 862 x 562: the grid's second data row, below its title row.
click 200 473
import -window root "$shots/row-clicked.png"
# The end of the question memo, then of the answer memo.
click 400 80
xdotool key ctrl+End; xdotool type --delay 30 ' e2e-Q'
click 400 270
xdotool key ctrl+End; xdotool type --delay 30 ' e2e-A'
sleep 0.3
import -window root "$shots/typed.png"
click 307 413   # 保存添加
import -window root "$shots/saved.png"
if xdotool search --onlyvisible --name '^蓝湾题库制作$' >/dev/null 2>&1; then echo "a box showed"; fi
xdotool windowactivate --sync "$win" key alt+F4
wait $pid
echo "exit: $?"
